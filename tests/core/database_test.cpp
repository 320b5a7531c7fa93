/*
 * Tests the Database settings file. Its layout is a string count with length-prefixed key and
 * value pairs, then an integer count with key and value pairs, all little-endian and with keys
 * sorted by bytes. The tests also cover sharing by path through get, how load treats empty,
 * zero-byte, truncated and oversized entries, and that a failed save leaves the old file whole.
 * Each test runs in a temporary directory, and the fixture drops every shared database afterwards.
 */
#include "core/Database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "Archive.h"
#include "TestSupport.h"

using namespace testsupport;
using archive::le32;

namespace {

// A length-prefixed string: text("ab") is le32(2) followed by "ab", 6 bytes.
std::string text(const std::string& s) { return le32(static_cast<uint32_t>(s.size())) + s; }

struct DatabaseTest : ::testing::Test {
    TempDir dir;
    void TearDown() override { Database::clearAll(); }
};

}  // namespace

TEST_F(DatabaseTest, FileLayout) {
    // 4 + 10 + 12 + 4 + 14 + 4 = 48. The entries with empty keys set below do not appear in it.
    const std::string expected = le32(1) + text("ctrl.0") + text("keyboard") + le32(1) + text("ctrl.count") + le32(1);
    ASSERT_EQ(expected.size(), 48u);
    Database* db = Database::get("config.nvo");
    db->setStr("ctrl.0", "keyboard");
    db->setVal("ctrl.count", 1);
    db->setVal("", 5);
    db->setStr("", "x");
    EXPECT_TRUE(db->save("config.nvo"));
    EXPECT_EQ(readFile("config.nvo"), expected);
    // A successful save leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists("config.nvo.tmp"));

    Database copy;
    StdoutCapture out;
    EXPECT_TRUE(copy.load("config.nvo"));
    EXPECT_EQ(out.text(), "INFO: Database.load: Wczytano str: 1; val: 1\n");
    EXPECT_EQ(copy.getStr("ctrl.0"), "keyboard");
    EXPECT_EQ(copy.getVal("ctrl.count"), 1);
}

TEST_F(DatabaseTest, KeysAreWrittenInByteOrder) {
    Database* db = Database::get("config.nvo");
    // Saved in byte order: "Z" (0x5A) comes before the lowercase keys, and the two-byte key
    // starting with 0xC3 comes last.
    for (const char* k : {"demo_join_a", "ctrl.count", "ctrl.0.keyboard.b", "ctrl.0.keyboard.a", "\xC3\xA9", "Z"})
        db->setVal(k, 7);
    EXPECT_EQ(db->getVal("absent"), 0);
    EXPECT_EQ(db->getStr("absent"), "");
    ASSERT_TRUE(db->save("config.nvo"));
    // No strings, then six integers.
    std::string expected = le32(0) + le32(6);
    for (const char* k : {"Z", "ctrl.0.keyboard.a", "ctrl.0.keyboard.b", "ctrl.count", "demo_join_a", "\xC3\xA9"})
        expected += text(k) + le32(7);
    EXPECT_EQ(readFile("config.nvo"), expected);
}

TEST_F(DatabaseTest, GetLoadsOnceAndSharesTheDatabase) {
    StdoutCapture out;
    Database* a = Database::get("config.nvo");
    // A missing file is logged once, but get still returns a usable database.
    EXPECT_EQ(out.text(), "FAIL: Database.load: Nie udalo sie otworzyc pliku \"config.nvo\"\n");
    a->setVal("demo_join_a", 127);
    // The file written after the first get is not read: b is the same object and keeps the unsaved
    // 127.
    writeFile("config.nvo", le32(0) + le32(1) + text("demo_join_a") + le32(10));
    Database* b = Database::get("config.nvo");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->getVal("demo_join_a"), 127);
    EXPECT_EQ(lines(out.text()).size(), 1u);

    // clearAll drops unsaved changes; the next get reads the disk again.
    Database::clearAll();
    EXPECT_EQ(Database::get("config.nvo")->getVal("demo_join_a"), 10);
}

TEST_F(DatabaseTest, SaveNeedsANamedDatabase) {
    StdoutCapture out;
    // Both a database got under the name "x" and one never got by name refuse to save. Neither
    // logs anything or creates a file, even though the unnamed one was given a path.
    Database* shortName = Database::get("x");
    shortName->setVal("a", 1);
    EXPECT_FALSE(shortName->save("x"));
    Database unnamed;
    unnamed.setVal("a", 1);
    EXPECT_FALSE(unnamed.save("other.nvo"));
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists("other.nvo"));

    Database* a = Database::get("a.nvo");
    Database* b = Database::get("b.nvo");
    a->setStr("k", "va");
    b->setStr("k", "vb");
    // saveAll writes each shared database to its own file, as the reload after clearAll shows.
    Database::saveAll();
    Database::clearAll();
    EXPECT_EQ(Database::get("a.nvo")->getStr("k"), "va");
    EXPECT_EQ(Database::get("b.nvo")->getStr("k"), "vb");
}

TEST_F(DatabaseTest, EntryQuirks) {
    struct Case {
        const char* what;
        std::string bytes;
        // loads is false only where a zero-length string key stops the load; the entries read
        // before it stay.
        bool loads;
        // Offsets in the lines: 13 is 4 + 5 for count and key plus 4 for the empty value length.
        // 12 is 4 + 4 for both counts plus 4 for the zero key length, which is the whole of that
        // entry, so "k" = 9 is still read.
        std::string lines;
        std::map<std::string, std::string> strs;
        std::map<std::string, int> vals;
    } cases[] = {
        {"empty value skipped", le32(2) + text("a") + le32(0) + text("b") + text("B") + le32(0), true,
         "FAIL: Database.load: Zerowa dlugosc klucza (str) - 13\n"
         "INFO: Database.load: Wczytano str: 1; val: 0\n",
         {{"b", "B"}}, {}},
        {"zero byte cuts key and value", le32(1) + text(std::string("ab\0c", 4)) + text(std::string("v\0w", 3)) +
                                              le32(1) + text(std::string("n\0m", 3)) + le32(3),
         true, "INFO: Database.load: Wczytano str: 1; val: 1\n", {{"ab", "v"}}, {{"n", 3}}},
        {"string key of length 0 ends the load", le32(2) + text("a") + text("A") + le32(0) + "rest", false,
         "FAIL: Database.load: Zerowa dlugosc klucza (str)\n", {{"a", "A"}}, {}},
        {"integer key of length 0 is four bytes", le32(0) + le32(2) + le32(0) + text("k") + le32(9), true,
         "FAIL: Database.load: Zerowa dlugosc klucza (val) - 12\n"
         "INFO: Database.load: Wczytano str: 0; val: 1\n",
         {}, {{"k", 9}}},
        {"key made of a zero byte", le32(1) + text(std::string("\0", 1)) + text("v") + le32(0), true,
         "INFO: Database.load: Wczytano str: 0; val: 0\n", {}, {}},
        {"later entry replaces", le32(2) + text("a") + text("1") + text("a") + text("2") + le32(0), true,
         "INFO: Database.load: Wczytano str: 1; val: 0\n", {{"a", "2"}}, {}},
    };
    // A key or value is cut at its first zero byte: "ab\0c" is stored as "ab". A key that is only
    // a zero byte becomes empty and is dropped without a log line. A repeated key keeps its last
    // value and counts once.
    for (const Case& c : cases) {
        writeFile("c.nvo", c.bytes);
        Database db;
        StdoutCapture out;
        EXPECT_EQ(db.load("c.nvo"), c.loads) << c.what;
        EXPECT_EQ(out.text(), c.lines) << c.what;
        for (const auto& it : c.strs) EXPECT_EQ(db.getStr(it.first), it.second) << c.what;
        for (const auto& it : c.vals) EXPECT_EQ(db.getVal(it.first), it.second) << c.what;
        // Everything survives a save and a load except what the load skipped.
        ASSERT_TRUE(db.save("d.nvo"));
        Database again;
        ASSERT_TRUE(again.load("d.nvo"));
        for (const auto& it : c.strs) EXPECT_EQ(again.getStr(it.first), it.second) << c.what;
    }
}

// An empty string value is written with length 0, so reloading it hits the zero-length check and
// logs a FAIL, while getStr still returns "".
TEST_F(DatabaseTest, EmptyValueDoesNotSurviveSaveAndLoad) {
    Database* db = Database::get("config.nvo");
    db->setStr("empty", "");
    db->setStr("full", "x");
    ASSERT_TRUE(db->save("config.nvo"));
    Database again;
    StdoutCapture out;
    ASSERT_TRUE(again.load("config.nvo"));
    EXPECT_TRUE(contains(out.text(), "FAIL: Database.load: Zerowa dlugosc klucza (str) - "));
    EXPECT_EQ(again.getStr("empty"), "");
    EXPECT_EQ(again.getStr("full"), "x");
}

// A damaged file never yields bytes it did not hold: every prefix of a good file loads only
// the entries that are whole in it, says so, and stops.
TEST_F(DatabaseTest, TruncatedFilesKeepWholeEntriesOnly) {
    // The good file is 54 bytes. s1 is whole at 17 = 4 + 6 + 7, s2 at 30, and v1 at 44 = 30 + 4 +
    // 6 + 4. v2 ends at 54, so no shorter prefix holds it.
    const std::string good = le32(2) + text("s1") + text("one") + text("s2") + text("two") + le32(2) +
                             text("v1") + le32(1) + text("v2") + le32(2);
    for (size_t n = 0; n < good.size(); ++n) {
        writeFile("c.nvo", good.substr(0, n));
        Database db;
        StdoutCapture out;
        // Every proper prefix fails, even the empty file at n = 0, and each logs exactly one line.
        EXPECT_FALSE(db.load("c.nvo")) << n;
        auto l = lines(out.text());
        ASSERT_EQ(l.size(), 1u) << n;
        EXPECT_TRUE(contains(l[0], "FAIL: Database.load: Uszkodzony plik \"c.nvo\" (")) << n;
        EXPECT_EQ(db.getStr("s1"), n >= 17 ? "one" : "") << n;
        EXPECT_EQ(db.getStr("s2"), n >= 30 ? "two" : "") << n;
        EXPECT_EQ(db.getVal("v1"), n >= 44 ? 1 : 0) << n;
        EXPECT_EQ(db.getVal("v2"), 0) << n;
    }
}

TEST_F(DatabaseTest, HugeCountsAndLengthsStopAtTheEnd) {
    // Counts or lengths of about 4 GiB are set against a few bytes. The 4000 zero bytes read as
    // 1000 zero-length integer keys before the data runs out, and the last case declares a key of
    // 0xFFFFFFFE bytes but supplies 1.
    const std::string cases[] = {
        le32(0xFFFFFFFF) + text("a") + text("b"),
        le32(1) + le32(0xFFFFFFFF) + "abc",
        le32(1) + text("a") + le32(0xFFFFFFFF) + "abc",
        le32(0) + le32(0xFFFFFFFF) + std::string(4000, '\0'),
        le32(0) + le32(1) + le32(0xFFFFFFFE) + "k",
    };
    for (const std::string& bytes : cases) {
        writeFile("c.nvo", bytes);
        Database db;
        StdoutCapture out;
        EXPECT_FALSE(db.load("c.nvo"));
        EXPECT_TRUE(contains(out.text(), "FAIL: Database.load: Uszkodzony plik \"c.nvo\"")) << out.text();
    }
}

TEST_F(DatabaseTest, DirectoryIsNotASettingsFile) {
    // A directory fails with the same message as a missing file.
    mkdir("c.nvo", 0755);
    Database db;
    StdoutCapture out;
    EXPECT_FALSE(db.load("c.nvo"));
    EXPECT_EQ(out.text(), "FAIL: Database.load: Nie udalo sie otworzyc pliku \"c.nvo\"\n");
}

TEST_F(DatabaseTest, FailedSaveLeavesTheOldFileWhole) {
    const std::string old = le32(0) + le32(1) + text("demo_join_a") + le32(10);
    writeFile("config.nvo", old);
    Database* db = Database::get("config.nvo");
    for (int i = 0; i < 100; ++i) db->setStr("key" + std::to_string(i), std::string(50, 'v'));

    // The file system refuses everything past 64 bytes.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 64;
    StdoutCapture out;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool saved1 = db->save("config.nvo");
    // The limit is restored right after the save, before any check can end the test early.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(saved1);
    // The failure surfaces in the string section, and the original file and no temporary file
    // remain.
    EXPECT_EQ(out.text(), "FAIL: Database.save: Zapis nie powiodl sie (str)\n");
    EXPECT_EQ(readFile("config.nvo"), old);
    EXPECT_FALSE(std::filesystem::exists("config.nvo.tmp"));

    // A path inside a missing directory cannot be opened, and save reports that.
    EXPECT_FALSE(db->save("no/such/dir/config.nvo"));
    EXPECT_TRUE(contains(out.text(), "FAIL: Database.save: Nie udalo sie otworzyc pliku \"no/such/dir/config.nvo\"\n"));
}
