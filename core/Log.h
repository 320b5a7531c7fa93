#pragma once
#include <cstdio>
#include <ctime>

// Diagnostic lines: "[" stamp "] " six-character tag, message, line feed, flushed at once.
// The stamp is "%H:%M:%S", or the full "%Y-%m-%d %H:%M:%S" on the first line and whenever
// the day of the month changes. Once the mutex exists every line is written under it, and
// always with the output stream locked (flockfile), so that lines printed straight to the
// stream by other threads never land inside a log line.
enum LogLevel { LOG_INFO = 1, LOG_FAIL = 2, LOG_OK = 4, LOG_DEBUG = 8 };

namespace Log {

void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ok(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

void setLevel(int mask);
int getLevel();

// A null stream is refused with a fail line.
void setOut(FILE* out);
// Closes the output unless it is standard output; later lines go to standard output.
void close();

void createMutex();
void destroyMutex();
void lock();
void unlock();

// Writes only the stamp prefix "[...] ".
void printTime();
// Flushes the output under the mutex.
void flush();

// Replaces the calendar clock of the stamps (tests); null restores time(). The stamps start
// afresh: the next line carries the full date, as the first line of a run does.
void setTimeSource(time_t (*source)());

}  // namespace Log
