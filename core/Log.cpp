/*
 * Filters each message by its level bit, then writes stamp, tag, text and line feed as one flushed
 * unit to the chosen stream or to standard output. The SDL mutex only takes effect once
 * createMutex has run; before that, lock and unlock do nothing. The stamp buffer, its last day and
 * the time source are shared and are touched only between lock and unlock.
 */
#include "core/Log.h"

#include <SDL/SDL.h>

#include <atomic>
#include <cstdarg>
#include <ctime>

namespace {

std::atomic<int> levelMask{LOG_INFO | LOG_FAIL | LOG_OK};
FILE* output = nullptr;  // null: standard output
SDL_mutex* mutex = nullptr;
// Zero matches no day of the month (1 to 31), so the first stamp always carries the full date.
int stampDay = 0;
char stamp[64];
time_t (*timeSource)() = nullptr;

FILE* out() { return output ? output : stdout; }

// Called with the stream locked.
void writeStamp(FILE* f) {
    time_t now = timeSource ? timeSource() : time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (local.tm_mday == stampDay) {
        strftime(stamp, sizeof(stamp), "%H:%M:%S", &local);
    } else {
        strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
        stampDay = local.tm_mday;
    }
    fprintf(f, "[%s] ", stamp);
}

void writeLine(int bit, const char* tag, const char* format, va_list args) {
    // The level test comes before locking, so a filtered line costs only one atomic load.
    if (!(levelMask.load() & bit)) return;
    Log::lock();
    // The stream's own lock keeps writers that bypass the log (printNow, Lua's print) out
    // of the middle of the line.
    FILE* f = out();
    flockfile(f);
    writeStamp(f);
    fputs(tag, f);
    vfprintf(f, format, args);
    fputc('\n', f);
    fflush(f);
    funlockfile(f);
    Log::unlock();
}

}  // namespace

// Each expansion defines one variadic level function that hands its argument list to writeLine,
// together with its bit and tag.
#define LOG_LEVEL_FUNCTION(name, bit, tag)       \
    void Log::name(const char* format, ...) {    \
        va_list args;                            \
        va_start(args, format);                  \
        writeLine(bit, tag, format, args);       \
        va_end(args);                            \
    }

LOG_LEVEL_FUNCTION(info, LOG_INFO, "INFO: ")
LOG_LEVEL_FUNCTION(fail, LOG_FAIL, "FAIL: ")
LOG_LEVEL_FUNCTION(ok, LOG_OK, "OK  : ")
LOG_LEVEL_FUNCTION(debug, LOG_DEBUG, "DEBUG INFO: ")

void Log::setLevel(int mask) { levelMask.store(mask); }
int Log::getLevel() { return levelMask.load(); }

void Log::setOut(FILE* stream) {
    lock();
    if (stream)
        output = stream;
    else
        fail("Log.setOut: NULL");
    unlock();
}

void Log::close() {
    lock();
    // Standard output is never closed; either way, later lines go back to it.
    if (output && output != stdout) fclose(output);
    output = nullptr;
    unlock();
}

void Log::createMutex() {
    if (!mutex) mutex = SDL_CreateMutex();
}

void Log::destroyMutex() {
    if (mutex) SDL_DestroyMutex(mutex);
    mutex = nullptr;
}

void Log::lock() {
    if (mutex) SDL_mutexP(mutex);
}

void Log::unlock() {
    if (mutex) SDL_mutexV(mutex);
}

void Log::printTime() {
    lock();
    FILE* f = out();
    flockfile(f);
    writeStamp(f);
    funlockfile(f);
    unlock();
}

void Log::flush() {
    lock();
    fflush(out());
    unlock();
}

void Log::setTimeSource(time_t (*source)()) {
    lock();
    timeSource = source;
    stampDay = 0;
    unlock();
}
