/*
 * Exercises Resource, the static store that looks names up first in a preload cache, then as loose
 * files on disk, then in archives named by a list file's [list] section. Each test writes its
 * files with relative names into the fixture's TempDir and opens a list with Resource::open.
 * Because Resource keeps its archives, cache and last size across calls, TearDown clears it so
 * each test starts empty. Log output is captured and compared with the time stamps removed.
 */
#include "core/Resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "Archive.h"
#include "TestSupport.h"
#include "core/Log.h"

using namespace testsupport;
using namespace archive;

namespace {

// Log lines without their time stamps.
std::string unstamped(const std::string& text) {
    // Drops a bracketed run of digits, colons, spaces and dashes plus the space after it, so only
    // the level, source and message remain.
    return std::regex_replace(text, std::regex(R"(\[[0-9: -]+\] )"), "");
}

// Reads a resource, checks the terminating zero byte after lastSize bytes, frees it.
std::string readAll(const std::string& name) {
    // The buffer comes from new[] and belongs to the caller; lastSize is read right after, because
    // the next read overwrites it.
    char* buffer = Resource::read(name);
    if (!buffer) return "<null>";
    uint32_t size = Resource::lastSize();
    std::string s(buffer, size);
    // The buffer holds size + 1 bytes, so index size is in range; a missing zero shows up as a
    // distinct marker in the failure message.
    bool terminated = buffer[size] == 0;
    delete[] buffer;
    return terminated ? s : "<unterminated>";
}

struct ResourceTest : ::testing::Test {
    TempDir dir;
    void TearDown() override {
        // The log level is reset here because some tests may change it and it outlives the test.
        Log::setLevel(7);
        Resource::clear();
    }
};

}  // namespace

// Keys are read as 0, 1, 2 and so on, and reading stops at the first missing key or one-character
// value. In the duplicate case a.res, a.res, b.res counts 2, so the repeated archive is not
// counted again.
TEST_F(ResourceTest, ListEndsAtTheFirstGapOrShortValue) {
    writeFile("a.res", build({{"in-a", "A"}}));
    writeFile("b.res", build({{"in-b", "B"}}));
    writeFile("c.res", build({{"in-c", "C"}}));
    struct Case {
        const char* what;
        std::string list;
        const char* opened;  // the archives that the clear line counts
    } cases[] = {
        {"gap after 1", "[list]\n0=a.res\n1=b.res\n3=c.res\n", "2 resfile"},
        {"one-character value", "[list]\n0=a.res\n1=x\n2=b.res\n", "1 resfile"},
        {"no key 0", "[list]\n1=a.res\n", "0 resfile"},
        {"no section", "[other]\n0=a.res\n", "0 resfile"},
        {"same archive twice", "[list]\n0=a.res\n1=a.res\n2=b.res\n", "2 resfile"},
    };
    for (const Case& c : cases) {
        writeFile("data.ini", c.list);
        StdoutCapture out;
        // open succeeds even when the list stops early or has no [list] section at all.
        EXPECT_TRUE(Resource::open("data.ini")) << c.what;
        // The archive count is printed by clear, so clear runs inside the capture.
        Resource::clear();
        EXPECT_TRUE(contains(out.text(), c.opened)) << c.what << ": " << out.text();
    }
}

TEST_F(ResourceTest, OpenFailures) {
    writeFile("a.res", build({{"in-a", "A"}}));
    // The expected lines show the reader rejecting this content as an unsupported version.
    writeFile("bad.res", "CRES\1xxxxxxxxx");
    struct Case {
        const char* what;
        std::string list;
        std::string lines;
    } cases[] = {
        {"missing list", "", "FAIL: Resource.open: Nie udalo sie wczytac pliku listy \"data.ini\"\n"},
        {"missing archive with CR", "[list]\n0=none.res\r\r\n", "FAIL: Resfile.open: Nie udalo sie otworzyc \"none.res\" (1)\n"},
        {"bad second archive", "[list]\n0=a.res\n1=bad.res\n",
         "FAIL: Resfile.open: Nieobslugiwana wersja resfile \"bad.res\"\n"
         "FAIL: Resfile.open: Nie udalo sie otworzyc \"bad.res\" (2)\n"},
    };
    for (const Case& c : cases) {
        // The first case needs the list file absent; later cases write it again.
        remove("data.ini");
        if (!c.list.empty()) writeFile("data.ini", c.list);
        StdoutCapture out;
        EXPECT_FALSE(Resource::open("data.ini")) << c.what;
        EXPECT_EQ(unstamped(out.text()), c.lines) << c.what;
    }
    // The archive opened before the failing one stays.
    EXPECT_EQ(readAll("in-a"), "A");
}

// The \r after both the section header and the value is stripped before the archive is opened.
TEST_F(ResourceTest, ListValueWithCarriageReturnOpensTheCleanName) {
    writeFile("a.res", build({{"in-a", "A"}}));
    writeFile("data.ini", "[list]\r\n0=a.res\r\n");
    ASSERT_TRUE(Resource::open("data.ini"));
    EXPECT_EQ(readAll("in-a"), "A");
}

TEST_F(ResourceTest, SourcesInOrder) {
    writeFile("b.res", build({{"icon.bmp", "from b"}, {"only-b", "bb"}, {"loose.txt", "archived"}}));
    writeFile("a.res", build({{"icon.bmp", "from a", true}}));
    writeFile("data.ini", "[list]\n0=b.res\n1=a.res\n");
    writeFile("loose.txt", "hello world");
    ASSERT_TRUE(Resource::open("data.ini"));

    EXPECT_EQ(readAll("icon.bmp"), "from a");  // the archive whose name sorts first
    EXPECT_EQ(Resource::lastSize(), 6u);
    EXPECT_EQ(readAll("only-b"), "bb");
    EXPECT_EQ(readAll("loose.txt"), "hello world");  // loose file hides the archive entry
    EXPECT_EQ(Resource::lastSize(), 11u);
    EXPECT_TRUE(Resource::exists("only-b"));
    EXPECT_TRUE(Resource::existsRes("only-b"));
    EXPECT_FALSE(Resource::existsRaw("only-b"));
    EXPECT_EQ(Resource::size("loose.txt"), 11u);
    EXPECT_EQ(Resource::size("icon.bmp"), 6u);
    EXPECT_EQ(Resource::sizeRes("only-b"), 2u);
    // The Res and Raw variants look only at their own source: the archive copy is 8 bytes while
    // the loose file is 11.
    EXPECT_EQ(Resource::sizeRes("loose.txt"), 8u);
    EXPECT_EQ(Resource::sizeRaw("loose.txt"), 11u);

    char* raw = Resource::readRes("loose.txt");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw, Resource::lastSize()), "archived");
    delete[] raw;

    StdoutCapture out;
    // A failed read resets lastSize to 0. Only the read logs a failure line; exists and size stay
    // silent.
    EXPECT_EQ(Resource::read("missing"), nullptr);
    EXPECT_EQ(Resource::lastSize(), 0u);
    EXPECT_FALSE(Resource::exists("missing"));
    EXPECT_EQ(Resource::size("missing"), 0u);
    EXPECT_EQ(unstamped(out.text()), "FAIL: Resource.readRes: Nie udalo sie otworzyc pliku \"missing\"\n");
}

TEST_F(ResourceTest, DirectoryIsNotALooseFile) {
    writeFile("a.res", build({{"icon.bmp", "archived"}}));
    writeFile("data.ini", "[list]\n0=a.res\n");
    ASSERT_TRUE(Resource::open("data.ini"));
    // A directory with an entry's name does not count as a loose file, so the read falls through
    // to the archive.
    mkdir("icon.bmp", 0755);
    mkdir("folder", 0755);
    EXPECT_FALSE(Resource::existsRaw("icon.bmp"));
    EXPECT_EQ(readAll("icon.bmp"), "archived");
    StdoutCapture out;
    // Only readRaw logs for a directory; sizeRaw and exists return quietly.
    EXPECT_EQ(Resource::readRaw("folder"), nullptr);
    EXPECT_EQ(Resource::sizeRaw("folder"), 0u);
    EXPECT_FALSE(Resource::exists("folder"));
    EXPECT_EQ(unstamped(out.text()), "FAIL: Resource.readRaw: Nie udalo sie otworzyc pliku \"folder\"\n");
}

// A name is refused by its form before any source is consulted, even though the archive holds an
// entry literally named "../outer.txt".
TEST_F(ResourceTest, NamesOutsideTheGameFolderAreRefused) {
    writeFile("inner/x.txt", "inside");
    writeFile("outer.txt", "outside");
    writeFile("a.res", build({{"../outer.txt", "archived"}}));
    writeFile("data.ini", "[list]\n0=a.res\n");
    ASSERT_TRUE(Resource::open("data.ini"));
    chdir("inner");
    std::string absolute = dir.path() + "/outer.txt";
    for (const std::string& name : {std::string("../outer.txt"), absolute, std::string("x/../../outer.txt"),
                                    std::string(".."), std::string("/")}) {
        StdoutCapture out;
        EXPECT_EQ(Resource::read(name), nullptr) << name;
        EXPECT_EQ(Resource::readRaw(name), nullptr) << name;
        EXPECT_FALSE(Resource::exists(name)) << name;
        EXPECT_FALSE(Resource::existsRaw(name)) << name;
        EXPECT_EQ(Resource::size(name), 0u) << name;
        EXPECT_EQ(Resource::sizeRaw(name), 0u) << name;
        std::vector<std::string> names;
        EXPECT_EQ(Resource::listDir(name, names), 0) << name;
        EXPECT_EQ(Resource::fileTime(name), 0u) << name;
        auto l = lines(unstamped(out.text()));
        // Each of the eight calls logs exactly one refusal line naming the rejected text.
        ASSERT_EQ(l.size(), 8u) << name;
        for (const auto& line : l) EXPECT_TRUE(contains(line, ": Niedozwolona nazwa pliku \"" + name + "\"")) << line;
    }
    // Dots inside a component are ordinary names.
    writeFile("..x", "dots");
    writeFile("a..b/c", "dots2");
    EXPECT_EQ(readAll("..x"), "dots");
    EXPECT_EQ(readAll("a..b/c"), "dots2");
    // After the chdir, relative names are resolved from the new working directory.
    EXPECT_EQ(readAll("x.txt"), "inside");
    chdir(dir.path().c_str());
}

TEST_F(ResourceTest, PreloadCache) {
    writeFile("file.txt", "on disk");
    char* empty = new char[1]{0};
    // A refused preload leaves the buffer with the caller, hence the delete[] below; a zero size
    // or a null buffer is refused.
    EXPECT_FALSE(Resource::preload("file.txt", 0, empty));
    delete[] empty;
    EXPECT_FALSE(Resource::preload("file.txt", 3, nullptr));
    EXPECT_FALSE(Resource::existsBuff("file.txt"));

    EXPECT_TRUE(Resource::preload("file.txt", 3, new char[4]{'c', 'a', 'c', 0}));
    // The second preload of the same name reports success, but the first buffer stays cached, as
    // the next read shows.
    EXPECT_TRUE(Resource::preload("file.txt", 3, new char[4]{'n', 'e', 'w', 0}));
    EXPECT_EQ(readAll("file.txt"), "cac");  // the cache comes before the loose file
    EXPECT_EQ(Resource::sizeBuff("file.txt"), 3u);
    EXPECT_EQ(Resource::size("file.txt"), 3u);
    EXPECT_EQ(Resource::readBuff("other"), nullptr);

    writeFile("disk.txt", "from disk");
    writeFile("empty.txt", "");
    EXPECT_TRUE(Resource::preloadFile("disk.txt"));
    EXPECT_TRUE(Resource::preloadFile("empty.txt"));
    // preloadFile returns true even for a missing or empty file, but caches nothing for it.
    EXPECT_TRUE(Resource::preloadFile("missing.txt"));
    EXPECT_TRUE(Resource::existsBuff("disk.txt"));
    EXPECT_FALSE(Resource::existsBuff("empty.txt"));
    EXPECT_FALSE(Resource::existsBuff("missing.txt"));
    // The disk copy is removed, so the read below can only come from the cache.
    remove("disk.txt");
    EXPECT_EQ(readAll("disk.txt"), "from disk");

    StdoutCapture out;
    Resource::clear();
    // The two cached entries are file.txt and disk.txt.
    EXPECT_EQ(unstamped(out.text()),
              "INFO: Resource.clear: Czyszczenie, 0 resfile, 2 zbuforowanych\n"
              "OK  : Resource.clear: Wyczyszczono\n");
    EXPECT_FALSE(Resource::existsBuff("file.txt"));
}

TEST_F(ResourceTest, CompressedEntryShorterThanItsSizeGivesItsRealLength) {
    std::string nine = zlibOf("012345678");
    // The record declares more bytes than the nine that inflate, and the read must report the real
    // length: lastSize is 9.
    std::string directory = record(0, nine.size(), 1, 20, "short");
    writeFile("a.res", header(13 + directory.size(), 1) + directory + nine);
    writeFile("data.ini", "[list]\n0=a.res\n");
    ASSERT_TRUE(Resource::open("data.ini"));
    EXPECT_EQ(readAll("short"), "012345678");
    EXPECT_EQ(Resource::lastSize(), 9u);
}

TEST_F(ResourceTest, ListDirPutsDotsFirst) {
    std::vector<std::string> names = {"kept"};
    // listDir appends to the vector and never clears it; a missing directory adds nothing and
    // returns 0.
    EXPECT_EQ(Resource::listDir("missing", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});

    mkdir("empty", 0755);
    EXPECT_EQ(Resource::listDir("empty", names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", ".", ".."}));

    names.clear();
    for (const char* n : {"zeta", "alpha", "mid", "b"}) writeFile(std::string("full/") + n, "x");
    mkdir("full/sub", 0755);
    // 7 is the dot and dot-dot entries, four files and sub. Only the dot entries have a fixed
    // place, so the rest is sorted before comparing.
    EXPECT_EQ(Resource::listDir("full", names), 7);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "alpha", "b", "mid", "sub", "zeta"}));
}

TEST_F(ResourceTest, FileTime) {
    EXPECT_EQ(Resource::fileTime("missing"), 0u);
    writeFile("f", "x");
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    uint32_t t = Resource::fileTime("f");
    // fileTime is in whole seconds, like time(). It may be up to 1 s ahead of now or up to 5 s
    // behind.
    EXPECT_LE(t, now + 1);
    EXPECT_GE(t + 5, now);
}

// Uses the real game folder and its list, then returns to the temporary directory.
TEST_F(ResourceTest, OpensTheGameFolder) {
    ASSERT_EQ(chdir(gameDir().c_str()), 0);
    ASSERT_TRUE(Resource::open("data.ini"));
    EXPECT_TRUE(Resource::exists("lang.ini"));
    chdir(dir.path().c_str());
}
