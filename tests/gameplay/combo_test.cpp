// Combos: the history of a fighter's events, matching, and how a match runs its combo
// function until the function ends it.
#include <gtest/gtest.h>

#include "GameplayFixture.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

struct ComboTest : GameplayTest {
    ComboManager m;

    void event(int32_t code) {
        Event e;
        e.type = EVENT_CHARACTER;
        e.code = code;
        e.start = static_cast<int32_t>(fakeNow());
        m.onEvent(&e);
        fakeNow() += 16;
    }
    std::vector<int32_t> history() {
        std::vector<int32_t> out;
        for (const Event& e : m.history()) out.push_back(e.code);
        return out;
    }
    // Writes a fighter script: the test fighter with the given functions, whose init also
    // calls addCombo(<binding>).
    void writeComboFighter(const std::string& file, const std::string& functions, const std::string& binding) {
        writeFile(file, std::string(FIGHTER) + functions + "local base = init\n" +
                            "function init() base(); addCombo(" + binding + ") end\n");
    }
    const Combo* add(std::vector<int32_t> codes) {
        m.addCombo(static_cast<int32_t>(m.combos.size()) + 10, codes);
        return &m.combos.back();
    }
};

}  // namespace

TEST_F(ComboTest, AHeldCodeIsOneEntryAndAPauseEndsTheSequence) {
    for (int i = 0; i < 20; ++i) event(3);  // holding left
    EXPECT_EQ(std::vector<int32_t>({3}), history());
    EXPECT_EQ(static_cast<int32_t>(fakeNow() - 16), m.history().back().end);
    event(0);  // released
    EXPECT_EQ(std::vector<int32_t>({3, 0}), history());
    EXPECT_EQ(0, m.history().back().end);  // a pause is not stamped
    event(5);  // right: a new sequence
    EXPECT_EQ(std::vector<int32_t>({5}), history());
}

TEST_F(ComboTest, AnEntryIsKeptWithinTheGapAfterTheNewestEntryEnded) {
    // the newest entry's end is what the 400 ms are counted from
    event(3);
    Event e;
    e.type = EVENT_CHARACTER;
    e.code = 0;
    m.onEvent(&e);  // stamps the end of the 3 with the clock
    m.history().back().end = static_cast<int32_t>(fakeNow());  // a pause that ended now
    fakeNow() += 400;
    event(5);
    EXPECT_EQ(std::vector<int32_t>({3, 0, 5}), history());
    m.history().back().end = 0;
    m.history().back().code = 0;
    fakeNow() += 401;
    event(9);
    EXPECT_EQ(std::vector<int32_t>({9}), history());
}

TEST_F(ComboTest, MatchingFollowsTheSequenceRules) {
    struct Case {
        std::vector<int32_t> history;
        std::vector<int32_t> combo;
        bool matches;
    } cases[] = {
        {{32, 5, 64}, {32, 1, 64}, true},        // "charge", "move", "say"
        {{32, 5, 64}, {32, 64}, false},          // the movement comes between
        {{5, 3, 64}, {2, 64}, true},             // "move-left", "say"
        {{64}, {64}, true},                      // a one-step combo at the first speech
        {{5, 21, 3}, {4, 2}, false},             // the breaking 21 is not tried as a start
        {{768}, {256}, true},                    // "hit" matches a self-hit
        {{5, 64}, {}, false},                    // no masks: never matches
    };
    for (const Case& k : cases) {
        m.clear();
        for (int32_t code : k.history) event(code);
        const Combo* combo = add(k.combo);
        m.matchCombos();
        EXPECT_EQ(k.matches ? combo : nullptr, m.matched);
        EXPECT_EQ(k.matches, m.history().empty());
    }
}

TEST_F(ComboTest, TheFirstMatchingComboWinsAndComparisonsNeedSomethingNew) {
    event(32);
    event(5);
    event(64);
    const Combo* first = add({64});
    add({32, 1, 64});
    m.matchCombos();
    EXPECT_EQ(first, m.matched);
    EXPECT_EQ(first->ref, m.takeMatch());
    EXPECT_EQ(nullptr, m.matched);

    // nothing new since the last comparison: no comparison
    m.combos.clear();
    event(64);
    m.matchCombos();
    m.combos.push_back(Combo{99, {64}});
    m.matchCombos();
    EXPECT_EQ(nullptr, m.matched);
    // adding a combo counts as something new, also for a sequence bound already, whose
    // first binding stays
    EXPECT_EQ(98, m.addCombo(98, {64}));
    EXPECT_EQ(1u, m.combos.size());
    EXPECT_EQ(99, m.combos.front().ref);
    m.matchCombos();
    ASSERT_NE(nullptr, m.matched);
    EXPECT_EQ(99, m.matched->ref);
}

TEST_F(ComboTest, AMatchRunsTheComboFunctionUntilItEndsThenTheFighterPlaysAgain) {
    writeComboFighter("combo.lua",
                      "runs = 0\n"
                      "function leap() runs = runs + 1; if runs == 3 then endCombo() end end\n",
                      "leap, {'charge', 'move', 'say'}");
    makeArena();
    Character& c = addFighter("combo.lua");
    Recorder rec;
    c.addListener(&rec);
    c.position = Vec4(400, 300, 0, 0);
    c.air = 100;
    ControllerDummy& p = pad(c);
    p.buttons[BUTTON_A] = p.buttons[BUTTON_RIGHT] = true;
    frame();  // charge and walk
    p.buttons[BUTTON_A] = false;
    frame();  // release: the combo matches instead of the speech
    EXPECT_TRUE(c.inCombo());
    EXPECT_EQ(nullptr, c.comboManager.matched);  // the match is taken, not held
    EXPECT_NE(0, c.comboRef);
    EXPECT_EQ(0, c.charge);
    EXPECT_FALSE(c.flags & (Character::CHARGING | Character::SPEAKING));
    EXPECT_EQ(0, global(c.lua, "says"));
    const double updates = global(c.lua, "updates");

    // the combo function runs instead of "update"; the buttons do nothing meanwhile
    p.buttons[BUTTON_A] = true;
    const float x = c.position.x;
    frame();
    EXPECT_EQ(1, global(c.lua, "runs"));
    EXPECT_EQ(x, c.position.x);
    EXPECT_FALSE(c.flags & Character::CHARGING);
    // its events carry the running combo's reference
    c.hit(1, nullptr);
    EXPECT_EQ(c.comboRef, rec.events.back().payload[2].i);
    EXPECT_EQ(1, global(c.lua, "hits"));
    frames(2);
    EXPECT_EQ(3, global(c.lua, "runs"));
    EXPECT_FALSE(c.inCombo());
    EXPECT_EQ(0, c.comboRef);
    EXPECT_EQ(updates, global(c.lua, "updates"));

    // playable again: walks, charges and speaks
    frame();
    EXPECT_GT(c.position.x, x);
    p.buttons[BUTTON_RIGHT] = false;
    frame();
    EXPECT_TRUE(c.flags & Character::CHARGING);
    p.buttons[BUTTON_A] = false;
    frame();
    EXPECT_TRUE(c.flags & Character::SPEAKING);
    EXPECT_EQ(1, global(c.lua, "says"));
}

TEST_F(ComboTest, AHitThatStartsACombo) {
    writeComboFighter("hit.lua",
                      "runs = 0\n"
                      "function ouch() runs = runs + 1 end\n",
                      "ouch, {'hit'}");
    makeArena();
    Character& c = addFighter("hit.lua");
    c.hit(10, nullptr);
    EXPECT_TRUE(c.inCombo());
    EXPECT_EQ(0, global(c.lua, "hits"));  // the combo answers the hit instead of "onHit"
    const int32_t ref = c.comboRef;
    // a match while a combo runs does not replace it
    c.hit(10, nullptr);
    EXPECT_EQ(ref, c.comboRef);
    EXPECT_EQ(1, global(c.lua, "hits"));
    frame();
    EXPECT_EQ(1, global(c.lua, "runs"));
    // the death test still runs: a lethal hit ends the combo and the fighter
    c.hit(1000, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(Character::DEAD), c.flags);
    EXPECT_EQ(0, c.comboRef);
    frame();
    EXPECT_EQ(1, global(c.lua, "runs"));

    // also when the lethal hit itself starts the combo
    c.respawn();
    c.hit(1000, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(Character::DEAD), c.flags);
    EXPECT_FALSE(c.inCombo());
    // a respawn ends a running combo
    c.respawn();
    c.hit(1, nullptr);
    ASSERT_TRUE(c.inCombo());
    c.respawn();
    EXPECT_FALSE(c.inCombo());
}

TEST_F(ComboTest, TheGapIsMeasuredOnTheUnsignedClockPastHalfItsRangeAndAcrossItsWrap) {
    // a newest entry that ended at `end` (0: a pause, never stamped), then an event at `now`
    struct Case {
        uint32_t end;
        uint32_t now;
        bool kept;
    } cases[] = {
        {0x7FFFFE70u, 0x80000000u, true},   // 400 ms, crossing 2^31
        {0x7FFFFE70u, 0x80000001u, false},  // 401 ms
        {0x80000000u, 0x80000190u, true},
        {0x80000000u, 0x80000191u, false},
        {0, 0x800003E8u, false},            // a pause ends the sequence past 2^31
        {0, 0xFFFFFFF0u, false},            // and just before the wrap
        {0xFFFFFF00u, 0x00000090u, true},   // 400 ms across the wrap
        {0xFFFFFF00u, 0x00000091u, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.now);
        m.clear();
        Event pause;
        pause.type = EVENT_CHARACTER;
        pause.end = static_cast<int32_t>(k.end);
        m.history().push_back(pause);
        fakeNow() = k.now;
        event(5);
        EXPECT_EQ(k.kept ? std::vector<int32_t>({0, 5}) : std::vector<int32_t>({5}), history());
    }
}

TEST_F(ComboTest, AComboThatStartsDuringADefenceOrAChargeReleasesIt) {
    writeComboFighter("guard.lua",
                      "function guard() if stop then endCombo() end end\n",
                      "guard, {'hit'}");
    makeArena();
    const struct Case {
        const char* what;
        Button button;
        std::vector<int32_t> events;  // from the hit that starts the combo on
    } cases[] = {{"defending", BUTTON_B, {256, 0}},  // the defence stops, as at a release
                 {"charging", BUTTON_A, {256}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Character& c = addFighter("guard.lua");
        c.position = Vec4(400, 300, 0, 0);
        c.air = 100;
        ControllerDummy& p = pad(c);
        p.buttons[k.button] = true;
        frames(2);
        ASSERT_TRUE(c.flags & (Character::DEFENDING | Character::CHARGING));
        Recorder rec;
        c.addListener(&rec);
        c.hit(1, nullptr);  // the hit starts the combo
        ASSERT_TRUE(c.inCombo());
        EXPECT_EQ(k.events, rec.codes());
        c.listeners.pop_back();
        p.buttons[k.button] = false;
        const float air = c.air;
        frames(12);
        EXPECT_TRUE(c.inCombo());
        EXPECT_EQ(0u, c.flags & (Character::DEFENDING | Character::CHARGING));
        EXPECT_EQ(0, c.charge);
        EXPECT_EQ(air, c.air);  // neither drained by a defence nor regained during the combo
        const float hp = c.hp;
        c.hit(8, nullptr);
        EXPECT_FLOAT_EQ(hp - 8, c.hp);
        // the breath of the dropped charge is not spoken once the combo ends
        lua_pushboolean(c.lua.L, 1);
        lua_setglobal(c.lua.L, "stop");
        frames(2);
        EXPECT_FALSE(c.inCombo());
        EXPECT_FALSE(c.flags & Character::SPEAKING);
        EXPECT_EQ(0, global(c.lua, "says"));
    }
}

TEST_F(ComboTest, AComboFunctionThatFailsEndsItsComboOnce) {
    writeComboFighter("broken.lua",
                      "function broken() error('out of breath') end\n",
                      "broken, {'hit'}");
    makeArena();
    Character& c = addFighter("broken.lua");
    c.position = Vec4(400, 300, 0, 0);
    c.hit(1, nullptr);
    ASSERT_TRUE(c.inCombo());
    const double updates = global(c.lua, "updates");
    pad(c).buttons[BUTTON_RIGHT] = true;
    std::string text;
    {
        StdoutCapture out;
        frames(10);
        text = out.text();
    }
    int failures = 0;
    for (const std::string& line : lines(text)) failures += contains(line, "FAIL") ? 1 : 0;
    EXPECT_EQ(1, failures) << text;
    EXPECT_TRUE(contains(text, "out of breath")) << text;
    EXPECT_FALSE(c.inCombo());
    EXPECT_EQ(0, c.comboRef);
    EXPECT_FALSE(c.flags & Character::COMBO);
    // playable again: its "update" runs and it walks
    EXPECT_EQ(updates + 9, global(c.lua, "updates"));
    EXPECT_GT(c.position.x, 400);
}
