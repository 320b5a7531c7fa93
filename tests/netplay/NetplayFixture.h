#pragma once
// The network menu and the host and join states on the real engine: the game's window,
// its packed content and "lang.ini" in a fresh working directory, the state stack stepped
// frame by frame with fixed frame times. Every test of this folder may listen on or connect
// to the game's port 16700 on loopback: the folder holds a CTest lock on it, and each test
// waits until no one listens there before it starts and after it ends.
#include <gtest/gtest.h>
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Screen.h"
#include "TestSupport.h"
#include "core/ControllerManager.h"
#include "core/Database.h"
#include "core/Engine.h"
#include "core/GameState.h"
#include "core/IniSection.h"
#include "core/Resource.h"
#include "core/Sound.h"
#include "graphics/Menu.h"
#include "graphics/Render.h"

namespace netplaytest {

const int PORT = 16700;

// True once nothing listens on the TCP port (as `ss -ltn` sees it).
inline bool portFree(int port) {
    std::string out =
        testsupport::shell("ss -Hltn 'sport = :" + std::to_string(port) + "' 2>/dev/null");
    return out.find(":" + std::to_string(port)) == std::string::npos;
}

inline bool waitPortFree(int port) {
    return testsupport::waitUntil([&] { return portFree(port); },
                                  std::chrono::milliseconds(30000 * testsupport::SLOWDOWN));
}

// The value of a key of a section of the game's "lang.ini".
inline std::string langText(const std::string& section, const std::string& key) {
    IniSection s;
    s.load(testsupport::gameDir() + "/lang.ini", section);
    return s.get(key);
}

// Writes "config.nvo" in the working directory with the given integers; with keyboards > 0
// also the default keyboard set-up cut to that many controllers (without any, the game sets
// up its two defaults itself).
inline void writeConfig(const std::vector<std::pair<std::string, int>>& values, int keyboards) {
    Database::clearAll();
    Database* db = Database::get("config.nvo");
    if (keyboards > 0) {
        ControllerManager::writeDefaults();
        db->setVal("ctrl.count", keyboards);
    }
    for (const auto& v : values) db->setVal(v.first, v.second);
    ASSERT_TRUE(db->save("config.nvo"));
    Database::clearAll();
}

// Puts the cursor on the item with that id and makes its list the current one, with the
// lists above it open and their cursors on the way down, as the keys would leave them.
inline bool select(Menu& menu, int id) {
    std::vector<MenuList*> path{&menu.root};
    std::function<bool(MenuList*)> find = [&](MenuList* list) {
        for (size_t i = 0; i < list->items.size(); ++i) {
            MenuItem* item = list->items[i];
            bool found = item->id == id;
            if (!found && item->submenu) {
                path.push_back(item->submenu);
                found = find(item->submenu);
                if (!found) path.pop_back();
            }
            if (found) {
                list->cursor = static_cast<int>(i);
                return true;
            }
        }
        return false;
    };
    if (!find(&menu.root)) return false;
    menu.path = path;
    return true;
}

class NetplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(waitPortFree(PORT)) << "port " << PORT << " is taken";
        dir.reset(new testsupport::TempDir());
        ASSERT_EQ(0, symlink((testsupport::gameDir() + "/vesmora.res").c_str(), "vesmora.res"));
        std::filesystem::copy_file(testsupport::gameDir() + "/lang.ini", "lang.ini");
        testsupport::writeFile("data.ini", "[list]\n0=vesmora.res\n");
        ASSERT_TRUE(Resource::open("data.ini"));
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        ASSERT_EQ(0, SDLNet_Init());
        Render::flip();
    }
    // Starts the engine (which reads the keyboards from "config.nvo").
    void startEngine() { Engine::init(); }

    void TearDown() override {
        while (Engine::topState()) Engine::popState();
        Engine::clear();
        Database::clearAll();
        Sound::clear();  // the sounds the host's clients played
        SDLNet_Quit();
        Render::clear();
        Resource::clear();
        dir.reset();
        EXPECT_TRUE(waitPortFree(PORT)) << "port " << PORT << " still taken after the test";
    }

    // One frame of the main loop: events, update, draw, the end of the frame.
    void frame(float dt = 0.02f) {
        SDL_PumpEvents();
        Engine::update(dt);
        Engine::draw();
        Render::flip();
    }
    // Frames until the condition holds, within a deadline of real time.
    bool framesUntil(const std::function<bool()>& done, float dt = 0.02f,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
        return testsupport::waitUntil([&] {
            frame(dt);
            return done();
        }, timeout * testsupport::SLOWDOWN);
    }

    // Draws the top state and grabs the window before the swap, saving a PNG.
    testsupport::Screenshot shot(const std::string& suffix = "") {
        Engine::draw();
        Render::flushBatch();
        testsupport::Screenshot s(800, 600);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testsupport::saveArtifact(s, std::string(info->test_suite_name()) + "." + info->name() + suffix);
        Render::flip();
        return s;
    }

    std::unique_ptr<testsupport::TempDir> dir;
};

}  // namespace netplaytest
