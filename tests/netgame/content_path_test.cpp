// The names a peer may make the other side load or play.
#include <gtest/gtest.h>

#include <string>

#include "network/ContentPath.h"

namespace {

// One name and the answer expected from each of the three checks for it.
struct Case {
    std::string name;
    bool fighter, arena, sound;
};

}  // namespace

TEST(ContentPath, OnlyNamesInsideTheGamesFoldersPass) {
    // "character/" has 10 characters and "/init.lua" has 9, so the name built from this is
    // MAX_LENGTH + 1 characters long, one over the limit.
    const std::string longName(ContentPath::MAX_LENGTH - 19 + 1, 'a');
    // Fighter and arena scripts pass only in their own folder; the other rows reject empty, dot or
    // space segments, backslashes, a leading or trailing slash, control bytes, an inner NUL,
    // non-ASCII bytes and the over-long name.
    const Case cases[] = {
        {"character/default/init.lua", true, false, true},
        {"character/Big_one-2/init.lua", true, false, true},
        {"arena/osmiornica/init.lua", false, true, true},
        {"sound/say_ha.ogg", false, false, true},
        {"sound.ogg", false, false, true},
        {"character//init.lua", false, false, false},
        {"character/init.lua", false, false, true},
        {"character/a/b/init.lua", false, false, true},
        {"character/../init.lua", false, false, false},
        {"character/./init.lua", false, false, false},
        {"character/a.b/init.lua", false, false, true},
        {"character/a b/init.lua", false, false, false},
        {"character\\default\\init.lua", false, false, false},
        {"/character/default/init.lua", false, false, false},
        {"character/default/init.lua/", false, false, false},
        {"character/default/init.luac", false, false, true},
        {"Character/default/init.lua", false, false, true},
        {"../sound/hit.ogg", false, false, false},
        {"sound/../../hit.ogg", false, false, false},
        {"sound//hit.ogg", false, false, false},
        {"sound/hit.ogg\n", false, false, false},
        {std::string("sound/hit.ogg\0x", 15), false, false, false},
        {"sound/h\xc3\xa9.ogg", false, false, false},
        {"", false, false, false},
        {"character/" + longName + "/init.lua", false, false, false},
    };
    for (const Case& c : cases) {
        // Traces the printable form, so a failing case with a newline or NUL still shows up
        // readably.
        SCOPED_TRACE(ContentPath::printable(c.name));
        EXPECT_EQ(c.fighter, ContentPath::isFighterScript(c.name));
        EXPECT_EQ(c.arena, ContentPath::isArenaScript(c.name));
        EXPECT_EQ(c.sound, ContentPath::isSoundName(c.name));
    }
    // Dropping one character gives exactly MAX_LENGTH, which passes, so the limit is inclusive.
    EXPECT_TRUE(ContentPath::isFighterScript("character/" + longName.substr(1) + "/init.lua"));
}

TEST(ContentPath, PrintableLeavesOutControlCharacters) {
    // Newline, carriage return, DEL and 0x01 are dropped; spaces, brackets and colons stay.
    EXPECT_EQ("ab[12:00] OK  : x", ContentPath::printable("a\nb\r[12:00] OK  : x\x7f\x01"));
    // Multibyte UTF-8 comes through unchanged, unlike in the name checks.
    EXPECT_EQ("za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", ContentPath::printable("za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87"));
}
