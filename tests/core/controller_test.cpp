/*
 * Tests how ControllerManager starts from a settings Database. With no usable count it makes two
 * default keyboards and stores them in the shared database. Otherwise it reads a type per slot
 * from "ctrl.N" and the keys from "ctrl.N.keyboard.*". The fixture clears the controllers and
 * every database after each test so no state leaks between tests. The dummy and keyboard
 * controllers are also checked on their own, and so are Engine's start and clear.
 */
#include "core/Controller.h"
#include "core/ControllerManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Database.h"
#include "core/Engine.h"
#include "core/Log.h"

using namespace testsupport;

namespace {

struct ControllerManagerTest : ::testing::Test {
    TempDir dir;
    // The cases check INFO and FAIL lines in captured output, so the level is raised for each
    // test; TearDown sets it back to 7.
    void SetUp() override { Log::setLevel(15); }
    void TearDown() override {
        ControllerManager::clear();
        Database::clearAll();
        Log::setLevel(7);
    }
};

std::vector<int> keysOf(Controller* c) {
    ControllerKeyboard* k = dynamic_cast<ControllerKeyboard*>(c);
    // A null or non-keyboard controller gives an empty vector, so a comparison with six codes also
    // catches a wrong type.
    if (!k) return {};
    return std::vector<int>(k->keys, k->keys + BUTTON_COUNT);
}

// One letter per list entry: 'k' keyboard, '-' empty slot; the list ends where get gives
// null twice in a row past the last keyboard (checked up to the cap).
std::string layout() {
    std::string out;
    // Probing two slots past the cap shows whether init made anything beyond it.
    for (int i = 0; i < ControllerManager::MAX_CONTROLLERS + 2; ++i) {
        Controller* c = ControllerManager::get(i);
        out += c ? (c->getType() == CONTROLLER_KEYBOARD ? 'k' : '?') : '-';
    }
    // Trailing empty slots are cut. With none made, find_last_not_of gives npos, npos + 1 wraps to
    // 0, and the result is "".
    return out.substr(0, out.find_last_not_of('-') + 1);
}

}  // namespace

TEST_F(ControllerManagerTest, WithoutSettingsTwoDefaultKeyboards) {
    StdoutCapture out;
    ControllerManager::init("config.nvo");
    EXPECT_EQ(keysOf(ControllerManager::get(0)),
              (std::vector<int>{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RSHIFT, SDLK_RCTRL}));
    EXPECT_EQ(keysOf(ControllerManager::get(1)), (std::vector<int>{119, 115, 97, 100, 102, 103}));
    EXPECT_EQ(ControllerManager::get(2), nullptr);
    EXPECT_EQ(ControllerManager::get(-1), nullptr);
    // The defaults take the same key prefixes that settings would be read from.
    EXPECT_TRUE(contains(out.text(), "ControllerManager.init: Prefix: \"ctrl.1.keyboard\""));

    // The defaults are in the shared database, not yet on disk.
    Database* db = Database::get("config.nvo");
    EXPECT_EQ(db->getVal("ctrl.count"), 2);
    EXPECT_EQ(db->getStr("ctrl.0"), "keyboard");
    EXPECT_EQ(db->getVal("ctrl.0.keyboard.a"), 303);
    EXPECT_EQ(db->getVal("ctrl.1.keyboard.b"), 103);
}

// count goes to "ctrl.count", and each pair in types becomes the string "ctrl.<slot>" = type.
struct LayoutCase {
    const char* name;
    const char* file;
    int count;
    std::vector<std::pair<int, const char*>> types;
    const char* layout;
    const char* logged;  // a line the start must log, or ""
};

TEST_F(ControllerManagerTest, LayoutFromSettings) {
    // In the over-16 case only slot 16 is typed, so sixteen empty slots precede one keyboard. In
    // the huge case slot 63 is made and slot 64 is not, because reading stops at 64 slots. A count
    // of 0 or below gives the two defaults only for "config.nvo"; "other.nvo" then gets nothing.
    const std::vector<LayoutCase> cases = {
        {"missing type leaves an empty slot", "config.nvo", 3, {{0, "keyboard"}, {2, "keyboard"}}, "k-k", ""},
        {"unknown type is skipped", "config.nvo", 2, {{0, "gamepad"}, {1, "keyboard"}}, "k",
         "FAIL: ControllerManager.init: Nieznany typ kontrolera: \"gamepad\" (plik \"config.nvo\")"},
        {"type word is case-sensitive", "config.nvo", 1, {{0, "Keyboard"}}, "",
         "Nieznany typ kontrolera: \"Keyboard\""},
        {"count 0 takes the defaults", "config.nvo", 0, {{0, "gamepad"}}, "kk", ""},
        {"negative count takes the defaults", "config.nvo", -4, {}, "kk", ""},
        {"more than 16 are all made", "config.nvo", 17, {{16, "keyboard"}}, "----------------k",
         "INFO: ControllerManager.init: Liczba kontrolerow >16 (17)"},
        {"a huge count stops at the cap", "config.nvo", 2000000000, {{63, "keyboard"}, {64, "keyboard"}},
         "---------------------------------------------------------------k",
         "ControllerManager.init: Wczytano tylko 64 kontrolerow z 2000000000"},
        {"other file without count gets nothing", "other.nvo", 0, {{0, "keyboard"}}, "", ""},
        {"other file with negative count gets nothing", "other.nvo", -7, {}, "", ""},
        {"other file is read", "other.nvo", 2, {{1, "keyboard"}}, "-k", ""},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Database* db = Database::get(c.file);
        db->setVal("ctrl.count", c.count);
        for (auto& t : c.types) db->setStr("ctrl." + std::to_string(t.first), t.second);
        StdoutCapture out;
        ControllerManager::init(c.file);
        EXPECT_EQ(layout(), c.layout);
        // An empty expected line skips the log check.
        if (*c.logged) {
            EXPECT_TRUE(contains(out.text(), c.logged)) << out.text();
        }
        // Reset inside the loop so each case starts with no controllers and no databases.
        ControllerManager::clear();
        Database::clearAll();
    }
}

TEST_F(ControllerManagerTest, KeysComeFromThePrefixOfTheirNumber) {
    Database* db = Database::get("config.nvo");
    db->setVal("ctrl.count", 2);
    db->setStr("ctrl.0", "weird");
    db->setStr("ctrl.1", "keyboard");
    const char* suffix[] = {"up", "down", "left", "right", "a", "b"};
    for (int b = 0; b < 6; ++b) db->setVal(std::string("ctrl.1.keyboard.") + suffix[b], 10 + b);
    // This key is never used, because slot 0 has an unknown type and is skipped.
    db->setVal("ctrl.0.keyboard.up", 99);
    ASSERT_TRUE(db->save("config.nvo"));
    // The databases are dropped so that init reads the saved file from disk.
    Database::clearAll();
    ControllerManager::init("config.nvo");  // from the file on disk
    // Controller 0 is the one described under "ctrl.1"; a missing "b" key reads 0.
    EXPECT_EQ(keysOf(ControllerManager::get(0)), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    // The unknown type makes no controller, so only one exists and it takes index 0.
    EXPECT_EQ(ControllerManager::get(1), nullptr);
}

TEST_F(ControllerManagerTest, InitAppendsAndClearEmpties) {
    ControllerManager::init("config.nvo");
    // A second init appends its two defaults to the first two instead of replacing them.
    ControllerManager::init("config.nvo");
    EXPECT_EQ(layout(), "kkkk");
    ControllerManager::clear();
    EXPECT_EQ(ControllerManager::get(0), nullptr);
    EXPECT_FALSE(ControllerManager::anyPressed());
}

TEST(ControllerDummy, HoldsWhatTheOwnerSets) {
    ControllerDummy dummy;
    EXPECT_EQ(dummy.getType(), CONTROLLER_DUMMY);
    // The indices -1 and BUTTON_COUNT are outside the buttons and read as not pressed.
    for (int b = -1; b <= BUTTON_COUNT; ++b) EXPECT_FALSE(dummy.isPressed(b)) << b;
    dummy.buttons[BUTTON_A] = true;
    dummy.update(0.5f);
    // update does not reset buttons the owner set, and the test treats BUTTON_A as button 4.
    EXPECT_TRUE(dummy.isPressed(4));
    EXPECT_FALSE(dummy.isPressed(5));
    dummy.buttons[BUTTON_A] = false;
    EXPECT_FALSE(dummy.isPressed(4));
}

TEST(ControllerKeyboard, KeyCodesOutsideTheKeyStateReadAsNotPressed) {
    ControllerKeyboard keyboard;
    EXPECT_EQ(keyboard.getType(), CONTROLLER_KEYBOARD);
    // The codes lie outside the key state, or at its very edge, yet setKeys stores them unchanged
    // and reports success.
    const int codes[BUTTON_COUNT] = {-1, keyboard.keyCount, 1 << 30, -(1 << 30), 0, SDLK_w};
    EXPECT_TRUE(keyboard.setKeys(codes));
    EXPECT_EQ(std::vector<int>(keyboard.keys, keyboard.keys + 6), std::vector<int>(codes, codes + 6));
    for (int b = -1; b <= BUTTON_COUNT; ++b) EXPECT_FALSE(keyboard.isPressed(b)) << b;
    EXPECT_FALSE(keyboard.isPressed(1 << 30));
}

TEST_F(ControllerManagerTest, EngineStartsAndClearsTheKeyboards) {
    // With no settings file in the temporary directory, Engine::init yields the two default
    // keyboards.
    Engine::init();
    EXPECT_EQ(layout(), "kk");
    Engine::update(0.0f);
    Engine::clear();
    EXPECT_EQ(ControllerManager::get(0), nullptr);
}
