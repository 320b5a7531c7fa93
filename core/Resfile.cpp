/*
 * Reads an archive made of a header ("CRES", version byte 2, data base, record count) and a
 * directory of records. Each record gives an offset, a stored size, flags, an unpacked size when
 * flag bit 0 is set, and a name. open caches the directory for one path and keeps the stream open.
 * load finds a record by name or index, and loadEntry reads it, inflating packed records with
 * zlib. Returned buffers are zero-terminated, lastSize and lastBuffer describe the latest one, and
 * instance gives one shared reader.
 */
#include "core/Resfile.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/ByteReader.h"
#include "core/Print.h"
#include "core/FileUtil.h"

namespace {

// Offset 4, stored size 4, flags 1 and name length 4 bytes make the smallest record: no unpacked
// size and an empty name.
const uint32_t MIN_RECORD_SIZE = 13;
// Deflate turns one bit of input into at most 258/2*8 = 1032 bytes of output at best.
const uint64_t MAX_INFLATE_RATIO = 1032;
const uint64_t INFLATE_SLACK = 1024;

}  // namespace

Resfile::Resfile() {}

Resfile::~Resfile() { reset(); }

void Resfile::reset() {
    if (file.is_open()) file.close();
    file.clear();
    path.clear();
    fileSize = 0;
    version = 0;
    entries.clear();
    byName.clear();
}

bool Resfile::open(const std::string& newPath) {
    // Reopening the same path keeps the directory and the stream as they are.
    if (newPath == path) return true;
    reset();
    if (!FileUtil::openIn(file, newPath)) return false;
    path = newPath;

    int64_t length = FileUtil::length(file);
    // The length is clamped to 0..UINT32_MAX, so later bound checks compare 32-bit sizes.
    fileSize = length < 0 ? 0 : length > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(length);
    if (fileSize <= 4) {
        printNow("FAIL: Resfile.open: Brak naglowka \"%s\"\n", newPath.c_str());
        reset();
        return false;
    }

    ByteReader in(file, fileSize);
    char magic[4] = {0, 0, 0, 0};
    in.bytes(magic, 4);
    version = in.u8();
    if (!in.ok() || std::memcmp(magic, "CRES", 4) != 0 || version != 2) {
        printNow("FAIL: Resfile.open: Nieobslugiwana wersja resfile \"%s\"\n", newPath.c_str());
        reset();
        return false;
    }
    uint32_t dataBase = in.u32();
    uint32_t count = in.u32();
    if (!in.ok()) {
        printNow("FAIL: Resfile.open: Brak naglowka \"%s\"\n", newPath.c_str());
        reset();
        return false;
    }
    // Every record takes at least 13 bytes: a larger count cannot be in the file.
    if (count > in.left() / MIN_RECORD_SIZE) {
        printNow("FAIL: Resfile.open: Uszkodzony katalog \"%s\" (%u)\n", newPath.c_str(), count);
        reset();
        return false;
    }
    entries.reserve(count);

    for (uint32_t i = 0; i < count; ++i) {
        ResfileEntry e;
        // Record offsets are relative to the data base read from the header.
        e.offset = dataBase + in.u32();
        e.storedSize = in.u32();
        e.flags = in.u8();
        e.size = (e.flags & 1) ? in.u32() : e.storedSize;
        uint32_t nameLen = in.u32();
        if (!in.ok() || nameLen > in.left()) {
            printNow("FAIL: Resfile.open: Uszkodzony katalog \"%s\" (%u)\n", newPath.c_str(), i);
            reset();
            return false;
        }
        entries.push_back(e);
        std::string name;
        try {
            // When the name cannot be allocated, its bytes are skipped and the record stays in
            // entries, reachable by index but not by name.
            name = in.string(nameLen);
        } catch (const std::bad_alloc&) {
            printNow("FAIL: Resfile.open: Nie udalo sie zajac miejsca na nazwe pliku \"%s\" (%u)\n",
                newPath.c_str(), nameLen);
            in.skip(nameLen);
            continue;
        }
        if (!in.ok()) {
            printNow("FAIL: Resfile.open: Uszkodzony katalog \"%s\" (%u)\n", newPath.c_str(), i);
            reset();
            return false;
        }
        // The name ends at its first zero byte. A later record with the same name takes over the
        // map slot, so name() of the earlier index finds nothing and returns the empty string.
        name.resize(std::strlen(name.c_str()));
        byName[name] = i;
    }
    return true;
}

bool Resfile::has(const std::string& name) const { return byName.count(name) != 0; }

bool Resfile::hasIndex(uint32_t index) const { return index < entries.size(); }

uint32_t Resfile::size(const std::string& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? 0 : entries[it->second].size;
}

uint32_t Resfile::size(uint32_t index) const { return hasIndex(index) ? entries[index].size : 0; }

const std::string& Resfile::name(uint32_t index) const {
    static const std::string none;
    if (!hasIndex(index)) return none;
    for (const auto& it : byName)
        if (it.second == index) return it.first;
    return none;
}

uint32_t Resfile::count(const std::string& archive) {
    return open(archive) ? static_cast<uint32_t>(entries.size()) : 0;
}

char* Resfile::load(const std::string& name) {
    // Names shorter than two characters are refused before the archive is touched; the search uses
    // the archive opened last.
    if (name.size() < 2) {
        printNow("FAIL: Resfile.load: Zla nazwa pliku (\"%s\")\n", name.c_str());
        return nullptr;
    }
    return load(path, name);
}

char* Resfile::load(const std::string& archive, const std::string& name) {
    if (!open(archive)) {
        printNow("FAIL: Resfile.load: Nie udalo sie otworzyc pliku \"%s\"\n", archive.c_str());
        return nullptr;
    }
    auto it = byName.find(name);
    if (it == byName.end()) {
        printNow("FAIL: Resfile.load: Nie znaleziono pliku \"%s\"\n", name.c_str());
        return nullptr;
    }
    return loadEntry(entries[it->second]);
}

char* Resfile::load(const std::string& archive, uint32_t index) {
    if (!open(archive)) {
        printNow("FAIL: Resfile.load: Nie udalo sie otworzyc pliku \"%s\"\n", archive.c_str());
        return nullptr;
    }
    if (!hasIndex(index)) {
        printNow("FAIL: Resfile.load: Nie znaleziono pliku %u\n", index);
        return nullptr;
    }
    return loadEntry(entries[index]);
}

char* Resfile::loadFile(const std::string& archive) {
    if (!open(archive)) {
        printNow("FAIL: Resfile.load: Nie udalo sie otworzyc pliku \"%s\"\n", archive.c_str());
        return nullptr;
    }
    int64_t length = FileUtil::length(file);
    if (length < 0 || length > int64_t(UINT32_MAX)) {
        printNow("FAIL: Resfile.load: Nie udalo sie odczytac pliku \"%s\"\n", archive.c_str());
        return nullptr;
    }
    lastSize = static_cast<uint32_t>(length);
    // At least one byte is allocated, so an empty file still gives a non-null buffer.
    char* buffer = new (std::nothrow) char[lastSize ? lastSize : 1];
    if (!buffer) {
        printNow("FAIL: Resfile.load: Nie udalo sie zajac miejsca na bufor (%u)\n", lastSize);
        return nullptr;
    }
    file.read(buffer, lastSize);
    if (static_cast<uint64_t>(file.gcount()) != lastSize) {
        printNow("FAIL: Resfile.load: Nie udalo sie odczytac pliku \"%s\"\n", archive.c_str());
        file.clear();
        delete[] buffer;
        lastSize = 0;
        return nullptr;
    }
    lastBuffer = buffer;
    return buffer;
}

char* Resfile::loadEntry(ResfileEntry& entry) {
    // The sum is taken in 64 bits, so an offset near UINT32_MAX cannot wrap past the check.
    if (uint64_t(entry.offset) + entry.storedSize > fileSize) {
        printNow("FAIL: Resfile.load: Plik wykracza poza archiwum (%u + %u > %u)\n", entry.offset,
            entry.storedSize, fileSize);
        return nullptr;
    }
    bool packed = entry.flags & 1;
    if (packed && (entry.size == UINT32_MAX ||
                   entry.size > entry.storedSize * MAX_INFLATE_RATIO + INFLATE_SLACK)) {
        printNow("FAIL: Resfile.load: Zly rozmiar pliku (%u z %u)\n", entry.size, entry.storedSize);
        return nullptr;
    }

    // One extra byte holds a terminating zero, so an unpacked text resource can be used as a C
    // string.
    size_t storedBytes = size_t(entry.storedSize) + 1;
    char* stored = new (std::nothrow) char[storedBytes];
    if (!stored) {
        printNow("FAIL: Resfile.load: Nie udalo sie zajac pamieci na plik (%u)\n", uint32_t(storedBytes));
        return nullptr;
    }
    // Clearing first lets the seek work after an earlier failed or end-of-file read.
    file.clear();
    file.seekg(entry.offset, std::ios::beg);
    file.read(stored, entry.storedSize);
    if (!file || static_cast<uint64_t>(file.gcount()) != entry.storedSize) {
        printNow("FAIL: Resfile.load: Nie udalo sie odczytac pliku (%u)\n", entry.storedSize);
        file.clear();
        delete[] stored;
        return nullptr;
    }
    stored[entry.storedSize] = 0;
    lastSize = entry.storedSize;
    lastBuffer = stored;
    if (!packed) return stored;

    char* out = new (std::nothrow) char[size_t(entry.size) + 1];
    if (!out) {
        printNow("FAIL: Resfile.load: Nie udalo sie zajac pamieci na bufor (%u)\n", entry.size + 1);
        delete[] stored;
        lastBuffer = nullptr;
        return nullptr;
    }
    // uncompress takes the output capacity in length and leaves there the number of bytes it
    // wrote; the record's size is then set to that count.
    uLongf length = entry.size;
    int rc = uncompress(reinterpret_cast<Bytef*>(out), &length, reinterpret_cast<const Bytef*>(stored),
                        entry.storedSize);
    delete[] stored;
    // The stored copy has been freed, so lastBuffer must not keep pointing at it.
    lastBuffer = nullptr;
    if (rc != Z_OK) {
        printNow("FAIL: Resfile.load: Nie udalo sie rozpakowac pliku (%d)\n", rc);
        delete[] out;
        return nullptr;
    }
    entry.size = static_cast<uint32_t>(length);
    out[length] = 0;
    lastSize = entry.size;
    lastBuffer = out;
    return out;
}

Resfile* Resfile::instance() {
    // One reader for the whole program, built on first use; its open file and directory are shared
    // by every caller.
    static Resfile reader;
    return &reader;
}
