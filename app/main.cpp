// The game: it starts in the network menu.
#include <SDL/SDL.h>

#include "app/Program.h"
#include "core/Engine.h"
#include "core/GameState.h"

namespace {

// First screen until the network menu exists: an empty screen that Escape closes.
class WaitingState : public GameState {
public:
    void init() override {}
    void update(float) override {
        if (SDL_GetKeyState(nullptr)[SDLK_ESCAPE]) Engine::popState();
    }
    void draw() override {}
    void pause() override {}
    void resume() override {}
    int getType() override { return STATE_DEMO_MENU; }
};

}  // namespace

int main(int, char**) {
    int code = Program::startUp(Program::Options());
    if (code != 0) return code;
    Engine::pushState(new WaitingState);
    Program::started();
    Program::runStates();
    Program::shutDown();
    return 0;
}
