// vesmora-pack: packs a directory tree into a "CRES" version 2 archive.
//
//   vesmora-pack OUT.res DIR [--plain] [--exclude NAME]...
//
// Entry names are paths relative to DIR with '/' separators, in bytewise order.
// Each entry is stored zlib-compressed when that makes it smaller, plain otherwise
// (--plain stores everything plain).
//
// A symbolic link to a file is stored under the link's own path, with the bytes of the
// file it leads to. Links to folders are not followed (what lies there is packed under its
// own path). A link that leads outside DIR is refused: nothing is written.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::vector<unsigned char> stored;
    uint32_t size = 0;
    bool compressed = false;
};

void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// Whether a canonical path lies inside (or is) the canonical folder.
bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.res DIR [--plain] [--exclude NAME]...\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::path root = fs::path(argv[2]).lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "dir/"
    bool plain = false;
    std::set<std::string> excluded;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--plain") {
            plain = true;
        } else if (arg == "--exclude" && i + 1 < argc) {
            excluded.insert(argv[++i]);
        } else {
            std::fprintf(stderr, "vesmora-pack: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    std::vector<Entry> entries;
    std::error_code ec;
    const fs::path inside = fs::weakly_canonical(root, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink()) {
            std::error_code linkEc;
            fs::path target = fs::weakly_canonical(it->path(), linkEc);
            if (linkEc || !within(target, inside)) {
                std::fprintf(stderr, "vesmora-pack: %s leads outside %s\n", it->path().c_str(), root.c_str());
                return 1;
            }
        }
        if (!it->is_regular_file()) continue;
        // The path as it lies in the folder, never resolved through links.
        std::string name = it->path().lexically_relative(root).generic_string();
        if (excluded.count(name)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "vesmora-pack: cannot read %s\n", it->path().c_str());
            return 1;
        }
        Entry e;
        e.name = name;
        e.size = static_cast<uint32_t>(bytes.size());
        if (!plain && !bytes.empty()) {
            uLongf len = compressBound(bytes.size());
            std::vector<unsigned char> packed(len);
            if (compress2(packed.data(), &len, bytes.data(), bytes.size(), Z_BEST_COMPRESSION) == Z_OK &&
                len < bytes.size()) {
                packed.resize(len);
                e.stored = std::move(packed);
                e.compressed = true;
            }
        }
        if (!e.compressed) e.stored = std::move(bytes);
        entries.push_back(std::move(e));
    }
    if (ec) {
        std::fprintf(stderr, "vesmora-pack: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    // Header (13 bytes), directory, then the data; record offsets are relative to dataBase.
    std::vector<unsigned char> dir;
    uint32_t offset = 0;
    for (const Entry& e : entries) {
        put32(dir, offset);
        put32(dir, static_cast<uint32_t>(e.stored.size()));
        dir.push_back(e.compressed ? 1 : 0);
        if (e.compressed) put32(dir, e.size);
        put32(dir, static_cast<uint32_t>(e.name.size()));
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        offset += static_cast<uint32_t>(e.stored.size());
    }
    std::vector<unsigned char> head = {'C', 'R', 'E', 'S', 2};
    put32(head, static_cast<uint32_t>(13 + dir.size()));
    put32(head, static_cast<uint32_t>(entries.size()));

    fs::path tmp = out;
    tmp += ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(head.data()), head.size());
        f.write(reinterpret_cast<const char*>(dir.data()), dir.size());
        for (const Entry& e : entries) f.write(reinterpret_cast<const char*>(e.stored.data()), e.stored.size());
        f.close();
        if (!f) {
            std::fprintf(stderr, "vesmora-pack: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "vesmora-pack: cannot rename to %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("vesmora-pack: %zu entries -> %s\n", entries.size(), out.c_str());
    return 0;
}
