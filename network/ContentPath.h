#pragma once
#include <string>

// Checks of the file names that a peer sends (fighter and arena scripts the other side runs,
// sound names it plays). A name that fails is treated as a file that does not exist, so a
// peer learns nothing about other files.
namespace ContentPath {

// The longest name accepted.
const size_t MAX_LENGTH = 255;

// "character/<name>/init.lua", <name> of letters, digits, '_' and '-'.
bool isFighterScript(const std::string& path);
// "arena/<name>/init.lua", <name> as above.
bool isArenaScript(const std::string& path);
// A relative name inside the game folder: parts separated by '/', each of letters, digits,
// '_', '-' and '.', none empty, "." or ".." (so no absolute path and no backslash).
bool isSoundName(const std::string& name);

// The text with every control character (below 0x20, and 0x7f) left out, so that it cannot
// break or forge a log line.
std::string printable(const std::string& text);

// The lines a script load writes when its file does not exist.
void logMissingScript(const std::string& path);
// The lines a sound play writes when its file does not exist.
void logMissingSound(const std::string& name);

}  // namespace ContentPath
