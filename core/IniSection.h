#pragma once
#include <map>
#include <string>

// One section of an INI text file as an ordered string-to-string map.
//
// Format: lines end at LF (a CR right before it is dropped). A line starting with ';' is a
// comment. "[name]" starts a section (name up to the first ']', or to the end of the line).
// Inside the requested section every line up to the next '[' line is "key=value", split at
// the first '=' at positions 1..1023, or at position 1024 when a longer line has none; no
// trimming. Lines with no separator are ignored. A later key replaces an earlier one.
class IniSection {
public:
    IniSection() : cursor(entries.end()) {}
    IniSection(const IniSection& other) : entries(other.entries), cursor(entries.end()) {}
    IniSection& operator=(const IniSection& other);
    ~IniSection();

    // Reads the named section of the file; false (entries kept) when the file cannot be
    // opened. A missing section gives true and no entries.
    bool load(const std::string& fileName, const std::string& section);

    // The value of a key; a missing key is added with the empty value.
    std::string get(const std::string& key);
    void get(const std::string& key, std::string& value);

    // Key-order iteration over the entries.
    bool first(std::string& key, std::string& value);
    bool next(std::string& key, std::string& value);

    void clear();

private:
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string>::iterator cursor;
};
