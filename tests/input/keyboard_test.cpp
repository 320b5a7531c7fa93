// Real key events from xdotool into this test's own SDL window, on a display of its own.
#include "core/Controller.h"
#include "core/ControllerManager.h"

#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "TestSupport.h"
#include "core/Database.h"

using namespace testsupport;

namespace {

// Each held button as a (controller, button) pair, so a comparison fails on any extra or missing
// press, whatever the order.
typedef std::set<std::pair<int, int>> Held;  // (controller, button)

struct KeyboardTest : ::testing::Test {
    PrivateDisplay display;
    TempDir dir;

    void SetUp() override {
        // DISPLAY must point at the private display before SDL_Init, or the window opens on
        // another display.
        setenv("DISPLAY", display.name().c_str(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The caption is what the xdotool search below matches, anchored at both ends.
        SDL_WM_SetCaption("Vesmora keys", nullptr);
        ASSERT_NE(SDL_SetVideoMode(64, 64, 0, 0), nullptr) << SDL_GetError();
        ControllerManager::init("config.nvo");
        std::string wid = shell("timeout 10 xdotool search --sync --onlyvisible --name '^Vesmora keys$'");
        ASSERT_FALSE(wid.empty());
        // The search can print several window ids, one per line; only the first is used.
        wid = wid.substr(0, wid.find('\n'));
        int code = -1;
        // Key events from xdotool go to the focused window, so focus is required before any key is
        // sent.
        shell("timeout 10 xdotool windowfocus --sync " + wid, &code);
        ASSERT_EQ(code, 0);
    }
    void TearDown() override {
        ControllerManager::clear();
        Database::clearAll();
        SDL_Quit();
    }

    static void xdotool(const std::string& args) {
        int code = -1;
        shell("timeout 10 xdotool " + args, &code);
        ASSERT_EQ(code, 0) << args;
    }

    static Held held() {
        Held out;
        // Only controllers 0 and 1 are scanned, the two the default keys map to.
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < BUTTON_COUNT; ++b)
                if (ControllerManager::get(c)->isPressed(b)) out.insert({c, b});
        return out;
    }

    // Pumps SDL's events (as the main loop does every frame) until the state matches.
    static bool pumpUntil(const Held& want) {
        // SDL_PumpEvents updates SDL's key state; without it the controllers would never see a
        // press.
        return waitUntil([&] {
            SDL_PumpEvents();
            return held() == want;
        }, std::chrono::milliseconds(3000 * SLOWDOWN));
    }
};

}  // namespace

TEST_F(KeyboardTest, EachDefaultKeyHoldsExactlyItsButton) {
    struct Case {
        const char* key;
        int controller;
        int button;
    };
    const Case cases[] = {
        {"Up", 0, BUTTON_UP},     {"Down", 0, BUTTON_DOWN}, {"Left", 0, BUTTON_LEFT},
        {"Right", 0, BUTTON_RIGHT}, {"Shift_R", 0, BUTTON_A}, {"Control_R", 0, BUTTON_B},
        {"w", 1, BUTTON_UP},      {"s", 1, BUTTON_DOWN},    {"a", 1, BUTTON_LEFT},
        {"d", 1, BUTTON_RIGHT},   {"f", 1, BUTTON_A},       {"g", 1, BUTTON_B},
    };
    // Starting from no held buttons keeps an earlier press from leaking into the first case.
    ASSERT_TRUE(pumpUntil({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        xdotool(std::string("keydown ") + c.key);
        // Exactly one pair must be held, so a key that also pressed another button fails.
        EXPECT_TRUE(pumpUntil({{c.controller, c.button}}));
        EXPECT_TRUE(ControllerManager::isPressed(c.button));
        EXPECT_TRUE(ControllerManager::anyPressed());
        xdotool(std::string("keyup ") + c.key);
        EXPECT_TRUE(pumpUntil({}));
        EXPECT_FALSE(ControllerManager::anyPressed());
    }
}

TEST_F(KeyboardTest, TwoPlayersHoldTheirKeysTogether) {
    // Both keys go down in one xdotool call, so they are held together.
    xdotool("keydown Left keydown d");
    EXPECT_TRUE(pumpUntil({{0, BUTTON_LEFT}, {1, BUTTON_RIGHT}}));
    xdotool("keyup Left");
    EXPECT_TRUE(pumpUntil({{1, BUTTON_RIGHT}}));
    // This passes for Left on controller 0 while controller 1 still holds Right.
    EXPECT_FALSE(ControllerManager::isPressed(BUTTON_LEFT));
    xdotool("keyup d");
    EXPECT_TRUE(pumpUntil({}));
}
