#pragma once
// Shared by the fuzz targets: the input goes to a temporary file, which the reader opens.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzfile {

// A temporary file, removed with its ".tmp" sibling when the process ends.
struct TempFile {
    std::string path;
    explicit TempFile(const char* tag) : path(std::string("/tmp/vesmora-fuzz-") + tag + "-XXXXXX") {
        int fd = mkstemp(&path[0]);
        if (fd < 0) abort();
        close(fd);
    }
    ~TempFile() {
        unlink(path.c_str());
        unlink((path + ".tmp").c_str());
    }
};

// The input file of this process; the readers' own lines to standard output are dropped.
inline const std::string& input() {
    static TempFile file("in");
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    return file.path;
}

inline void write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

}  // namespace fuzzfile
