// Archive reader: open any bytes as an archive and load every record by position and name.
#include <cstring>

#include "FuzzFile.h"
#include "core/Resfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzfile::input();
    fuzzfile::write(path, data, size);
    Resfile reader;
    if (!reader.open(path)) {
        if (reader.has("a") || reader.hasIndex(0)) abort();  // a failed open leaves it empty
        return 0;
    }
    uint32_t count = reader.count(path);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        if (char* b = reader.load(path, i)) {
            // The terminating zero byte is part of the buffer.
            if (b[reader.getLastSize()] != 0) abort();
            delete[] b;
        }
        const std::string& name = reader.name(i);
        if (!name.empty()) delete[] reader.load(path, name);
        reader.size(i);
    }
    delete[] reader.loadFile(path);
    return 0;
}
