#pragma once
// Builds resource archives byte by byte for the tests.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace archive {

inline std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string zlibOf(const std::string& data) {
    uLongf len = compressBound(data.size());
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), Z_BEST_COMPRESSION);
    out.resize(len);
    return out;
}

inline std::string header(uint32_t dataBase, uint32_t count, const std::string& magic = "CRES",
                          uint8_t version = 2) {
    return magic + static_cast<char>(version) + le32(dataBase) + le32(count);
}

// One directory record; the size field is written only when flags bit 0 is set.
inline std::string record(uint32_t offset, uint32_t stored, uint8_t flags, uint32_t size,
                          const std::string& name) {
    std::string r = le32(offset) + le32(stored) + static_cast<char>(flags);
    if (flags & 1) r += le32(size);
    return r + le32(static_cast<uint32_t>(name.size())) + name;
}

struct Item {
    std::string name;
    std::string data;
    bool packed = false;
};

// A well-formed archive: header, directory, then the entries' bytes in order.
inline std::string build(const std::vector<Item>& items) {
    std::string dir, data;
    for (const Item& it : items) {
        std::string stored = it.packed ? zlibOf(it.data) : it.data;
        dir += record(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(stored.size()),
                      it.packed ? 1 : 0, static_cast<uint32_t>(it.data.size()), it.name);
        data += stored;
    }
    return header(static_cast<uint32_t>(13 + dir.size()), static_cast<uint32_t>(items.size())) + dir + data;
}

}  // namespace archive
