#pragma once
#include "core/Controller.h"
#include "gameplay/Arena.h"
#include "gameplay/Bot.h"
#include "gameplay/Character.h"

// One local fight without menus, network or game mode: a keyboard player against a bot in
// the arena "arena/osmiornica/init.lua", both fighters "character/default/init.lua". No
// round ends and nobody is restored: a fighter whose health runs out stays dead.
// The sandbox program (runSandbox) brings the engine up, sets the fight up and calls frame
// once per frame until the player quits.
class Sandbox {
public:
    static const char* const ARENA;
    static const char* const FIGHTER;

    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Loads both fighters and the arena. The player plays with keyboard controller 1 (the
    // second set of keys), or with controller 0 when there is only one; without any, the
    // player's fighter stands idle.
    void setUp();
    // The bot, then the arena (its script and both fighters), then the arena's drawing.
    void frame(float dt);

    // Members go in reverse order: the arena, whose script may still look at the fighters
    // it lists until its state closes, goes before them.
    Character player;
    Character opponent;
    Arena arena;
    ControllerDummy botController;
    ControllerDummy idle;  // the player's, when there is no keyboard controller
    Bot bot;
};
