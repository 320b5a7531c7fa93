#pragma once
// The local screens on the engine's state stack in this test's own window, on a display of
// its own, driven frame by frame with fixed frame times while real keys (xdotool) are held.
// The game folder's archive and "lang.ini" are the working directory's; everything the game
// logs is captured and printed when a test fails.
#include <gtest/gtest.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "Screen.h"
#include "TestSupport.h"
#include "core/ControllerManager.h"
#include "core/Database.h"
#include "core/Engine.h"
#include "core/GameState.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "graphics/Render.h"

namespace screentest {

// A state under the screen being tested: it records what the finishing screen hands back,
// read in its resume as the duel preparation reads it.
struct Probe : GameState {
    std::function<void(GameState*)> onResume;
    int resumed = 0;
    void init() override {}
    void update(float) override {}
    void draw() override {}
    void pause() override {}
    void resume() override {
        ++resumed;
        if (onResume) onResume(Engine::topState());
    }
    int getType() override { return -1; }
};

class ScreenTest : public ::testing::Test {
protected:
    // withArchive false: a resource list without archives, so that only the loose files
    // of the test count (no font: texts draw nothing).
    void start(bool withArchive = true) {
        setenv("DISPLAY", display.name().c_str(), 1);
        if (withArchive) {
            ASSERT_EQ(0, symlink((testsupport::gameDir() + "/vesmora.res").c_str(), "vesmora.res"));
            testsupport::writeFile("data.ini", "[list]\n0=vesmora.res\n");
        } else {
            testsupport::writeFile("data.ini", "[list]\n");
        }
        testsupport::writeFile("lang.ini", testsupport::readFile(testsupport::gameDir() + "/lang.ini"));
        Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
        log.reset(new testsupport::StdoutCapture);
        ASSERT_TRUE(Resource::open("data.ini"));
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        ASSERT_TRUE(Engine::init());
        std::string wid = testsupport::shell("timeout 10 xdotool search --sync --onlyvisible --name '^Vesmora$'");
        ASSERT_FALSE(wid.empty());
        wid = wid.substr(0, wid.find('\n'));
        int code = -1;
        testsupport::shell("timeout 10 xdotool windowfocus --sync " + wid, &code);
        ASSERT_EQ(code, 0);
        started = true;
    }
    void TearDown() override {
        if (started) {
            while (Engine::topState()) Engine::popState();
            ControllerManager::clear();
            Database::clearAll();
            Render::clear();
            Resource::clear();
        }
        std::string text = log ? log->text() : "";
        log.reset();
        if (HasFailure()) std::printf("--- the game's output ---\n%s", text.c_str());
    }

    std::string logText() { return log->text(); }

    // One frame of the main loop with a fixed duration.
    void frame(float dt = 0.05f) {
        SDL_PumpEvents();
        Engine::update(dt);
        Engine::draw();
        Render::flip();
    }
    // Draws the top state and saves the window as "screens.<name>.png".
    testsupport::Screenshot picture(const std::string& name) {
        Engine::draw();
        Render::flushBatch();
        testsupport::Screenshot shot(800, 600);
        testsupport::saveArtifact(shot, "screens." + name);
        Render::flip();
        return shot;
    }

    static bool keyDown(int sdlKey) {
        int n = 0;
        Uint8* keys = SDL_GetKeyState(&n);
        return sdlKey < n && keys[sdlKey];
    }
    static void xdotool(const std::string& args) {
        int code = -1;
        testsupport::shell("timeout 10 xdotool " + args, &code);
        ASSERT_EQ(code, 0) << args;
    }
    // Holds the keys (xdotool names) until SDL sees every one of them held.
    static void hold(const std::string& xkeys, std::initializer_list<int> sdlKeys) {
        xdotool("keydown " + xkeys);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            SDL_PumpEvents();
            for (int k : sdlKeys)
                if (!keyDown(k)) return false;
            return true;
        })) << xkeys;
    }
    static void release(const std::string& xkeys) {
        xdotool("keyup " + xkeys);
        ASSERT_TRUE(testsupport::waitUntil([] {
            SDL_PumpEvents();
            return !ControllerManager::anyPressed() && !keyDown(SDLK_RETURN) && !keyDown(SDLK_ESCAPE);
        }));
    }
    // A key held for one frame and released, then a frame with nothing held (which lets a
    // screen pushed by the press take input).
    void press(const std::string& xkey, int sdlKey) {
        hold(xkey, {sdlKey});
        frame();
        release(xkey);
        frame();
    }
    void down() { press("Down", SDLK_DOWN); }
    void up() { press("Up", SDLK_UP); }
    void left() { press("Left", SDLK_LEFT); }
    void right() { press("Right", SDLK_RIGHT); }
    void enter() { press("Return", SDLK_RETURN); }
    void escape() { press("Escape", SDLK_ESCAPE); }

    template <class T>
    T* top() {
        return dynamic_cast<T*>(Engine::topState());
    }
    // A probe at the bottom of the stack, then the state on it.
    Probe* under(GameState* state) {
        Probe* probe = new Probe;
        Engine::pushState(probe);
        Engine::pushState(state);
        return probe;
    }

    testsupport::PrivateDisplay display;
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::StdoutCapture> log;
    bool started = false;
};

}  // namespace screentest
