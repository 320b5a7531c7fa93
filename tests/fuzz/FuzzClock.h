#pragma once
// Shared by the fuzz targets whose code reads the clock: a clock that moves a fixed step at
// every reading and starts from zero at every input, so that what an input covers depends
// on its bytes alone, never on how fast the machine runs it.
#include <atomic>
#include <cstdint>

#include "core/Clock.h"

namespace fuzzclock {

constexpr uint32_t STEP = 25;  // ms per reading

inline std::atomic<uint32_t> now{0};

inline uint32_t read() { return now.fetch_add(STEP); }

// Call at the start of every input.
inline void restart() {
    static bool installed = (Clock::setSource(read), true);
    (void)installed;
    now = 0;
}

}  // namespace fuzzclock
