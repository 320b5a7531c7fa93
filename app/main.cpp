// The game: it starts in the network menu.
#include <SDL/SDL.h>

#include "app/Program.h"
#include "core/Engine.h"
#include "network/DemoMenu.h"

int main(int, char**) {
    int code = Program::startUp(Program::Options());
    if (code != 0) return code;
    Engine::pushState(new DemoMenu);
    Program::started();
    Program::runStates();
    Program::shutDown();
    return 0;
}
