// The menu driven by real key presses (xdotool) into the game's window on a display of this
// test's own: the default keyboard controllers' buttons, Return and Escape, the repeat
// timer, and the closed and cancelled flags. Frames are stepped with fixed times while
// the keys are held, and the menu is drawn as the screens draw it.
#include <gtest/gtest.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Screen.h"
#include "TestSupport.h"
#include "core/Controller.h"
#include "core/ControllerManager.h"
#include "core/Database.h"
#include "core/Resource.h"
#include "graphics/Menu.h"
#include "graphics/Render.h"
#include "graphics/Text.h"

using namespace testsupport;

namespace {

// Item ids given to each MenuItem and looked up again through findItem and currentItem()->id; QUIT
// is the root's last item, at index 2.
enum { PLAY = 1, OPTIONS, VOLUME, BACK_ID, QUIT };

// Members are built in this order and torn down in reverse: the private display first, then the
// temporary directory, which stays the working directory for SetUp's relative paths (vesmora.res,
// data.ini, config.nvo) until the menu and text are gone.
struct MenuKeysTest : ::testing::Test {
    PrivateDisplay display;
    TempDir dir;
    Menu menu;
    UI::Text text;

    void SetUp() override {
        // Set before Render::init, so SDL opens its window on this test's own display rather than
        // on the one the test was started with.
        setenv("DISPLAY", display.name().c_str(), 1);
        // the game's font from the packed archive of the game folder
        ASSERT_EQ(0, symlink((gameDir() + "/vesmora.res").c_str(), "vesmora.res"));
        // The archive list names only the linked archive, so the font loaded below is read through
        // Resource from the packed game data.
        writeFile("data.ini", "[list]\n0=vesmora.res\n");
        ASSERT_TRUE(Resource::open("data.ini"));
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        // config.nvo is looked up in the fresh temporary directory; the tests below expect the
        // default key bindings that EveryDefaultKeyActsAsItsButton lists.
        ControllerManager::init("config.nvo");
        // --sync waits for a visible window whose title is exactly the caption set above, and
        // timeout bounds that wait; several ids come one per line, so only the first is kept.
        std::string wid = shell("timeout 10 xdotool search --sync --onlyvisible --name '^Vesmora$'");
        ASSERT_FALSE(wid.empty());
        wid = wid.substr(0, wid.find('\n'));
        int code = -1;
        // xdotool keydown goes to the focused window, so every hold below depends on this focus;
        // --sync returns only once focus has moved.
        shell("timeout 10 xdotool windowfocus --sync " + wid, &code);
        ASSERT_EQ(code, 0);

        // Play / Options (Volume 0..10 by 2, Back) / Quit
        menu.clear();
        // frame() and cursor() read menu.currentList(); the tests see path grow to 2 when Options
        // opens and fall back to 1 on Escape.
        menu.path.push_back(&menu.root);
        menu.root.add(new MenuItem(PLAY, MenuItem::ACTION, "Play"));
        MenuItem* options = new MenuItem(OPTIONS, MenuItem::SUBMENU, "Options");
        options->setSubmenu(new MenuList());
        menu.root.add(options);
        menu.root.add(new MenuItem(QUIT, MenuItem::ACTION, "Quit"));
        MenuItem* volume = new MenuItem(VOLUME, MenuItem::SLIDER, "Volume");
        // Range 0 to 10 in steps of 2, moved from the current value: from 5 a Right gives 7, then
        // 9, then it stops at the top, 10.
        volume->setSlider(0, 10, 2);
        // Overrides the menu's repeat delay for this item only; after a step the menu's
        // repeatTimer takes this value, as the Return test checks.
        volume->repeatDelay = 0.375f;
        options->submenu->add(volume);
        options->submenu->add(new MenuItem(BACK_ID, MenuItem::BACK, "Back"));
        text.init("font/font_02.xml", "", 800, 600, -1, -1, -1);
        text.flags = (text.flags & ~0x7f) | UI::Text::CENTRE | UI::Text::MIDDLE;
        // Forces the first frame() to build the text even when the menu reports no change.
        text.dirty = true;
    }
    void TearDown() override {
        // Reverse of SetUp: the text's font is released before the renderer, and the archive it
        // came from is closed last.
        text.release();
        ControllerManager::clear();
        Database::clearAll();
        Render::clear();
        Resource::clear();
    }

    // ASSERT_EQ in a helper returns only from the helper: the failure is recorded, but the calling
    // test goes on.
    static void xdotool(const std::string& args) {
        int code = -1;
        shell("timeout 10 xdotool " + args, &code);
        ASSERT_EQ(code, 0) << args;
    }
    static bool keyDown(int sdlKey) {
        int n = 0;
        // SDL's key array has n entries and changes only when events are pumped, so callers pump
        // first and the index is checked against n.
        Uint8* keys = SDL_GetKeyState(&n);
        return sdlKey < n && keys[sdlKey];
    }
    // Holds the keys and waits until SDL reports every one of them held.
    static void hold(const std::string& xkeys, std::initializer_list<int> sdlKeys) {
        // The keys reach the X server at once, but a frame must not run before SDL has seen them,
        // or the menu would read nothing held; hence the wait on SDL's own key state.
        xdotool("keydown " + xkeys);
        ASSERT_TRUE(waitUntil([&] {
            SDL_PumpEvents();
            for (int k : sdlKeys)
                if (!keyDown(k)) return false;
            return true;
        })) << xkeys;
    }
    static void release(const std::string& xkeys) {
        xdotool("keyup " + xkeys);
        ASSERT_TRUE(waitUntil([] {
            SDL_PumpEvents();
            // Waits until no controller button and neither Return nor Escape is down, so the next
            // hold reaches the menu as a new press rather than as one still held.
            return !ControllerManager::anyPressed() && !keyDown(SDLK_RETURN) && !keyDown(SDLK_ESCAPE);
        }));
    }

    // One frame of a menu screen: step the menu, rebuild the text when it changed.
    void frame(float dt) {
        SDL_PumpEvents();
        // A closed menu is not updated, so keys still held after it closes act on nothing.
        if (!menu.closed) menu.update(dt);
        if (menu.changed || text.dirty) {
            menu.changed = false;
            std::string s;
            MenuList* list = menu.currentList();
            // One line per item of the current list, with the cursor's item in brackets: at the
            // root with the cursor on 2 this gives Play, Options and [Quit] on three lines.
            for (size_t i = 0; i < list->items.size(); ++i) {
                MenuItem* item = list->items[i];
                std::string label = item->label;
                // Slider values are shown truncated to an int, e.g. Volume: 7.
                if (item->type == MenuItem::SLIDER) label += ": " + std::to_string(static_cast<int>(item->value));
                if (static_cast<int>(i) == list->cursor) label = "[" + label + "]";
                s += (i ? "\n" : "") + label;
            }
            text.setText(s);
        }
        // Called every frame, not only when the text changed.
        text.update();
    }
    void saveScene(const std::string& suffix = "") {
        Render::setMode(Render::MODE_SCREEN);
        Render::setColour(0, 0, 0, 255);
        Render::drawRect(0, 0, 800, 600);
        Render::setMode(Render::MODE_WORLD_TEXTURED);
        text.draw(0, 0, 0, 255);
        // The batch is flushed before the screenshot, so the drawn text is in the frame buffer it
        // reads; the picture is saved as an artifact named suite.test plus the suffix, then shown
        // with flip.
        Render::flushBatch();
        Screenshot s(800, 600);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        saveArtifact(s, std::string(info->test_suite_name()) + "." + info->name() + suffix);
        Render::flip();
    }
    int cursor() { return menu.currentList()->cursor; }
};

}  // namespace

TEST_F(MenuKeysTest, HeldDirectionRepeatsEveryQuarterSecondAndAReleaseActsAtOnce) {
    // A frame with nothing held comes first, so the Down that follows is a fresh press.
    frame(0.1f);
    hold("Down", {SDLK_DOWN});  // controller 0
    int moves[6];
    // Six frames of 0.1 s while Down stays held, each recording the cursor.
    for (int& m : moves) {
        frame(0.1f);
        m = cursor();
    }
    // at once, then when the timer has fallen 0.25, 0.15, 0.05, -0.05
    EXPECT_EQ(1, moves[0]);
    EXPECT_EQ(1, moves[1]);
    EXPECT_EQ(1, moves[2]);
    // The repeat comes on the fourth frame, a quarter second after the first; the timer then
    // starts over, so the fifth and sixth frames leave the cursor on Quit rather than wrapping.
    EXPECT_EQ(2, moves[3]);
    EXPECT_EQ(2, moves[4]);
    EXPECT_EQ(2, moves[5]);
    EXPECT_NE(std::string::npos, text.text.find("[Quit]"));
    release("Down");
    frame(0.01f);
    // Once the key is released the repeat timer is back at 0, so the next press acts in its first
    // frame.
    EXPECT_EQ(0, menu.repeatTimer);
    hold("s", {SDLK_s});  // controller 1, from the last item round to the first
    frame(0.01f);
    EXPECT_EQ(0, cursor());
    release("s");
    frame(0.01f);
    hold("w", {SDLK_w});
    frame(0.01f);
    // w is controller 1's up: from Play it wraps round to Quit.
    EXPECT_EQ(2, cursor());
    release("w");
    frame(0.01f);
    EXPECT_FALSE(menu.closed);
    saveScene();
}

TEST_F(MenuKeysTest, ReturnOpensASubmenuSlidersMoveAndEscapeGoesBackThenCancels) {
    frame(0.1f);
    // Down and a release move the cursor to Options, index 1.
    hold("Down", {SDLK_DOWN});
    frame(0.1f);
    release("Down");
    frame(0.1f);
    // Return acts as button A: on a submenu item it opens the list, pushing it on path with the
    // cursor on Volume.
    hold("Return", {SDLK_RETURN});
    frame(0.1f);
    ASSERT_EQ(2u, menu.path.size());
    EXPECT_EQ(0, cursor());
    frame(0.5f);  // still held: the second act waits a whole second
    EXPECT_EQ(2u, menu.path.size());
    release("Return");
    frame(0.1f);

    // findItem finds Volume inside the Options submenu as well.
    MenuItem* volume = menu.findItem(VOLUME);
    hold("Right", {SDLK_RIGHT});
    frame(0.125f);
    EXPECT_FLOAT_EQ(7, volume->value);
    EXPECT_FLOAT_EQ(0.375f, menu.repeatTimer);  // the item's own delay
    frame(0.125f);
    frame(0.125f);
    EXPECT_FLOAT_EQ(7, volume->value);
    frame(0.125f);  // the timer reaches 0: no longer above it, so the step repeats
    EXPECT_FLOAT_EQ(9, volume->value);
    // Six more frames of 0.125 s: the next repeat would pass 10 and is held there.
    for (int i = 0; i < 6; ++i) frame(0.125f);
    EXPECT_FLOAT_EQ(10, volume->value);  // held at the top
    release("Right");
    frame(0.1f);
    hold("a", {SDLK_a});  // controller 1's left
    frame(0.1f);
    // One press of a: 10 less the step of 2.
    EXPECT_FLOAT_EQ(8, volume->value);
    release("a");
    frame(0.1f);
    saveScene(".options");

    hold("Escape", {SDLK_ESCAPE});
    frame(0.1f);
    // Escape, as button B, only goes back one level from a submenu, leaving the menu open.
    EXPECT_EQ(1u, menu.path.size());
    EXPECT_EQ(1, cursor());  // back on Options
    EXPECT_FALSE(menu.closed);
    release("Escape");
    frame(0.1f);
    hold("Escape", {SDLK_ESCAPE});
    frame(0.1f);
    // At the root the same key closes the menu as cancelled.
    EXPECT_TRUE(menu.closed);
    EXPECT_TRUE(menu.cancelled);
    release("Escape");
    saveScene();
}

TEST_F(MenuKeysTest, ButtonAChoosesAnActionAndButtonBCancelsAtTheRoot) {
    frame(0.1f);
    // Up from Play wraps to Quit.
    hold("Up", {SDLK_UP});
    frame(0.1f);
    release("Up");
    frame(0.1f);
    hold("Shift_R", {SDLK_RSHIFT});  // controller 0's a
    frame(0.1f);
    // Button A on an action closes the menu without cancelling, and currentItem() still names the
    // chosen item.
    EXPECT_TRUE(menu.closed);
    EXPECT_FALSE(menu.cancelled);
    EXPECT_EQ(QUIT, menu.currentItem()->id);
    release("Shift_R");
    saveScene(".chosen");

    // open() makes the menu take keys again; the B that follows at the root cancels it.
    menu.open();
    frame(0.1f);
    hold("g", {SDLK_g});  // controller 1's b
    frame(0.1f);
    EXPECT_TRUE(menu.closed);
    EXPECT_TRUE(menu.cancelled);
    release("g");
}

TEST_F(MenuKeysTest, AKeyHeldFromTheScreenBeforeIsIgnoredUntilReleased) {
    // Down goes down before any frame, as a key still held from the screen before would.
    hold("Down", {SDLK_DOWN});
    // A timer of 10 outlasts the 20 frames of 0.1 s (2 s), so no repeat can fire either; the
    // cursor stays on Play because the first update already found Down held.
    menu.repeatTimer = 10.0f;
    for (int i = 0; i < 20; ++i) frame(0.1f);
    EXPECT_EQ(0, cursor());
    EXPECT_FALSE(menu.changed);
    release("Down");
    frame(0.1f);
    // Pressed anew after a release, the key acts at once.
    hold("Down", {SDLK_DOWN});
    frame(0.1f);
    EXPECT_EQ(1, cursor());
    release("Down");
    saveScene();
}

TEST_F(MenuKeysTest, UpAndReturnTogetherOnlyMoveTheCursor) {
    frame(0.1f);
    hold("Up Return", {SDLK_UP, SDLK_RETURN});
    frame(0.1f);
    // Up wraps the cursor to Quit, and Return held in the same frame neither chooses Quit nor
    // closes the menu.
    EXPECT_EQ(2, cursor());
    EXPECT_FALSE(menu.closed);
    release("Up Return");
    saveScene();
}

TEST_F(MenuKeysTest, EveryDefaultKeyActsAsItsButton) {
    struct Case {
        const char* key;
        int sdlKey;
        int button;
    } cases[] = {
        {"Up", SDLK_UP, BUTTON_UP},        {"Down", SDLK_DOWN, BUTTON_DOWN},
        {"Left", SDLK_LEFT, BUTTON_LEFT},  {"Right", SDLK_RIGHT, BUTTON_RIGHT},
        {"Shift_R", SDLK_RSHIFT, BUTTON_A}, {"Control_R", SDLK_RCTRL, BUTTON_B},
        {"w", SDLK_w, BUTTON_UP},          {"s", SDLK_s, BUTTON_DOWN},
        {"a", SDLK_a, BUTTON_LEFT},        {"d", SDLK_d, BUTTON_RIGHT},
        {"f", SDLK_f, BUTTON_A},           {"g", SDLK_g, BUTTON_B},
        {"Return", SDLK_RETURN, BUTTON_A}, {"Escape", SDLK_ESCAPE, BUTTON_B},
    };
    MenuItem* volume = menu.findItem(VOLUME);
    MenuList* options = menu.findItem(OPTIONS)->submenu;
    // Each key is held across a single frame of 0.1 s, too short for a repeat, so each case
    // expects exactly one step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // a fresh start: Play under the cursor at the root, Volume in the middle
        menu.open();
        menu.cancelled = false;
        menu.path.assign(1, &menu.root);
        menu.root.cursor = 0;
        volume->value = 5;
        // Left and Right are tried on Volume, so the Options list is opened by pushing it on path
        // directly, with its cursor on Volume.
        if (c.button == BUTTON_LEFT || c.button == BUTTON_RIGHT) menu.path.push_back(options);
        frame(0.1f);
        hold(c.key, {c.sdlKey});
        frame(0.1f);
        release(c.key);
        frame(0.1f);
        switch (c.button) {
        // Up wraps from Play to Quit, Down goes to Options, Left and Right step Volume by 2 from
        // 5, A chooses Play and closes, and B at the root cancels.
        case BUTTON_UP: EXPECT_EQ(2, cursor()); break;
        case BUTTON_DOWN: EXPECT_EQ(1, cursor()); break;
        case BUTTON_LEFT: EXPECT_FLOAT_EQ(3, volume->value); break;
        case BUTTON_RIGHT: EXPECT_FLOAT_EQ(7, volume->value); break;
        case BUTTON_A:
            EXPECT_TRUE(menu.closed);
            EXPECT_FALSE(menu.cancelled);
            break;
        case BUTTON_B: EXPECT_TRUE(menu.cancelled); break;
        }
    }
}
