#pragma once
#include <cstdint>

// The program's one millisecond clock: monotonic, counted from the first call.
// Everything that stamps or measures times in milliseconds (events, pings) reads it.
// Tests may replace its source.
namespace Clock {

typedef uint32_t (*Source)();

uint32_t ms();

// Replaces the source; null restores the monotonic clock.
void setSource(Source source);

}  // namespace Clock
