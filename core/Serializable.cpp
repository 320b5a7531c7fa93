/*
 * Moves a float's bit pattern through the little-endian word helpers unchanged.
 */
#include "core/Serializable.h"

#include <cstring>

void putF32(uint8_t* p, float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    putU32(p, bits);
}

float getF32(const uint8_t* p) {
    uint32_t bits = getU32(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}
