/*
 * Formats to standard output under the stream's lock and flushes at once.
 */
#include "core/Print.h"

#include <cstdarg>
#include <cstdio>

void printNow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    flockfile(stdout);
    vprintf(format, args);
    fflush(stdout);
    funlockfile(stdout);
    va_end(args);
}
