#pragma once
#include <cstdint>

// An opacity given as a float (0 to 255) as the byte the drawing takes: truncated toward
// zero, its low eight bits. A value outside the integers (or not a number) gives 0.
inline uint8_t alphaByte(float alpha) {
    if (!(alpha > -2147483520.0f && alpha < 2147483520.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int>(alpha) & 0xff);
}
