#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Reader of "CRES" resource archives (all integers little-endian, no alignment):
//
//   offset  width  field
//   0       4      magic "CRES"
//   4       1      version, 2
//   5       4      dataBase: added to every record's offset (modulo 2^32)
//   9       4      count: number of directory records, back to back from offset 13
//
// Directory record:
//   offset u32 | storedSize u32 | flags u8 | [size u32, only when flags bit 0] | nameLen u32 | name
// Flags bit 0: the stored bytes are a zlib stream that inflates to `size` bytes; without it
// size = storedSize. A name ends at its first zero byte. A later record of the same name
// hides an earlier one (which stays loadable by position).
//
// Every loaded buffer is new[]-allocated with a terminating zero byte after the data, and
// belongs to the caller. Failures print a "FAIL: " line straight to standard output.
struct ResfileEntry {
    uint32_t offset;      // absolute: dataBase + record offset
    uint32_t storedSize;
    uint32_t size;
    uint8_t flags;
};

class Resfile {
public:
    Resfile();
    ~Resfile();
    Resfile(const Resfile&) = delete;
    Resfile& operator=(const Resfile&) = delete;

    // Opens an archive and reads its directory; true at once when already open on the path.
    // A failed open leaves the reader empty (no path, no directory).
    bool open(const std::string& path);

    bool has(const std::string& name) const;
    bool hasIndex(uint32_t index) const;
    uint32_t size(const std::string& name) const;
    uint32_t size(uint32_t index) const;
    // The name under which the record at that position is found; empty when none.
    const std::string& name(uint32_t index) const;
    uint32_t count(const std::string& path);

    char* load(const std::string& name);
    char* load(const std::string& path, const std::string& name);
    char* load(const std::string& path, uint32_t index);
    // The whole archive file, without a terminating byte.
    char* loadFile(const std::string& path);

    // Byte count of the last buffer produced by a load.
    uint32_t getLastSize() const { return lastSize; }
    const std::string& getPath() const { return path; }

    static Resfile* instance();

private:
    char* loadEntry(ResfileEntry& entry);
    void reset();

    std::ifstream file;
    std::string path;
    uint32_t lastSize = 0;
    uint32_t fileSize = 0;
    uint8_t version = 0;
    std::vector<ResfileEntry> entries;
    std::map<std::string, uint32_t> byName;  // name -> position in entries
    char* lastBuffer = nullptr;
};
