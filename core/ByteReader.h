#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>

// Reads little-endian values from untrusted bytes: a memory block, or a stream of which a
// known number of bytes is left. Every read is checked against the bytes left first; one
// that cannot be satisfied consumes nothing, yields zeros and sets a sticky error flag, so
// every later read fails too. The caller asks ok() once after a group of reads.
class ByteReader {
public:
    ByteReader(const void* data, size_t size)
        : mem(static_cast<const unsigned char*>(data)), remaining(size) {}
    ByteReader(std::istream& in, uint64_t size) : stream(&in), remaining(size) {}

    bool ok() const { return good; }
    uint64_t left() const { return good ? remaining : 0; }
    // Bytes consumed since the reader was made.
    uint64_t pos() const { return consumed; }
    void fail() { good = false; }

    // Copies n bytes into out; false (and nothing copied) when fewer are left.
    bool bytes(void* out, size_t n) {
        if (!good || n > remaining) return fail(), false;
        if (mem) {
            if (n) std::memcpy(out, mem + consumed, n);
        } else if (n) {
            stream->read(static_cast<char*>(out), static_cast<std::streamsize>(n));
            if (static_cast<size_t>(stream->gcount()) != n) return fail(), false;
        }
        remaining -= n;
        consumed += n;
        return true;
    }

    uint8_t u8() {
        unsigned char b[1] = {0};
        bytes(b, 1);
        return good ? b[0] : 0;
    }

    uint32_t u32() {
        unsigned char b[4] = {0, 0, 0, 0};
        if (!bytes(b, 4)) return 0;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }

    int32_t i32() { return static_cast<int32_t>(u32()); }

    // Steps over n bytes.
    bool skip(uint64_t n) {
        if (!good || n > remaining) return fail(), false;
        if (stream) {
            stream->seekg(static_cast<std::streamoff>(n), std::ios::cur);
            if (!*stream) return fail(), false;
        }
        remaining -= n;
        consumed += n;
        return true;
    }

    // n bytes as a string; nothing is allocated unless n bytes are left.
    std::string string(uint64_t n) {
        if (!good || n > remaining) return fail(), std::string();
        std::string s(static_cast<size_t>(n), '\0');
        if (!bytes(&s[0], s.size())) return std::string();
        return s;
    }

private:
    const unsigned char* mem = nullptr;
    std::istream* stream = nullptr;
    uint64_t remaining = 0;
    uint64_t consumed = 0;
    bool good = true;
};
