/*
 * Redirects standard output to log.txt (appended), seeds rand from the current time, logs the
 * build and the seed, then closes the log.
 */
#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <cstdlib>

int main(int, char**) {
    Log::createMutex();
    Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
    freopen("log.txt", "a", stdout);
    Log::info("Start");
    Log::info("Build %s %s", __DATE__, __TIME__);
    time_t seed = time(nullptr);
    srand(static_cast<unsigned>(seed));
    Log::debug("Seed: 0x%08X", static_cast<unsigned>(seed));

    Log::info("Stop");
    Log::close();
    return 0;
}
