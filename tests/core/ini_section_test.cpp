/*
 * Tests IniSection, which reads the entries of a single named section from a file and exposes them
 * through get and through first/next iteration. Each case writes the text to x.ini and loads the
 * requested section. The cases cover the parsing rules: keys and values split at the first '='
 * with spaces kept, comments only at the start of a line, only the first matching header read, CR
 * stripped, and lines longer than 1024 characters split by force.
 */
#include "core/IniSection.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "TestSupport.h"

using namespace testsupport;

namespace {

typedef std::map<std::string, std::string> Entries;

// Collects every entry reached by first/next into a map, which loses the iteration order. The
// order is checked separately in the get test.
Entries all(IniSection& ini) {
    Entries out;
    std::string k, v;
    for (bool more = ini.first(k, v); more; more = ini.next(k, v)) out[k] = v;
    return out;
}

struct Case {
    const char* what;
    std::string text;
    std::string section;
    Entries expected;
};

}  // namespace

TEST(IniSection, ReadsTheRequestedSection) {
    // The long-line cases split at index 1024. long1030 keeps 1024 'k' as the key, drops the
    // 1025th character and keeps "vwxyz" as the value. A 1024-character line without '=' yields no
    // entry, and an '=' that sits exactly at index 1024 is the dropped character.
    const std::string long1030 = std::string(1025, 'k') + "vwxyz";
    const std::string long1024 = std::string(1024, 'k');
    const std::string eqAt1023 = std::string(1023, 'k') + "=v";
    const std::string eqAt1024 = std::string(1024, 'k') + "=v";
    const Case cases[] = {
        {"archive list", "[list]\n0=x.pak\n1=y.pak\n", "list", {{"0", "x.pak"}, {"1", "y.pak"}}},
        {"blanks kept", "[s]\na = b\n", "s", {{"a ", " b"}}},
        {"separators", "[s]\n=nothing\n==x\na=b=c\nd=\n", "s", {{"=", "x"}, {"a", "b=c"}, {"d", ""}}},
        {"comments", "[s]\n;c=1\na=1\n ;b=2\n", "s", {{"a", "1"}, {" ;b", "2"}}},
        {"later key wins", "[s]\na=1\na=2\n", "s", {{"a", "2"}}},
        {"lines before the section", "a=0\n[t]\nb=0\n[s]\nc=1\n[u]\nd=2\n", "s", {{"c", "1"}}},
        {"header without ]", "[my sect\na=1\n", "my sect", {{"a", "1"}}},
        {"text after ]", "[s]junk\na=1\n", "s", {{"a", "1"}}},
        {"[ alone", "[\na=1\n", "", {{"a", "1"}}},
        {"[] names the empty section", "[]\na=1\n", "", {{"a", "1"}}},
        {"names are exact", "[S]\na=1\n[ s]\nb=1\n", "s", {}},
        {"second header never read", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", {{"a", "1"}}},
        {"missing section", "[t]\na=1\n", "s", {}},
        {"CR LF lines", "[s]\r\na=1\r\nb=2\r\n", "s", {{"a", "1"}, {"b", "2"}}},
        {"last line without LF", "[s]\na=1", "s", {{"a", "1"}}},
        {"empty lines ignored", "[s]\n\na=1\n\n", "s", {{"a", "1"}}},
        {"1030 chars without =", "[s]\n" + long1030 + "\n", "s", {{std::string(1024, 'k'), "vwxyz"}}},
        {"1024 chars without = ignored", "[s]\n" + long1024 + "\n", "s", {}},
        {"= at 1023", "[s]\n" + eqAt1023 + "\n", "s", {{std::string(1023, 'k'), "v"}}},
        {"= at 1024 is the forced split", "[s]\n" + eqAt1024 + "\n", "s", {{std::string(1024, 'k'), "v"}}},
    };
    for (const Case& c : cases) {
        // A fresh temporary directory per case keeps one case's x.ini from being read by the next.
        TempDir dir;
        writeFile("x.ini", c.text);
        IniSection ini;
        EXPECT_TRUE(ini.load("x.ini", c.section)) << c.what;
        EXPECT_EQ(all(ini), c.expected) << c.what;
    }
}

TEST(IniSection, LongLineSplitDropsTheCharacterAt1024) {
    TempDir dir;
    // The character at index 1024 is 'X', not '=', yet it is still the one discarded. The real '='
    // therefore ends up at the start of the value, giving "=rest".
    std::string line = std::string(1024, 'k') + "X=rest";
    writeFile("x.ini", "[s]\n" + line + "\n");
    IniSection ini;
    ASSERT_TRUE(ini.load("x.ini", "s"));
    EXPECT_EQ(all(ini), (Entries{{std::string(1024, 'k'), "=rest"}}));
}

TEST(IniSection, MissingFileKeepsEntries) {
    TempDir dir;
    writeFile("x.ini", "[s]\na=1\n");
    // A directory named like an ini file has to fail to load just as a missing file does.
    mkdir("folder.ini", 0755);
    IniSection ini;
    ASSERT_TRUE(ini.load("x.ini", "s"));
    EXPECT_FALSE(ini.load("missing.ini", "s"));
    EXPECT_FALSE(ini.load("folder.ini", "s"));
    // Both failed loads return false and leave the entries from the earlier successful load in
    // place.
    EXPECT_EQ(ini.get("a"), "1");
    // A successful load replaces the contents.
    writeFile("y.ini", "[s]\nb=2\n");
    ASSERT_TRUE(ini.load("y.ini", "s"));
    EXPECT_EQ(all(ini), (Entries{{"b", "2"}}));
}

TEST(IniSection, GetAddsMissingKeysAndIterationVisitsThem) {
    TempDir dir;
    writeFile("x.ini", "[s]\nb=2\n");
    IniSection ini;
    ASSERT_TRUE(ini.load("x.ini", "s"));
    std::string value = "old";
    // Asking for a missing key adds it with an empty value and overwrites the caller's string with
    // "".
    ini.get("c", value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(ini.get("a"), "");
    std::string k, v;
    // The keys were added in the order b, c, a, but iteration visits a, b, c. Once it has passed
    // the end, next keeps returning false.
    ASSERT_TRUE(ini.first(k, v));
    EXPECT_EQ(k, "a");
    ASSERT_TRUE(ini.next(k, v));
    EXPECT_EQ(k + "=" + v, "b=2");
    ASSERT_TRUE(ini.next(k, v));
    EXPECT_EQ(k, "c");
    EXPECT_FALSE(ini.next(k, v));
    EXPECT_FALSE(ini.next(k, v));

    // After clear, first and next both report that there is nothing to visit.
    ini.clear();
    EXPECT_FALSE(ini.first(k, v));
    EXPECT_FALSE(ini.next(k, v));
}
