#pragma once
#include <cstdlib>

// Random draws of the runtime's generator (seeded at start-up).
namespace Random {

// A fraction 0 <= r < 1 from the low 15 bits of one rand(), so that the draw is the same
// whatever the runtime's RAND_MAX (at least 32767).
inline float fraction() { return static_cast<float>(rand() & 0x7fff) / 32768.0f; }

}  // namespace Random
