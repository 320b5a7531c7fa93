/*
 * Checks Resfile, the reader for archives made of a header, a directory of records and then the
 * data those records point into. The tests build archives byte by byte with header, record, le32,
 * zlibOf and build. They then check that open rejects a malformed header or directory and leaves
 * the reader empty, and that load returns a new[] buffer with a zero byte after the data. A bad
 * entry must fail alone while its neighbours still load. Failures are printed to stdout as FAIL
 * lines, which StdoutCapture collects.
 */
#include "core/Resfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "Archive.h"
#include "TestSupport.h"

using namespace testsupport;
using namespace archive;

namespace {

// The bytes of a loaded buffer (size bytes) plus a check of its terminating zero.
std::string take(char* buffer, uint32_t size) {
    // A null buffer turns into a marker string, so a failed load shows in the EXPECT message
    // instead of being dereferenced.
    if (!buffer) return "<null>";
    std::string s(buffer, size);
    // Reads the byte just past the data, which must be the zero that load appends.
    bool terminated = buffer[size] == 0;
    // take frees the buffer itself, so callers can pass load's result straight in.
    delete[] buffer;
    return terminated ? s : "<unterminated>";
}

}  // namespace

TEST(Resfile, HeaderChecks) {
    // A directory failure prints the index of the first bad record. Two exceptions: a count of
    // 0xFFFFFFFF prints the count itself, and a count of 2 with only one whole record prints 1. A
    // wrong magic gets the same message as an unsupported version.
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
        const char* line;
    } cases[] = {
        {"magic only", "CRES", false, "FAIL: Resfile.open: Brak naglowka \"a.res\"\n"},
        {"empty file", "", false, "FAIL: Resfile.open: Brak naglowka \"a.res\"\n"},
        {"empty directory", header(13, 0), true, ""},
        {"version 1", header(13, 0, "CRES", 1), false, "FAIL: Resfile.open: Nieobslugiwana wersja resfile \"a.res\"\n"},
        {"version 3", header(13, 0, "CRES", 3), false, "FAIL: Resfile.open: Nieobslugiwana wersja resfile \"a.res\"\n"},
        {"wrong magic", header(13, 0, "CRAS"), false, "FAIL: Resfile.open: Nieobslugiwana wersja resfile \"a.res\"\n"},
        {"header cut short", header(13, 0).substr(0, 10), false, "FAIL: Resfile.open: Brak naglowka \"a.res\"\n"},
        {"largest count", header(13, 0xFFFFFFFF) + record(0, 0, 0, 0, "ab"), false,
         "FAIL: Resfile.open: Uszkodzony katalog \"a.res\" (4294967295)\n"},
        {"count beyond the records", header(13, 2) + record(0, 0, 0, 0, "ab") + std::string(20, 'x'), false,
         "FAIL: Resfile.open: Uszkodzony katalog \"a.res\" (1)\n"},
        {"name past the end", header(13, 1) + record(0, 0, 0, 0, "ab").substr(0, 9) + le32(40) + "abc", false,
         "FAIL: Resfile.open: Uszkodzony katalog \"a.res\" (0)\n"},
        {"largest name length", header(13, 1) + le32(0) + le32(0) + '\0' + le32(0xFFFFFFFF) + "abc", false,
         "FAIL: Resfile.open: Uszkodzony katalog \"a.res\" (0)\n"},
        {"size field cut off", header(13, 1) + le32(0) + le32(0) + '\1' + le32(5) + "ab", false,
         "FAIL: Resfile.open: Uszkodzony katalog \"a.res\" (0)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile("a.res", c.bytes);
        Resfile reader;
        StdoutCapture out;
        EXPECT_EQ(reader.open("a.res"), c.opens) << c.what;
        EXPECT_EQ(out.text(), c.line) << c.what;
        // A rejected file and an empty directory both give count 0 and no lookups.
        EXPECT_EQ(reader.count("a.res"), 0u) << c.what;
        if (!c.opens) {
            EXPECT_EQ(reader.getPath(), "") << c.what;
        }
        EXPECT_FALSE(reader.has("ab")) << c.what;
        EXPECT_FALSE(reader.hasIndex(0)) << c.what;
    }
}

TEST(Resfile, FailedOpenLeavesTheReaderEmpty) {
    TempDir dir;
    writeFile("good.res", build({{"ab", "data"}}));
    writeFile("bad.res", "CRES");
    mkdir("folder.res", 0755);
    Resfile reader;
    ASSERT_TRUE(reader.open("good.res"));
    for (const char* path : {"bad.res", "missing.res", "folder.res"}) {
        // The reader is reopened on each pass, so every bad path replaces a loaded archive.
        ASSERT_TRUE(reader.open("good.res"));
        ASSERT_TRUE(reader.has("ab"));
        StdoutCapture out;
        // A truncated file, a missing path and a directory must each drop the earlier archive
        // completely.
        EXPECT_FALSE(reader.open(path)) << path;
        EXPECT_FALSE(reader.has("ab")) << path;
        EXPECT_EQ(reader.size(0u), 0u) << path;
        EXPECT_EQ(reader.getPath(), "") << path;
        EXPECT_EQ(reader.load("ab"), nullptr) << path;
    }
}

TEST(Resfile, LoadsPlainAndCompressedEntries) {
    TempDir dir;
    std::string big(5000, 'q');
    // The third field marks the entry for zlib compression; "hello" and the empty entry are stored
    // as they are.
    writeFile("a.res", build({{"plain.txt", "hello"}, {"packed.txt", big, true}, {"empty", ""}}));
    Resfile reader;
    // count takes a path and opens it, which is why the loads by name below need no separate open.
    EXPECT_EQ(reader.count("a.res"), 3u);
    EXPECT_EQ(reader.size("packed.txt"), 5000u);
    EXPECT_EQ(take(reader.load("plain.txt"), 5), "hello");
    EXPECT_EQ(reader.getLastSize(), 5u);
    EXPECT_EQ(take(reader.load("a.res", "packed.txt"), 5000), big);
    EXPECT_EQ(reader.getLastSize(), 5000u);
    // An empty entry still returns a non-null buffer holding only the zero terminator.
    EXPECT_EQ(take(reader.load("a.res", 2u), 0), "");
    EXPECT_EQ(reader.getLastSize(), 0u);
    EXPECT_EQ(reader.size(2u), 0u);
    EXPECT_EQ(reader.size(1u), 5000u);
    // Index 3 is past the end: size gives 0 and name gives "" without printing a failure.
    EXPECT_EQ(reader.size(3u), 0u);
    EXPECT_EQ(reader.name(1), "packed.txt");
    EXPECT_EQ(reader.name(3), "");

    std::string whole = readFile("a.res");
    // loadFile reads any file whole, and it sets getLastSize as well.
    char* file = reader.loadFile("a.res");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file, reader.getLastSize()), whole);
    delete[] file;
}

TEST(Resfile, LookupMisses) {
    TempDir dir;
    writeFile("a.res", build({{"ab", "1"}}));
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    StdoutCapture out;
    EXPECT_EQ(reader.load("x"), nullptr);
    EXPECT_EQ(reader.load("cd"), nullptr);
    EXPECT_EQ(reader.load("a.res", 7u), nullptr);
    EXPECT_EQ(reader.load("b.res", "ab"), nullptr);
    // Each miss prints its own line, in call order. The one-letter name fails a different check
    // than the unknown "cd". The index miss names the index, and an archive that does not exist
    // fails when it is opened.
    EXPECT_EQ(out.text(),
              "FAIL: Resfile.load: Zla nazwa pliku (\"x\")\n"
              "FAIL: Resfile.load: Nie znaleziono pliku \"cd\"\n"
              "FAIL: Resfile.load: Nie znaleziono pliku 7\n"
              "FAIL: Resfile.load: Nie udalo sie otworzyc pliku \"b.res\"\n");
}

TEST(Resfile, SameNameTwice) {
    TempDir dir;
    writeFile("a.res", build({{"dup", "first"}, {"dup", "second"}}));
    Resfile reader;
    EXPECT_EQ(reader.count("a.res"), 2u);
    // With duplicate names, a lookup by name finds the later record, and name() returns "dup" only
    // at that index. The earlier record is still reachable by index.
    EXPECT_EQ(take(reader.load("dup"), 6), "second");
    EXPECT_EQ(take(reader.load("a.res", 0u), 5), "first");
    EXPECT_EQ(reader.name(0), "");
    EXPECT_EQ(reader.name(1), "dup");
}

TEST(Resfile, NameEndsAtZeroByte) {
    TempDir dir;
    writeFile("a.res", build({{std::string("ab\0cd", 5), "x"}}));
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    // The reader cuts a stored name at its first zero byte, so "ab\0cd" is found only as "ab".
    EXPECT_TRUE(reader.has("ab"));
    EXPECT_FALSE(reader.has(std::string("ab\0cd", 5)));
    EXPECT_EQ(take(reader.load("ab"), 1), "x");
}

TEST(Resfile, InflatedLengthAgainstTheSizeField) {
    TempDir dir;
    std::string ten = zlibOf("0123456789"), eleven = zlibOf("0123456789A"), nine = zlibOf("012345678");
    // Every record claims an unpacked size of 10.
    std::string dir1 = record(0, ten.size(), 1, 10, "ten") +
                       record(ten.size(), eleven.size(), 1, 10, "eleven") +
                       record(ten.size() + eleven.size(), nine.size(), 1, 10, "nine");
    // The data starts 13 bytes plus the directory length into the file, and each offset counts
    // from there.
    writeFile("a.res", header(13 + dir1.size(), 3) + dir1 + ten + eleven + nine);
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    // A stream that inflates to exactly 10 bytes loads. One that inflates to 11 fails with zlib's
    // -5 (Z_BUF_ERROR, output full). One that inflates to 9 loads, and getLastSize and size then
    // report 9.
    EXPECT_EQ(take(reader.load("ten"), 10), "0123456789");
    EXPECT_EQ(reader.getLastSize(), 10u);
    {
        StdoutCapture out;
        EXPECT_EQ(reader.load("eleven"), nullptr);
        EXPECT_EQ(out.text(), "FAIL: Resfile.load: Nie udalo sie rozpakowac pliku (-5)\n");
    }
    EXPECT_EQ(take(reader.load("nine"), 9), "012345678");
    EXPECT_EQ(reader.getLastSize(), 9u);
    EXPECT_EQ(reader.size("nine"), 9u);
}

// Entries that cannot be satisfied fail one by one; the good entries around them load.
TEST(Resfile, BadEntriesFailAloneAndOthersLoad) {
    TempDir dir;
    std::string good = "good bytes";
    std::string packed = zlibOf(std::string(100, 'z'));
    std::string data = good + packed + "garbage!";
    // Data offsets: the good bytes at 0, the zlib stream right after them, then eight bytes that
    // are not zlib data.
    uint32_t g = 0, p = good.size(), junk = good.size() + packed.size();
    uint32_t size = 13;  // patched below once the directory length is known
    struct Bad {
        const char* name;
        std::string rec;
        std::string line;
    };
    // The reader refuses a read past the data (100 bytes from the last 8) and a stored length of
    // 0xFFFFFFFF as running past the archive. It rejects unpacked sizes of 0xFFFFFFFF and
    // 200000000 before inflating, and the non-zlib bytes fail in zlib with -3 (Z_DATA_ERROR).
    std::vector<Bad> bad = {
        {"past-end", record(junk, 100, 0, 0, "past-end"), "FAIL: Resfile.load: Plik wykracza poza archiwum"},
        {"huge-stored", record(g, 0xFFFFFFFF, 0, 0, "huge-stored"), "FAIL: Resfile.load: Plik wykracza poza archiwum"},
        {"huge-size", record(p, packed.size(), 1, 0xFFFFFFFF, "huge-size"), "FAIL: Resfile.load: Zly rozmiar pliku"},
        {"impossible-size", record(p, packed.size(), 1, 200000000, "impossible-size"), "FAIL: Resfile.load: Zly rozmiar pliku"},
        {"not-zlib", record(junk, 8, 1, 50, "not-zlib"), "FAIL: Resfile.load: Nie udalo sie rozpakowac pliku (-3)"},
    };
    std::string directory = record(g, good.size(), 0, 0, "good") + record(p, packed.size(), 1, 100, "packed");
    for (const Bad& b : bad) directory += b.rec;
    size = 13 + directory.size();
    // Record offsets are relative to dataBase, which points at the data after the directory.
    writeFile("a.res", header(size, 2 + bad.size()) + directory + data);
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    // After each failure, both the plain and the compressed good entries must still load, so a
    // failure leaves no state behind.
    for (const Bad& b : bad) {
        StdoutCapture out;
        EXPECT_EQ(reader.load(b.name), nullptr) << b.name;
        EXPECT_TRUE(contains(out.text(), b.line)) << b.name << ": " << out.text();
        EXPECT_EQ(take(reader.load("good"), good.size()), good) << b.name;
        EXPECT_EQ(take(reader.load("packed"), 100), std::string(100, 'z')) << b.name;
    }
}

TEST(Resfile, OpenSamePathKeepsTheDirectory) {
    TempDir dir;
    writeFile("a.res", build({{"one", "1"}}));
    writeFile("b.res", build({{"two", "22"}}));
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    writeFile("a.res", build({{"other", "x"}}));
    ASSERT_TRUE(reader.open("a.res"));
    // Reopening the path already open keeps the directory read before, even though the file has
    // changed; only a different path is read again.
    EXPECT_TRUE(reader.has("one"));
    EXPECT_FALSE(reader.has("other"));
    ASSERT_TRUE(reader.open("b.res"));
    EXPECT_FALSE(reader.has("one"));
    EXPECT_EQ(take(reader.load("two"), 2), "22");
}

TEST(Resfile, ShortReadFails) {
    TempDir dir;
    std::string body(3000, 'b');
    writeFile("a.res", build({{"head", "hh"}, {"body", body}}));
    Resfile reader;
    ASSERT_TRUE(reader.open("a.res"));
    // Cutting the last 10 bytes after open leaves the directory describing a body that can no
    // longer be read in full. The failure prints the wanted 3000, and head still loads.
    std::filesystem::resize_file("a.res", std::filesystem::file_size("a.res") - 10);
    StdoutCapture out;
    EXPECT_EQ(reader.load("body"), nullptr);
    EXPECT_EQ(out.text(), "FAIL: Resfile.load: Nie udalo sie odczytac pliku (3000)\n");
    EXPECT_EQ(take(reader.load("head"), 2), "hh");
}

// The process-wide reader is a working reader whose archive stays open from one call of
// instance to the next: a load by name alone finds the archive opened before.
TEST(Resfile, TheProcessWideReaderKeepsItsArchiveBetweenCalls) {
    TempDir dir;
    writeFile("a.res", build({{"ab", "data"}, {"cd", "more", true}}));
    ASSERT_TRUE(Resfile::instance()->open("a.res"));
    EXPECT_EQ(take(Resfile::instance()->load("ab"), 4), "data");
    EXPECT_EQ(take(Resfile::instance()->load("cd"), 4), "more");
    EXPECT_EQ(Resfile::instance()->getPath(), "a.res");
    EXPECT_FALSE(Resfile::instance()->open("missing.res"));  // leaves it empty for later users
    EXPECT_EQ(Resfile::instance()->getPath(), "");
    EXPECT_FALSE(Resfile::instance()->has("ab"));
}

// The bound on a compressed entry's size never refuses what zlib can really produce.
TEST(Resfile, EntryAtTheHighestCompressionRatioLoads) {
    TempDir dir;
    // 20 MiB of zeros compresses near zlib's highest ratio, so any bound that compares the
    // unpacked size with the stored length must still let it through.
    const std::string zeros(20 * 1024 * 1024, '\0');
    writeFile("a.res", build({{"zeros", zeros, true}}));
    Resfile reader;
    char* b = reader.load("a.res", "zeros");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reader.getLastSize(), zeros.size());
    // Compares size+1 bytes, so the zero terminator is checked too.
    EXPECT_EQ(std::string(b, zeros.size() + 1), zeros + '\0');
    delete[] b;
}
