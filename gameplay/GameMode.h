#pragma once
#include <cstdint>
#include <vector>

#include "core/ObjectType.h"
#include "core/Serializable.h"

class Arena;
class Character;

// The rules of one game: which fighters take part, in which arena, when a round ends and
// what is drawn over the arena. The owner (the network server or client) updates it every
// frame; it updates its arena, which updates the fighters.
//
// Life cycle: construct, set `rank`, init (which empties the fighter list and forgets the
// arena), set `arena`, add fighters as they arrive (addCharacter), start when the game
// starts; then update every frame, and on clients draw. Neither the fighters nor the arena
// are owned.
class GameMode : public Serializable, public ObjectType {
public:
    GameMode() {}
    virtual ~GameMode();

    virtual void init() = 0;
    // Without an arena nothing is updated.
    virtual void update(float dt) = 0;
    virtual void draw() {}
    // Empties the fighter list, forgets the arena and stops.
    virtual void clear();
    // The game has begun: `running` := true.
    virtual void start() = 0;
    // The mode's number in the server's announcement.
    virtual int32_t getType() = 0;
    // Clients needed before the server starts or resumes the game.
    virtual int32_t getMinPlayers() = 0;
    // Player slots of a server running this mode.
    virtual int32_t getMaxPlayers() = 0;

    // Lists the fighter unless one with the same id is listed already (or it is null).
    void addCharacter(Character* c);

    std::vector<Character*> characters;  // not owned
    Arena* arena = nullptr;              // not owned; set by the owner after init
    bool running = false;
};
