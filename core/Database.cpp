/*
 * Keeps each settings file as one Database in a registry keyed by name, parses files through a
 * length-bounded ByteReader and writes them back whole. load and save share fileName: load sets
 * it, and save refuses a database whose load never got that far.
 */
#include "core/Database.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/ByteReader.h"
#include "core/Print.h"
#include "core/FileUtil.h"

namespace {

// Owns the databases; a pointer returned by get stays valid until clearAll.
std::map<std::string, std::unique_ptr<Database>> registry;

// Text up to the first zero byte.
std::string cut(const std::string& s) { return std::string(s.c_str()); }

// Little-endian: 258 becomes the bytes 02 01 00 00.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& s) {
    put32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

}  // namespace

Database* Database::get(const std::string& name) {
    auto it = registry.find(name);
    if (it != registry.end()) return it->second.get();
    // The database is registered even when load fails, so a missing file yields an empty database
    // that a later save creates.
    std::unique_ptr<Database> db(new Database);
    db->load(name);
    Database* result = db.get();
    registry[name] = std::move(db);
    return result;
}

void Database::clearAll() {
    for (auto& it : registry) it.second->clear();
    registry.clear();
}

void Database::saveAll() {
    for (auto& it : registry) it.second->save(it.first);
}

bool Database::load(const std::string& path) {
    // A name under two characters returns before fileName is set or the contents are cleared.
    if (path.size() < 2) return false;
    fileName = path;
    clear();
    std::ifstream file;
    int64_t length = -1;
    if (FileUtil::openIn(file, path)) length = FileUtil::length(file);
    if (length < 0) {
        printNow("FAIL: Database.load: Nie udalo sie otworzyc pliku \"%s\"\n", path.c_str());
        return false;
    }

    // Because reads are bounded by the file's length, an oversized count or length fails the
    // reader instead of allocating memory or reading past the end.
    ByteReader in(file, static_cast<uint64_t>(length));
    bool intKey = false;
    try {
        uint32_t nStr = in.u32();
        for (uint32_t i = 0; i < nStr && in.ok(); ++i) {
            uint32_t keyLen = in.u32();
            if (!in.ok()) break;
            // A zero key length here ends the load; a zero value length below skips only that
            // entry, whose key is already consumed.
            if (keyLen == 0) {
                printNow("FAIL: Database.load: Zerowa dlugosc klucza (str)\n");
                return false;
            }
            std::string key = cut(in.string(keyLen));
            uint32_t valueLen = in.u32();
            if (!in.ok()) break;
            if (valueLen == 0) {
                printNow("FAIL: Database.load: Zerowa dlugosc klucza (str) - %u\n", uint32_t(in.pos()));
                continue;
            }
            std::string value = cut(in.string(valueLen));
            // A key whose first byte is zero cuts to empty and is dropped.
            if (in.ok() && !key.empty()) str[key] = value;
        }
        uint32_t nVal = in.u32();
        intKey = true;
        for (uint32_t i = 0; i < nVal && in.ok(); ++i) {
            uint32_t keyLen = in.u32();
            if (!in.ok()) break;
            if (keyLen == 0) {
                printNow("FAIL: Database.load: Zerowa dlugosc klucza (val) - %u\n", uint32_t(in.pos()));
                continue;
            }
            std::string key = cut(in.string(keyLen));
            int32_t value = in.i32();
            if (in.ok() && !key.empty()) val[key] = value;
        }
    } catch (const std::bad_alloc&) {
        printNow("FAIL: Database.load: Nie udalo sie zajac pamieci na klucz (%s)\n", intKey ? "val" : "str");
        return false;
    }
    // A truncated file, including one with a missing count, ends here; entries already stored
    // stay.
    if (!in.ok()) {
        printNow("FAIL: Database.load: Uszkodzony plik \"%s\" (%u)\n", path.c_str(), uint32_t(in.pos()));
        return false;
    }
    printNow("INFO: Database.load: Wczytano str: %u; val: %u\n", unsigned(str.size()), unsigned(val.size()));
    return true;
}

bool Database::save(const std::string& path) {
    if (fileName.size() < 2) return false;
    fileName = path;

    std::string bytes;
    put32(bytes, static_cast<uint32_t>(str.size()));
    // std::map iterates in ascending key order, which gives the file its sorted layout.
    for (const auto& it : str) {
        putText(bytes, it.first);
        putText(bytes, it.second);
    }
    put32(bytes, static_cast<uint32_t>(val.size()));
    for (const auto& it : val) {
        putText(bytes, it.first);
        put32(bytes, static_cast<uint32_t>(it.second));
    }

    std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file) {
        printNow("FAIL: Database.save: Nie udalo sie otworzyc pliku \"%s\"\n", path.c_str());
        return false;
    }
    // Each later step runs even after an earlier one fails, so the file is always closed; the
    // rename happens only if every step succeeded.
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = fclose(file) == 0 && written;
    written = written && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!written) {
        printNow("FAIL: Database.save: Zapis nie powiodl sie (str)\n");
        // Removing the temporary file leaves the old file at path untouched.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int Database::getVal(const std::string& key) const {
    auto it = val.find(key);
    // A missing key reads as 0, the same as a stored 0.
    return it == val.end() ? 0 : it->second;
}

std::string Database::getStr(const std::string& key) const {
    auto it = str.find(key);
    return it == str.end() ? std::string() : it->second;
}

void Database::setVal(const std::string& key, int value) {
    if (!key.empty()) val[key] = value;
}

void Database::setStr(const std::string& key, const std::string& value) {
    if (!key.empty()) str[key] = value;
}

void Database::clear() {
    str.clear();
    val.clear();
}
