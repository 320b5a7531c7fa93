// The archive packer's output reads back byte for byte through the archive reader and the
// resource manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "TestSupport.h"
#include "core/Log.h"
#include "core/Resfile.h"
#include "core/Resource.h"

using namespace testsupport;

namespace {

// Each entry covers a case the packer must keep intact: repetitive text, pseudo-random bytes that
// resist compression (seed 7 makes them the same every run), a deep path, an empty file, a name
// with a space, and embedded zero bytes. std::map keeps these ASCII names in byte order.
std::map<std::string, std::string> sampleTree() {
    std::mt19937 random(7);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    // 239 lines of 19 bytes and 161 of 20 give 7761 bytes, so the whole tree totals 30789 bytes.
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 17) + " of a script\n";
    return {
        {"init.lua", text},
        {"arena/default/bg.xml", "<sprite file=\"bg.png\"/>"},
        {"arena/default/bg.png", noise},
        {"character/a/b/c/deep.txt", std::string(20000, 'z')},
        {"empty.txt", ""},
        {"zero bytes.bin", std::string("\0\0\0x\0", 5)},
    };
}

// Returns the raw std::system status, and callers only compare it with zero; stdout is discarded,
// and callers add their own redirections such as 2>/dev/null.
int pack(const std::string& args) {
    return std::system((std::string(VESMORA_PACK_EXE) + " " + args + " > /dev/null").c_str());
}

struct PackTest : ::testing::Test {
    TempDir dir;
    // Resource::open keeps archives in static state, so each test clears it to stop one test's
    // list from reaching the next.
    void TearDown() override { Resource::clear(); }
};

}  // namespace

TEST_F(PackTest, ArchivesReadBackByteForByte) {
    auto files = sampleTree();
    size_t total = 0;
    for (const auto& f : files) {
        writeFile("src/" + f.first, f.second);
        total += f.second.size();
    }
    // lang.ini sits in src but both packs exclude it, so the archives hold exactly the sampleTree
    // entries.
    writeFile("src/lang.ini", "[s]\n");
    ASSERT_EQ(pack("packed.res src --exclude lang.ini"), 0);
    ASSERT_EQ(pack("plain.res src --plain --exclude lang.ini"), 0);
    // With 30789 input bytes, packed.res must stay under 15394; plain.res must be larger than its
    // data because the header and directory add bytes.
    EXPECT_LT(std::filesystem::file_size("packed.res"), total / 2);  // text and runs were compressed
    EXPECT_GT(std::filesystem::file_size("plain.res"), total);

    for (const char* archive : {"packed.res", "plain.res"}) {
        Resfile reader;
        ASSERT_EQ(reader.count(archive), files.size()) << archive;
        EXPECT_FALSE(reader.has("lang.ini"));
        uint32_t i = 0;
        // Index i matches the map's order only because the packer sorts names the same way.
        for (const auto& f : files) {  // the packer writes names in byte order
            EXPECT_EQ(reader.name(i), f.first) << archive;
            EXPECT_EQ(reader.size(i), f.second.size()) << archive << " " << f.first;
            char* b = reader.load(archive, i++);
            ASSERT_NE(b, nullptr) << archive << " " << f.first;
            EXPECT_EQ(std::string(b, reader.getLastSize()), f.second) << archive << " " << f.first;
            // load puts one zero byte after the data, and the caller frees the buffer with
            // delete[].
            EXPECT_EQ(b[reader.getLastSize()], 0);
            delete[] b;
        }
    }

    // Once src is gone, the reads below can only come from the listed archives.
    std::filesystem::remove_all("src");
    writeFile("data.ini", "[list]\n0=packed.res\n1=plain.res\n");
    ASSERT_TRUE(Resource::open("data.ini"));
    for (const auto& f : files) {
        char* b = Resource::read(f.first);
        ASSERT_NE(b, nullptr) << f.first;
        EXPECT_EQ(std::string(b, Resource::lastSize()), f.second) << f.first;
        delete[] b;
    }
}

// An empty folder gives a valid archive with zero entries; a missing folder must fail and leave no
// output file.
TEST_F(PackTest, EmptyAndMissingFolders) {
    std::filesystem::create_directory("empty");
    ASSERT_EQ(pack("empty.res empty"), 0);
    Resfile reader;
    EXPECT_TRUE(reader.open("empty.res"));
    EXPECT_EQ(reader.count("empty.res"), 0u);
    EXPECT_NE(pack("missing.res missing 2>/dev/null"), 0);
    EXPECT_FALSE(std::filesystem::exists("missing.res"));
}

// A link is stored under its own path inside the folder, with the bytes it leads to; a link
// that leads outside the folder makes the packer refuse to write anything.
TEST_F(PackTest, LinksAreStoredUnderTheirOwnPathAndNeverLeadOutside) {
    namespace fs = std::filesystem;
    writeFile("src/sound/hit.ogg", "hit bytes");
    writeFile("src/arena/a/init.lua", "x = 1");
    writeFile("secret.txt", "not game data");
    fs::create_symlink("../sound/hit.ogg", "src/arena/hit.ogg");
    fs::create_symlink(fs::absolute("src/arena/a/init.lua"), "src/init.lua");
    fs::create_directory_symlink("a", "src/arena/b");  // a folder link: its files are under "a"
    // The root is passed with and without a trailing slash, and the stored paths must be identical
    // either way.
    for (const char* root : {"src", "src/"}) {
        ASSERT_EQ(pack(std::string("linked.res ") + root), 0) << root;
        Resfile reader;
        // Only four entries: the folder link arena/b adds no paths of its own.
        ASSERT_EQ(reader.count("linked.res"), 4u) << root;
        const std::pair<const char*, const char*> expected[] = {
            {"arena/a/init.lua", "x = 1"},
            {"arena/hit.ogg", "hit bytes"},
            {"init.lua", "x = 1"},
            {"sound/hit.ogg", "hit bytes"},
        };
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(reader.name(i), expected[i].first) << root;
            char* b = reader.load("linked.res", i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(std::string(b, reader.getLastSize()), expected[i].second) << root;
            delete[] b;
        }
        // Removed so the next root starts without the previous archive.
        fs::remove("linked.res");
    }

    struct Outside {
        const char* link;
        fs::path target;
        bool folder;
    } outside[] = {
        {"src/up.txt", "../secret.txt", false},
        {"src/sound/abs.txt", fs::absolute("secret.txt"), false},
        {"src/outer", "..", true},
    };
    for (const Outside& o : outside) {
        if (o.folder)
            fs::create_directory_symlink(o.target, o.link);
        else
            fs::create_symlink(o.target, o.link);
        int code = 0;
        // The order 2>&1 >/dev/null captures stderr and drops stdout, so the refusal message must
        // come on stderr.
        std::string err = shell(std::string(VESMORA_PACK_EXE) + " refused.res src 2>&1 >/dev/null", &code);
        EXPECT_NE(code, 0) << o.link;
        EXPECT_TRUE(contains(err, "leads outside")) << o.link << ": " << err;
        // A refused run must leave neither the archive nor its .tmp file behind.
        EXPECT_FALSE(fs::exists("refused.res")) << o.link;
        EXPECT_FALSE(fs::exists("refused.res.tmp")) << o.link;
        // Dropping the link restores src, so each case tests only its own link.
        fs::remove(o.link);
    }
}
