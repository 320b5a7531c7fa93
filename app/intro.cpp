// The local flow: intro, main menu, duel preparation, fighter and arena selection. The game
// itself starts in the network menu and never enters it.
#include "app/Program.h"
#include "core/Engine.h"
#include "screens/StateIntro.h"

int main(int, char**) {
    int code = Program::startUp(Program::Options());
    if (code != 0) return code;
    Engine::pushState(new StateIntro);
    Program::started();
    Program::runStates();
    Program::shutDown();
    return 0;
}
