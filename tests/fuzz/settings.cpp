// Settings loader: load any bytes as a settings file, save what was read, read it back.
#include "FuzzFile.h"
#include "core/Database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzfile::TempFile out("out");
    const std::string& saved = out.path;
    const std::string& path = fuzzfile::input();
    fuzzfile::write(path, data, size);
    Database db;
    db.load(path);
    if (db.save(saved)) {
        Database again;
        if (!again.load(saved)) abort();  // whatever was kept saves into a valid file
    }
    return 0;
}
