/*
 * Brings the game's modules up, runs the frame loop and takes the modules down again, for each
 * entry program. startUp has to come first. It installs the quit-signal handlers and sets up the
 * log, then opens the resource list and the window, where a failure can end the start with an exit
 * code. After that it starts the network, sound and engine, whose failures are only logged.
 * pollEvents turns the signal flag and SDL events into Engine::quit, and runStates loops only
 * while Engine::isRunning(). frameStart and frameEnd bracket each frame so that the measured
 * duration feeds the next update.
 */
#include "app/Program.h"

#include <SDL/SDL.h>
#include <SDL/SDL_net.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/ControllerManager.h"
#include "core/Database.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Sound.h"
#include "graphics/Render.h"

namespace {

// Ctrl+C and a plain kill end the game through its normal quit, from start-up on. A signal
// that the game was started to ignore stays ignored.
volatile sig_atomic_t quitSignal = 0;

// The handler only writes the sig_atomic_t flag; the quit itself happens in pollEvents at the
// start of the next frame.
void onQuitSignal(int) { quitSignal = 1; }

void catchQuitSignals() {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction old;
        // A failed query also leaves the signal's handling as it was.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction quit = {};
        quit.sa_handler = onQuitSignal;
        sigemptyset(&quit.sa_mask);
        // SA_RESTART makes system calls that the signal interrupts restart instead of failing with
        // EINTR.
        quit.sa_flags = SA_RESTART;
        sigaction(sig, &quit, nullptr);
    }
}

uint32_t ticks() { return SDL_GetTicks(); }
void delay(uint32_t ms) { SDL_Delay(ms); }

}  // namespace

int Program::startUp(const Options& options) {
    catchQuitSignals();
    Log::createMutex();
    Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
    if (options.logToFile && !freopen("log.txt", "a", stdout)) {
        // freopen has closed standard output before it failed: the log's lines go nowhere
        // from here on, and the game runs without a log.
    }
    Log::info("Start");
    Log::info("Build %s %s", __DATE__, __TIME__);
    if (options.seed) {
        // Logging the seed lets a run's random sequence be repeated by seeding with the same
        // value.
        time_t seed = time(nullptr);
        srand(static_cast<unsigned>(seed));
        Log::debug("Seed: 0x%08X", static_cast<unsigned>(seed));
    }

    if (!Resource::open("data.ini") && options.stopOnFailure) return 185;

    Render::setCaption("Vesmora");
    if (!Render::init(800, 600, false) && options.stopOnFailure) return 190;

    // From here on failures never stop start-up: startUp still returns 0.
    if (SDLNet_Init() != 0) Log::fail("init: Nie udalo sie wystartowac sieci");
    if (!Sound::init(32)) Log::fail("init: Nie udalo sie wystartowac dzwieku");
    if (!Engine::init()) Log::fail("init: Nie udalo sie wystartowac silnika");
    return 0;
}

void Program::started() { Log::info("main: init %ums", SDL_GetTicks()); }

void Program::pollEvents(bool escapeQuits) {
    static SDL_Event event;
    // The flag is checked once per call and before the events, and the pending events are still
    // drained.
    if (quitSignal) Engine::quit();
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) Engine::quit();
        if (event.type != SDL_KEYDOWN) continue;
        SDLKey key = event.key.keysym.sym;
        // The mask matches either Alt key.
        if (key == SDLK_F4 && (event.key.keysym.mod & (KMOD_LALT | KMOD_RALT))) Engine::quit();
        if (key == SDLK_ESCAPE && escapeQuits) Engine::quit();
    }
}

uint32_t Program::frameStart() { return SDL_GetTicks(); }

// Engine::measureFrame gets the SDL clock and sleep through these two wrappers.
float Program::frameEnd(uint32_t t0) { return Engine::measureFrame(t0, ticks, delay); }

void Program::runStates() {
    float frameDuration = 0.0f;  // 0 in the first frame
    while (Engine::isRunning()) {
        uint32_t t0 = frameStart();
        pollEvents(false);
        // Each update gets the previous frame's measured duration.
        Engine::update(frameDuration);
        Engine::draw();
        Render::flip();
        frameDuration = frameEnd(t0);
    }
}

void Program::shutDown() {
    // Controllers and the engine go first, and the window and resources near the end, before the
    // log closes.
    ControllerManager::clear();
    Engine::clear();
    Database::clearAll();
    Sound::clear();
    SDLNet_Quit();
    Render::clear();
    Resource::clear();
    Log::info("Stop");
    Log::close();
}
