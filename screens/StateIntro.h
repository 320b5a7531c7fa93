#pragma once
#include "core/GameState.h"

// The first state of the local flow: its first update opens the main menu; once the main
// menu has been popped it fades the window to black over half a second and stops the game.
class StateIntro : public GameState {
public:
    StateIntro();
    ~StateIntro() override;
    void init() override;
    void update(float dt) override;
    void draw() override;
    void leave() override;
    void pause() override;
    void resume() override;
    int getType() override;

    float timer;   // seconds left of the closing fade
    bool pending;  // from init until the main menu it opened is popped
};
