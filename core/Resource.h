#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The one road to the game's data files. A resource is named by a path relative to the
// game folder ("arena/osmiornica/init.lua") and comes from, in this order: the preload
// cache, a loose file under the working directory, or the archives listed in section
// "list" of the list file (keys "0", "1", ...), visited in ascending order of their file
// names. A read returns a new[] buffer of the whole file plus a terminating zero byte,
// owned by the caller; lastSize() gives its byte count. Absolute names and names with a
// ".." component are refused.
namespace Resource {

bool open(const std::string& listFile);
void clear();

char* read(const std::string& name);
char* readRaw(const std::string& name);
char* readRes(const std::string& name);
char* readBuff(const std::string& name);
uint32_t lastSize();

bool exists(const std::string& name);
bool existsRaw(const std::string& name);
bool existsRes(const std::string& name);
bool existsBuff(const std::string& name);

uint32_t size(const std::string& name);
uint32_t sizeRaw(const std::string& name);
uint32_t sizeRes(const std::string& name);
uint32_t sizeBuff(const std::string& name);

// Hands a buffer of size + 1 bytes (the last a zero byte) to the cache, which then owns it.
bool preload(const std::string& name, uint32_t size, char* data);
bool preloadFile(const std::string& name);

// Appends the names in a directory, "." and ".." first; returns how many were appended.
int listDir(const std::string& path, std::vector<std::string>& names);
// Modification time in seconds since 1970, 0 when the file cannot be examined.
uint32_t fileTime(const std::string& path);
void clearIndex();

}  // namespace Resource
