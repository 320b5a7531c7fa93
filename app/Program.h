#pragma once
#include <cstdint>

// Start-up, frame loop and shutdown shared by the game's entry programs: the game itself
// (first screen: the network menu), the local flow from the intro, and the sandbox.
namespace Program {

struct Options {
    // Reopen standard output onto "log.txt" (appending); otherwise the log stays on it.
    bool logToFile = true;
    // Seed the random generator from the clock; otherwise it keeps its default sequence.
    bool seed = true;
    // A resource list that cannot be opened ends the start with 185, a window that cannot
    // open with 190; otherwise start-up logs and goes on.
    bool stopOnFailure = true;
};

// Brings the modules up in order: log, resource list, window, SDL_net, sound, engine.
// 0 when the game may run, else the exit code to end with at once (nothing shut down).
int startUp(const Options& options);
// Logs "main: init %ums" with the milliseconds since SDL started.
void started();

// Polls every pending SDL event: a closed window, F4 with either Alt key, a quit signal
// (Ctrl+C, a plain kill) and, when escapeQuits, the Escape key end the loop after this frame.
void pollEvents(bool escapeQuits);
// The frame clock of the loops: the previous frame's duration handed to the next update.
uint32_t frameStart();
float frameEnd(uint32_t t0);

// The frame loop over the state stack until the running flag falls.
void runStates();

// Takes the modules down in order and logs "Stop"; the log stays on standard output.
void shutDown();

}  // namespace Program
