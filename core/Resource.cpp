/*
 * Resolves a resource name to bytes from, in order, the preload cache, a loose file on disk, or
 * the first archive listing the name, so a loose file hides an archive entry of the same name. The
 * name filter runs before any disk access but after the cache check. Every read leaves its byte
 * count in `last` for lastSize(). open fills the archive map from the list file, preload and
 * preloadFile fill the cache, and clear empties archives, cache and loose index together.
 */
#include "core/Resource.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "core/FileUtil.h"
#include "core/IniSection.h"
#include "core/Log.h"
#include "core/Resfile.h"

namespace {

struct Cached {
    uint32_t size;
    char* data;  // size + 1 bytes, owned
};

// Keyed by the cleaned path from the list file; std::map keeps keys in ascending order, which is
// the order archiveWith searches.
std::map<std::string, std::unique_ptr<Resfile>> archives;
std::map<std::string, Cached> cache;
std::set<std::string> looseIndex;
// Byte count of the latest read or size lookup; read and size reset it to 0 first, so a failed
// read reports 0.
uint32_t last = 0;

// Names stay inside the game folder: no absolute path, no ".." component.
bool allowed(const std::string& name, const char* where) {
    // An empty name passes; a leading '/' fails at once.
    bool ok = name.empty() || name[0] != '/';
    // start <= size also visits the empty component after a trailing '/'; start = end + 1 passes
    // the size after the last component, which ends the loop.
    for (size_t start = 0; ok && start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a component that is exactly ".." fails: in "a/../b" the second one does, while
        // "..x" compares unequal and passes.
        if (name.compare(start, end - start, "..") == 0) ok = false;
        start = end + 1;
    }
    if (!ok) Log::fail("%s: Niedozwolona nazwa pliku \"%s\"", where, name.c_str());
    return ok;
}

// The first archive, in ascending path order, whose directory has the name; null when none does.
Resfile* archiveWith(const std::string& name) {
    for (auto& it : archives)
        if (it.second->has(name)) return it.second.get();
    return nullptr;
}

}  // namespace

// Opens the values of keys "0", "1", ... in turn. The first value shorter than two characters ends
// the list with true. The first archive that fails ends it with false, and the archives opened
// before it stay open.
bool Resource::open(const std::string& listFile) {
    IniSection list;
    if (!list.load(listFile, "list")) {
        Log::fail("Resource.open: Nie udalo sie wczytac pliku listy \"%s\"", listFile.c_str());
        return false;
    }
    for (uint32_t n = 0;; ++n) {
        char key[16];
        snprintf(key, sizeof(key), "%u", n);
        std::string value;
        list.get(key, value);
        if (value.size() < 2) return true;
        if (archives.count(value)) continue;
        std::string clean;
        // Drops carriage returns and line feeds left in the value, so "data.res\r" opens as
        // "data.res".
        for (char c : value)
            if (c != '\r' && c != '\n') clean += c;
        try {
            std::unique_ptr<Resfile> archive(new Resfile);
            if (!archive->open(clean)) {
                Log::fail("Resfile.open: Nie udalo sie otworzyc \"%s\" (%u)", clean.c_str(), n + 1);
                return false;
            }
            archives[clean] = std::move(archive);
        } catch (const std::bad_alloc&) {
            Log::fail("Resource.open: Nie udalo sie stworzyc resfile pliku \"%s\"", clean.c_str());
            return false;
        }
    }
}

void Resource::clear() {
    Log::info("Resource.clear: Czyszczenie, %u resfile, %u zbuforowanych", unsigned(archives.size()),
              unsigned(cache.size()));
    archives.clear();
    for (auto& it : cache) delete[] it.second.data;
    cache.clear();
    looseIndex.clear();
    Log::ok("Resource.clear: Wyczyszczono");
}

char* Resource::read(const std::string& name) {
    last = 0;
    if (cache.count(name)) return readBuff(name);
    if (!allowed(name, "Resource.read")) return nullptr;
    if (existsRaw(name)) return readRaw(name);
    return readRes(name);
}

char* Resource::readRaw(const std::string& name) {
    if (!allowed(name, "Resource.readRaw")) return nullptr;
    std::ifstream file;
    int64_t length = -1;
    if (FileUtil::openIn(file, name)) length = FileUtil::length(file);
    if (length < 0) {
        Log::fail("Resource.readRaw: Nie udalo sie otworzyc pliku \"%s\"", name.c_str());
        return nullptr;
    }
    char* buffer = nullptr;
    // A length of UINT32_MAX or more cannot be reported through the 32-bit `last`, so no buffer is
    // allocated and the read fails as an allocation failure.
    if (length < int64_t(UINT32_MAX)) {
        last = static_cast<uint32_t>(length);
        buffer = new (std::nothrow) char[size_t(length) + 1];
    }
    if (!buffer) {
        Log::fail("Resource.readRaw: Nie udalo sie zajac miejsca na plik \"%s\"", name.c_str());
        return nullptr;
    }
    file.read(buffer, length);
    if (file.gcount() != length) {
        Log::fail("Resource.readRaw: Nie udalo sie odczytac pliku \"%s\"", name.c_str());
        delete[] buffer;
        last = 0;
        return nullptr;
    }
    buffer[length] = 0;
    return buffer;
}

char* Resource::readRes(const std::string& name) {
    if (Resfile* archive = archiveWith(name)) {
        char* buffer = archive->load(name);
        // The size is taken only after a successful load, since getLastSize describes the
        // archive's latest buffer.
        last = buffer ? archive->getLastSize() : 0;
        return buffer;
    }
    Log::fail("Resource.readRes: Nie udalo sie otworzyc pliku \"%s\"", name.c_str());
    return nullptr;
}

char* Resource::readBuff(const std::string& name) {
    auto it = cache.find(name);
    if (it == cache.end() || !it->second.size || !it->second.data) return nullptr;
    // The caller gets its own copy of size + 1 bytes, terminator included, so freeing it leaves
    // the cached buffer intact.
    char* copy = new (std::nothrow) char[size_t(it->second.size) + 1];
    if (!copy) {
        Log::fail("Resource.readBuff: Nie udalo sie zajac miejsca na plik \"%s\"", name.c_str());
        return nullptr;
    }
    std::memcpy(copy, it->second.data, size_t(it->second.size) + 1);
    last = it->second.size;
    return copy;
}

uint32_t Resource::lastSize() { return last; }

bool Resource::exists(const std::string& name) {
    if (existsBuff(name)) return true;
    if (!allowed(name, "Resource.exists")) return false;
    return existsRaw(name) || existsRes(name);
}

bool Resource::existsRaw(const std::string& name) {
    if (!allowed(name, "Resource.existsRaw")) return false;
    if (looseIndex.count(name)) return true;
    std::ifstream file;
    return FileUtil::openIn(file, name);
}

bool Resource::existsRes(const std::string& name) { return archiveWith(name) != nullptr; }

bool Resource::existsBuff(const std::string& name) { return cache.count(name) != 0; }

// Same precedence as read: cache, loose file, archive. Only the loose-file path through sizeRaw
// sets `last`; a name found nowhere gives 0 through sizeRaw's failed open.
uint32_t Resource::size(const std::string& name) {
    last = 0;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.size;
    if (!allowed(name, "Resource.size")) return 0;
    if (!existsRaw(name))
        if (Resfile* archive = archiveWith(name)) return archive->size(name);
    return sizeRaw(name);
}

uint32_t Resource::sizeRaw(const std::string& name) {
    if (!allowed(name, "Resource.sizeRaw")) return 0;
    std::ifstream file;
    if (!FileUtil::openIn(file, name)) return 0;
    int64_t length = FileUtil::length(file);
    if (length < 0) return 0;
    // Lengths beyond 32 bits saturate: a 5 GiB file reports 4294967295.
    last = length > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(length);
    return last;
}

uint32_t Resource::sizeRes(const std::string& name) {
    // Unlike size(), the archive is asked first and the loose file only when no archive has the
    // name.
    if (Resfile* archive = archiveWith(name)) return archive->size(name);
    return sizeRaw(name);
}

uint32_t Resource::sizeBuff(const std::string& name) {
    auto it = cache.find(name);
    return it == cache.end() ? 0 : it->second.size;
}

// With non-null data and non-zero size, the cache takes the buffer in every case: it stores it, or
// frees it when a non-empty entry of that name exists. Otherwise false, and the caller keeps the
// buffer.
bool Resource::preload(const std::string& name, uint32_t size, char* data) {
    if (!data || !size) return false;
    auto it = cache.find(name);
    if (it != cache.end() && it->second.size) {
        delete[] data;
        return true;
    }
    Log::debug("Resource.preload: Buforowanie pliku \"%s\", size %u, data %p", name.c_str(), size,
               static_cast<void*>(data));
    if (it != cache.end()) delete[] it->second.data;
    cache[name] = Cached{size, data};
    return true;
}

bool Resource::preloadFile(const std::string& name) {
    auto it = cache.find(name);
    if (it != cache.end() && it->second.data) return true;
    char* buffer = read(name);
    // An empty resource is not cached; its buffer would otherwise be lost.
    if (buffer && !preload(name, last, buffer)) delete[] buffer;
    return true;
}

// An unopenable directory appends nothing and returns 0; an empty one appends "." and ".." and
// returns 2, since readdir's own "." and ".." are dropped and re-added first.
int Resource::listDir(const std::string& path, std::vector<std::string>& names) {
    if (!allowed(path, "Resource.listDir")) return 0;
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    std::vector<std::string> found;
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            found.push_back(entry->d_name);
    }
    closedir(dir);
    names.push_back(".");
    names.push_back("..");
    names.insert(names.end(), found.begin(), found.end());
    return static_cast<int>(found.size() + 2);
}

uint32_t Resource::fileTime(const std::string& path) {
    if (!allowed(path, "Resource.fileTime")) return 0;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint32_t>(st.st_mtime);
}

void Resource::clearIndex() { looseIndex.clear(); }
