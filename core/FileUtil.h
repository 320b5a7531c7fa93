#pragma once
#include <cstdint>
#include <fstream>
#include <string>

// Small file helpers over POSIX. Only regular files (or links to them) are read as files:
// a directory, device or pipe of the same name counts as missing.
namespace FileUtil {

bool isRegular(const std::string& path);

// Opens a regular file for binary input; false when it is missing or not a regular file.
bool openIn(std::ifstream& file, const std::string& path);

// Length of an open input file from its start (the position is left at the start);
// -1 when it cannot be measured.
int64_t length(std::ifstream& file);

}  // namespace FileUtil
