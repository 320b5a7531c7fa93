/*
 * Opens only regular files, checked with stat, and measures an open file by seeking to its end and
 * back.
 */
#include "core/FileUtil.h"

#include <sys/stat.h>

bool FileUtil::isRegular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtil::openIn(std::ifstream& file, const std::string& path) {
    if (!isRegular(path)) return false;
    file.open(path, std::ios::in | std::ios::binary);
    return file.is_open();
}

int64_t FileUtil::length(std::ifstream& file) {
    // Clearing first lets the seeks work even after an earlier read hit end of file.
    file.clear();
    file.seekg(0, std::ios::end);
    std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    if (end < 0 || !file) {
        file.clear();
        return -1;
    }
    return end;
}
