/*
 * Checks the names a peer sends using only string comparisons, never the file system, and writes
 * the log lines for names that fail. isScript serves both script kinds and isSoundName serves
 * relative sound names; both log functions pass the name through printable first.
 */
#include "network/ContentPath.h"

#include "core/Log.h"
#include "core/Print.h"

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// prefix + <name> + "/init.lua".
bool isScript(const std::string& path, const std::string& prefix) {
    static const std::string suffix = "/init.lua";
    if (path.size() > ContentPath::MAX_LENGTH) return false;
    if (path.size() <= prefix.size() + suffix.size()) return false;
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    if (path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (size_t i = prefix.size(); i < path.size() - suffix.size(); ++i)
        if (!isNameChar(path[i])) return false;
    return true;
}

}  // namespace

bool ContentPath::isFighterScript(const std::string& path) { return isScript(path, "character/"); }

bool ContentPath::isArenaScript(const std::string& path) { return isScript(path, "arena/"); }

bool ContentPath::isSoundName(const std::string& name) {
    if (name.empty() || name.size() > MAX_LENGTH) return false;
    size_t start = 0;
    // Each pass takes the part up to the next '/'; after the last part, start becomes size + 1 and
    // the loop ends. A leading, trailing or doubled '/' gives an empty part, so "a/", "/a" and
    // "a//b" are refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!isNameChar(c) && c != '.') return false;
        start = end + 1;
    }
    return true;
}

std::string ContentPath::printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so multibyte UTF-8 text passes; "a\nb" becomes "ab".
        if (u >= 0x20 && u != 0x7f) out += c;
    }
    return out;
}

void ContentPath::logMissingScript(const std::string& path) {
    Log::fail("Resource.readRes: Nie udalo sie otworzyc pliku \"%s\"", printable(path).c_str());
    printNow("FAIL: Lua.openFile: Nie udalo sie wczytac pliku\n");
}

void ContentPath::logMissingSound(const std::string& name) {
    std::string shown = printable(name);
    Log::fail("Resource.readRes: Nie udalo sie otworzyc pliku \"%s\"", shown.c_str());
    Log::fail("Sound.play: Nie udalo sie wczytac dzwieku \"%s\"", shown.c_str());
}
