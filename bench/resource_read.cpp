// Reading every entry of a 1000-entry archive (half of them zlib-compressed) through
// Resource::read, against the floor: plain reads of the same stored bytes from the file
// plus zlib's uncompress of the compressed ones.
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Resource.h"

namespace {

// Builds a 1000-entry archive in a fresh temporary folder, lists it in data.ini and opens it
// through Resource. In each of ROUNDS rounds, it reads every entry with Resource::read, then reads
// the same stored bytes with fseek and fread, uncompressing the packed ones with zlib. The best
// time of each path over all rounds is kept. Both paths must produce the same byte total, or the
// program exits with status 1. The resources and the folder are removed before the figures are
// printed.
const int ENTRIES = 1000;
const int ROUNDS = 7;

// The offset is relative to the data block until writeArchive adds the header and directory
// length. "stored" is the length on disk, and "size" is the uncompressed length.
struct Entry {
    std::string name;
    uint32_t offset = 0, stored = 0, size = 0;
    bool packed = false;
};

// Writes least significant byte first, so 0x01020304 becomes 04 03 02 01.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Text-like contents of 1 to 16 KiB.
std::string contents(std::mt19937& random) {
    static const char* words[] = {"arena ", "speech ", "breath ", "fighter ", "voice ", "combo ", "\n"};
    std::string s;
    // The target length is 1024 to 16,383 bytes. The last word may run past it by up to 8
    // characters.
    size_t want = 1024 + random() % (15 * 1024);
    while (s.size() < want) s += words[random() % 7];
    return s;
}

std::vector<Entry> writeArchive(const char* path) {
    // The fixed seed gives the same archive on every run.
    std::mt19937 random(1234);
    std::vector<Entry> entries;
    std::string data;
    for (int i = 0; i < ENTRIES; ++i) {
        Entry e;
        char name[64];
        // Entries are spread over 37 folders; for example, i = 40 gives "dir03/file0040.txt".
        snprintf(name, sizeof(name), "dir%02d/file%04d.txt", i % 37, i);
        e.name = name;
        std::string bytes = contents(random);
        e.size = static_cast<uint32_t>(bytes.size());
        // Only even indices are compressed, at level 6: 500 of the 1000 entries.
        e.packed = i % 2 == 0;
        if (e.packed) {
            uLongf len = compressBound(bytes.size());
            std::string out(len, '\0');
            compress2(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(bytes.data()),
                      bytes.size(), 6);
            out.resize(len);
            bytes = out;
        }
        e.offset = static_cast<uint32_t>(data.size());
        e.stored = static_cast<uint32_t>(bytes.size());
        data += bytes;
        entries.push_back(e);
    }
    std::string dir;
    for (const Entry& e : entries) {
        put32(dir, e.offset);
        put32(dir, e.stored);
        dir += static_cast<char>(e.packed ? 1 : 0);
        // The uncompressed size appears in a record only when the entry is packed.
        if (e.packed) put32(dir, e.size);
        put32(dir, static_cast<uint32_t>(e.name.size()));
        dir += e.name;
    }
    // The header is 5 magic bytes plus two 32-bit values, 13 bytes in all.
    std::string head = "CRES\x02";
    put32(head, static_cast<uint32_t>(13 + dir.size()));
    put32(head, ENTRIES);
    // Makes the offsets absolute; with a 30,000-byte directory, the first entry starts at 30,013.
    for (Entry& e : entries) e.offset += static_cast<uint32_t>(13 + dir.size());
    FILE* f = fopen(path, "wb");
    if (!f) {
        perror(path);
        exit(1);
    }
    fwrite(head.data(), 1, head.size(), f);
    fwrite(dir.data(), 1, dir.size(), f);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return entries;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    std::string base = (std::filesystem::temp_directory_path() / "vesmora-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in base in place. Changing into the folder lets the
    // relative names below resolve inside it.
    if (!mkdtemp(&base[0]) || chdir(base.c_str()) != 0) {
        perror("temp dir");
        return 1;
    }
    std::vector<Entry> entries = writeArchive("bench.res");
    FILE* list = fopen("data.ini", "w");
    fputs("[list]\n0=bench.res\n", list);
    fclose(list);
    if (!Resource::open("data.ini")) return 1;

    double bestResource = 1e9, bestFloor = 1e9;
    uint64_t bytes = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        uint64_t total = 0;
        for (const Entry& e : entries) {
            char* b = Resource::read(e.name);
            if (!b) return 1;
            total += Resource::lastSize();
            delete[] b;
        }
        bestResource = std::min(bestResource, seconds(start));
        bytes = total;

        start = std::chrono::steady_clock::now();
        FILE* f = fopen("bench.res", "rb");
        uint64_t check = 0;
        for (const Entry& e : entries) {
            char* stored = new char[e.stored + 1];
            fseek(f, e.offset, SEEK_SET);
            if (fread(stored, 1, e.stored, f) != e.stored) return 1;
            if (e.packed) {
                char* out = new char[e.size + 1];
                // Starts as the buffer's capacity, and uncompress sets it to the length actually
                // produced.
                uLongf len = e.size;
                uncompress(reinterpret_cast<Bytef*>(out), &len, reinterpret_cast<const Bytef*>(stored), e.stored);
                check += len;
                delete[] out;
            } else {
                check += e.stored;
            }
            delete[] stored;
        }
        fclose(f);
        bestFloor = std::min(bestFloor, seconds(start));
        // The raw path must yield exactly the bytes Resource::read returned.
        if (check != total) return 1;
    }
    Log::setLevel(0);
    Resource::clear();
    std::filesystem::remove_all(base);

    printf("resource_read: %d entries (%d compressed), %.1f MiB, best of %d rounds\n", ENTRIES, ENTRIES / 2,
           bytes / 1048576.0, ROUNDS);
    printf("  Resource::read            %8.2f ms\n", bestResource * 1000);
    printf("  floor: fread + uncompress %8.2f ms\n", bestFloor * 1000);
    // A ratio above 1 means Resource::read took longer than the raw reads.
    printf("  ratio                     %8.2f\n", bestResource / bestFloor);
    return 0;
}
