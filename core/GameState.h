#pragma once

// Type ids of the game's screens, as getType returns them.
enum StateType {
    STATE_INTRO = 0,
    STATE_MENU = 1,
    STATE_CHARACTER_SELECT = 2,
    STATE_ARENA_SELECT = 3,
    STATE_DUEL_PREPARE = 4,
    STATE_DUEL = 5,
    STATE_DEMO_MENU = 6,
    STATE_DEMO_SERVER = 7,
    STATE_DEMO_CLIENT = 8
};

// One screen on the engine's state stack. Only the top state is updated and drawn.
class GameState {
public:
    virtual ~GameState() {}
    virtual void init() = 0;
    virtual void update(float dt) = 0;  // dt: seconds since the last frame
    virtual void draw() = 0;
    virtual void leave() {}
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual int getType() = 0;
};
