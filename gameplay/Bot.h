#pragma once
#include <cstdint>

#include "core/Vec4.h"

class Arena;
class Character;
class ControllerDummy;

// A computer player: it plays one fighter by pressing the buttons of the dummy controller
// that the fighter reads, and never touches the fighter itself. It picks an action for a
// random time, presses that action's buttons every frame until the time runs out, and
// picks again. Its temper `aggro` (about 0.05 to 0.65) is how often it goes for the
// weakest opponent and answers a charge with a charge; it rises while its fighter is
// healthier than the average and falls while it is weaker.
//
// Life cycle: construct, init, setArena, setController, setCharacter (the controller
// first: the fighter is given the bot's controller), then update once per frame. A frame
// in which the arena, the fighter or the controller is missing does nothing. clear (also
// the destructor) forgets the arena and the fighter without touching either; the owner
// deletes the controller.
class Bot {
public:
    enum Action : int32_t {
        ACTION_IDLE = 0,
        ACTION_DEFEND = 1,
        ACTION_RETREAT = 2,
        ACTION_APPROACH = 3,
        ACTION_CHARGE = 4
    };

    // Pixels within which an approach stops pressing toward the target on an axis.
    static constexpr float APPROACH_TOLERANCE = 100.0f;
    // A retreat walks toward a point this far from the fighter, away from the target.
    static constexpr float RETREAT_DISTANCE = 200.0f;
    static constexpr float RETREAT_TOLERANCE = 50.0f;
    // A target at most this far away is charged at rather than approached.
    static constexpr float CHARGE_DISTANCE = 250.0f;

    Bot() {}
    virtual ~Bot();

    // A fresh temper: aggro := 0.1 + 0.5 x r (logged); arena and fighter forgotten.
    void init();
    void setArena(Arena* a) { arena = a; }
    void setController(ControllerDummy* c) { controller = c; }
    // The previous fighter loses its controller; the new one (if any) gets the bot's.
    void setCharacter(Character* c);
    // Counts the action's time down; when it is up, decides the next action, else acts.
    void update(float dt);
    // Presses the buttons of the current action (all others released).
    void act();
    // Adjusts the temper and chooses the next action, its time and its target.
    void decide();
    // The other fighter of the arena nearest to the bot's (dead ones too); on equal
    // distances the later one in the arena's list. Null when there is none.
    Character* findNearest();
    // The other living fighter with the lowest health; on equal health the later one.
    Character* findWeakest();
    // Presses the directions toward the point, on each axis where it is farther than
    // the tolerance.
    void moveToward(const Vec4& point, float tolerance);
    // Forgets the arena and the fighter (the fighter keeps its controller).
    void clear();
    // The fighter is taken out of the game: the bot lets go of it, and when it was the
    // target of an approach or a retreat, the bot chooses again at its next update.
    void forget(Character* c);

    Arena* arena = nullptr;               // not owned
    Character* character = nullptr;       // not owned
    ControllerDummy* controller = nullptr;  // not owned
    Character* target = nullptr;          // not owned; the opponent of the current action
    int32_t action = ACTION_IDLE;
    float actionTime = 0;   // seconds left of the current action
    float aggro = 0.5f;
    float rethinkTime = 0;  // seconds until the next adjustment of aggro

private:
    // The target is still one of the arena's fighters.
    bool targetListed() const;
};
