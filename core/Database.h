#pragma once
#include <map>
#include <string>

// A named settings file of string and integer entries, shared through a registry keyed by
// file name (Database::get loads a file once; every caller then sees the same object).
//
// File layout (little-endian, no header):
//   nStr u32, then nStr times: keyLen u32 | key | valueLen u32 | value
//   nVal u32, then nVal times: keyLen u32 | key | value i32
// Entries are written in ascending key order; keys are never empty. A key or value ends
// at its first zero byte. Load messages are printed straight to standard output.
class Database {
public:
    // The registered database of that file name, created and loaded on first use.
    static Database* get(const std::string& fileName);
    // Deletes every registered database without saving.
    static void clearAll();
    static void saveAll();

    // Replaces the contents with the file's; entries read before a fault stay.
    bool load(const std::string& path);
    // Writes a temporary file and renames it over the path, so a failed save leaves the
    // old file whole.
    bool save(const std::string& path);

    int getVal(const std::string& key) const;
    std::string getStr(const std::string& key) const;
    void setVal(const std::string& key, int value);
    void setStr(const std::string& key, const std::string& value);
    void clear();

    const std::string& getFileName() const { return fileName; }

private:
    std::string fileName;
    std::map<std::string, std::string> str;
    std::map<std::string, int> val;
};
