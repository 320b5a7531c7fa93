#pragma once
#include <cstddef>
#include <cstdint>

// A game object whose state travels as a block of bytes (little-endian, no header): a
// fighter's 48 bytes, an arena's 4, a game mode's. serialize fills the object's own block
// and returns it; the block is allocated at the first call and overwritten by later ones,
// so callers copy it before the next call. deserialize reads a block of the same class
// back; the caller guarantees its length.
class Serializable {
public:
    // Writes the block's size in bytes into *size.
    virtual uint8_t* serialize(int32_t* size) = 0;
    virtual void deserialize(const uint8_t* block) = 0;

protected:
    Serializable() {}
    ~Serializable() { releaseBlock(); }
    Serializable(const Serializable&) = delete;
    Serializable& operator=(const Serializable&) = delete;

    // The owned block, allocated with the given size at the first call and kept.
    uint8_t* stateBlock(size_t size) {
        if (!block) block = new uint8_t[size]();
        return block;
    }
    void releaseBlock() {
        delete[] block;
        block = nullptr;
    }

    uint8_t* block = nullptr;
};

// Little-endian words of state blocks, whatever the host's byte order.
inline void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void putF32(uint8_t* p, float v);
float getF32(const uint8_t* p);
