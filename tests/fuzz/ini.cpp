// INI reader: read a section of any text and walk its entries.
#include "FuzzFile.h"
#include "core/IniSection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzfile::input();
    fuzzfile::write(path, data, size);
    IniSection ini;
    if (!ini.load(path, "list")) abort();
    std::string key, value;
    for (bool more = ini.first(key, value); more; more = ini.next(key, value)) {
        if (key.empty() || key.size() > 1024) abort();
    }
    ini.get("0");
    ini.load(path, "");
    return 0;
}
