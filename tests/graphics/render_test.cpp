/*
 * Checks the static Render module on a real window. WindowTest provides an 800 x 600 OpenGL
 * window. Each case draws through Render, reads the frame back with shot() or a Screenshot, and
 * compares single pixels with colours worked out from the clear colour and blending. The
 * RenderStart cases call Render::init themselves inside a TempDir, some with SDL_VIDEODRIVER set
 * to a driver that cannot serve them, and follow it with Render::clear.
 */
#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <cstdlib>

#include "GraphicsFixture.h"
#include "core/Log.h"
#include "TestSupport.h"
#include "graphics/Render.h"

using namespace testsupport;

// Clear colour (0, 0.5, 1): 0.5 lands on 127 or 128.
static const int CLEAR_R = 0, CLEAR_G = 128, CLEAR_B = 255;

// Render keeps its own width and height, and the SDL surface is read as well, so both must agree
// on 800 x 600 and the surface must carry the OpenGL flag.
TEST_F(WindowTest, OpensCaptionedWindowOfGrantedSize) {
    EXPECT_EQ(800, Render::getWidth());
    EXPECT_EQ(600, Render::getHeight());
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    ASSERT_NE(nullptr, title);
    EXPECT_STREQ("Vesmora", title);
    const SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(800, screen->w);
    EXPECT_EQ(600, screen->h);
    EXPECT_TRUE(screen->flags & SDL_OPENGL);

    Screenshot s = shot();
    EXPECT_PIXEL(s, 0, 0, CLEAR_R, CLEAR_G, CLEAR_B);
    EXPECT_PIXEL(s, 799, 599, CLEAR_R, CLEAR_G, CLEAR_B);
    EXPECT_EQ(Render::MODE_WORLD_TEXTURED, Render::getMode());
}

TEST_F(WindowTest, RectanglesCoverWindowPixelsAndBlendByAlpha) {
    // MODE_SCREEN draws in window pixels as the screenshot reads them: the rectangle at (10, 20)
    // sized 30 x 40 covers x 10..39 and y 20..59, which the checks just inside and just outside
    // each edge confirm.
    Render::setMode(Render::MODE_SCREEN);
    Render::setColour(255, 0, 0, 255);
    Render::drawRect(10, 20, 30, 40);
    Render::setColour(255, 255, 0, 128);
    Render::drawRect(100, 100, 50, 50);
    Render::setColour(0, 255, 0, 255);
    // Half-pixel coordinates put the line through the centre of row 300, so row 300 is lit and row
    // 302 is not.
    Render::drawLine(0.5f, 300.5f, 799.5f, 300.5f);
    Render::setMode(Render::MODE_WORLD_TEXTURED);
    Screenshot s = shot();

    EXPECT_PIXEL(s, 10, 20, 255, 0, 0);
    EXPECT_PIXEL(s, 39, 59, 255, 0, 0);
    EXPECT_PIXEL(s, 40, 59, CLEAR_R, CLEAR_G, CLEAR_B);
    EXPECT_PIXEL(s, 39, 60, CLEAR_R, CLEAR_G, CLEAR_B);
    EXPECT_PIXEL(s, 9, 20, CLEAR_R, CLEAR_G, CLEAR_B);
    // yellow at alpha 128 over (0, 128, 255)
    EXPECT_PIXEL(s, 125, 125, 128, 191, 127);
    EXPECT_PIXEL(s, 400, 300, 0, 255, 0);
    EXPECT_PIXEL(s, 400, 302, CLEAR_R, CLEAR_G, CLEAR_B);
}

TEST_F(WindowTest, ModeChangesAndFrameEndsResetTheColour) {
    Render::setColour(255, 0, 0, 255);
    Render::setMode(Render::MODE_SCREEN);  // a change: white
    Render::drawRect(0, 0, 10, 10);
    Render::setColour(255, 0, 0, 255);
    Render::setMode(Render::MODE_SCREEN);  // the current mode: nothing
    Render::drawRect(10, 0, 10, 10);
    Render::setAlpha(0);                   // alpha only: nothing passes the alpha test
    Render::drawRect(20, 0, 10, 10);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 5, 5, 255, 255, 255);
    EXPECT_PIXEL(s, 15, 5, 255, 0, 0);
    EXPECT_PIXEL(s, 25, 5, CLEAR_R, CLEAR_G, CLEAR_B);

    // flip ends the frame and resets state: the mode returns to MODE_WORLD_TEXTURED, and the red
    // set before the second flip is gone, so the rectangle drawn after it comes out white.
    Render::flip();
    EXPECT_EQ(Render::MODE_WORLD_TEXTURED, Render::getMode());
    Render::setMode(Render::MODE_SCREEN);
    Render::setColour(255, 0, 0, 255);
    Render::flip();                        // colour white, mode 2
    Render::setMode(Render::MODE_WORLD);
    Render::drawRect(0, 0, 10, 10);
    Screenshot after = shot();
    EXPECT_PIXEL(after, 5, 5, 255, 255, 255);
    EXPECT_PIXEL(after, 15, 5, CLEAR_R, CLEAR_G, CLEAR_B);  // the last frame was cleared
}

// LOG_DEBUG is switched on so the start-up line is printed; finding it shows init began before the
// dummy driver made it fail.
TEST(RenderStart, FailsWithoutOpenGl) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TempDir dir;
    Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
    StdoutCapture out;
    Render::setCaption("Vesmora");
    EXPECT_FALSE(Render::init(800, 600, false));  // no video mode: no message of its own
    Render::clear();
    EXPECT_TRUE(contains(out.text(), "DEBUG INFO: Render.init: Startowanie... (fullscreen: 0)"))
        << out.text();
}

TEST(RenderStart, FailsWhenSdlVideoCannotStart) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    TempDir dir;
    StdoutCapture out;
    Render::setCaption("Vesmora");
    EXPECT_FALSE(Render::init(800, 600, false));
    Render::clear();
    EXPECT_TRUE(contains(out.text(), "FAIL: Render.initSDL: Nie udalo sie zainicjowac sdl'a\n"))
        << out.text();
}

TEST(RenderStart, MissingIconLeavesTheWindowWithoutOne) {
    TempDir dir;  // no icon.bmp here
    Render::setCaption("Vesmora");
    StdoutCapture out;
    EXPECT_TRUE(Render::init(800, 600, false));
    Render::clear();
    EXPECT_TRUE(contains(out.text(), "\"icon.bmp\"")) << out.text();
}

TEST(RenderStart, TheFirstFrameStartsCleared) {
    TempDir dir;
    Render::setCaption("Vesmora");
    ASSERT_TRUE(Render::init(800, 600, false));
    Render::setMode(Render::MODE_SCREEN);  // one rectangle, then the first swap
    Render::setColour(255, 0, 0, 255);
    Render::drawRect(10, 10, 20, 20);
    Screenshot s(Render::getWidth(), Render::getHeight());
    saveArtifact(s, "RenderStart.TheFirstFrameStartsCleared");
    EXPECT_PIXEL(s, 15, 15, 255, 0, 0);
    // Each sample point sits 40 pixels into a 50-pixel cell, from (40, 40) to (790, 590), so none
    // falls on the red square at 10..29.
    for (int y = 0; y < 600; y += 50)
        for (int x = 0; x < 800; x += 50)
            EXPECT_PIXEL(s, x + 40, y + 40, CLEAR_R, CLEAR_G, CLEAR_B);
    Render::clear();
}
