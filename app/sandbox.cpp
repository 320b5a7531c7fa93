// The sandbox: a keyboard player (keys W, S, A, D with F and G) against a bot in one arena,
// without the network, a game mode or menus. Escape, Alt+F4 or closing the window quits.
#include "app/Program.h"
#include "core/Engine.h"
#include "graphics/Render.h"
#include "screens/Sandbox.h"

namespace {

// Brings the engine up (nothing stops it: a failure is logged and the fight goes on), runs
// the fight until the player quits and shuts down. The log stays on standard output and the
// random generator keeps its default sequence. Returns 0.
int runSandbox() {
    Program::Options options;
    options.logToFile = false;
    options.seed = false;
    options.stopOnFailure = false;
    Program::startUp(options);
    Program::started();
    {
        Sandbox sandbox;
        sandbox.setUp();
        float dt = 0;  // 0 in the first frame
        while (Engine::isRunning()) {
            uint32_t t0 = Program::frameStart();
            Program::pollEvents(true);
            sandbox.frame(dt);
            Render::flip();
            dt = Program::frameEnd(t0);
        }
    }  // the fight goes while the window and the resources are still there
    Program::shutDown();
    return 0;
}

}  // namespace

int main(int, char**) { return runSandbox(); }
