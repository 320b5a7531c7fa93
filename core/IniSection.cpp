/*
 * Reads one named section of an INI file into a sorted map, which get reads and first/next walk
 * through a shared cursor. load skips lines until a header names the section, then stores
 * key=value lines until the next header. clear and assignment put the cursor back at the map's
 * end.
 */
#include "core/IniSection.h"

#include <fstream>

#include "core/FileUtil.h"

namespace {

const size_t KEY_LIMIT = 1024;

}  // namespace

IniSection& IniSection::operator=(const IniSection& other) {
    if (this != &other) {
        entries = other.entries;
        // The copied cursor would point into the other object's map, so it restarts at this map's
        // end.
        cursor = entries.end();
    }
    return *this;
}

IniSection::~IniSection() { clear(); }

bool IniSection::load(const std::string& fileName, const std::string& section) {
    std::ifstream file;
    if (!FileUtil::openIn(file, fileName)) return false;
    clear();
    bool inside = false;
    std::string line;
    while (std::getline(file, line)) {
        if (!file.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        if (!inside) {
            if (!line.empty() && line[0] == '[') {
                size_t close = line.find(']', 1);
                if (close == std::string::npos) close = line.size();
                // For "[abc]" close is 4, so the three characters from position 1 are compared
                // with the section name.
                inside = line.compare(1, close - 1, section) == 0;
            }
            continue;
        }
        if (!line.empty() && line[0] == '[') break;
        size_t sep = KEY_LIMIT;
        // The search starts at position 1, so a line such as "=x" with no later '=' has no
        // separator and is skipped.
        for (size_t i = 1; i < KEY_LIMIT && i < line.size(); ++i) {
            if (line[i] == '=') {
                sep = i;
                break;
            }
        }
        if (sep >= line.size()) continue;
        entries[line.substr(0, sep)] = line.substr(sep + 1);
    }
    return true;
}

std::string IniSection::get(const std::string& key) { return entries[key]; }

void IniSection::get(const std::string& key, std::string& value) { value = entries[key]; }

bool IniSection::first(std::string& key, std::string& value) {
    cursor = entries.begin();
    if (cursor == entries.end()) return false;
    key = cursor->first;
    value = cursor->second;
    return true;
}

bool IniSection::next(std::string& key, std::string& value) {
    if (cursor == entries.end()) return false;
    if (++cursor == entries.end()) return false;
    key = cursor->first;
    value = cursor->second;
    return true;
}

void IniSection::clear() {
    entries.clear();
    cursor = entries.end();
}
