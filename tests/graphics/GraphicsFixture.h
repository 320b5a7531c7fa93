#pragma once
#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Screen.h"
#include "TestSupport.h"
#include "graphics/Render.h"

// Opens the game's window (800x600, "Vesmora") for one test, in a fresh working directory,
// and shuts it at the end. Scenes are drawn through the game's functions; shot() draws what
// is batched and reads the back buffer before the swap, saving a PNG of the scene for a
// person to look at.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.reset(new testsupport::TempDir());
        Render::setCaption("Vesmora");
        ASSERT_TRUE(Render::init(800, 600, false)) << SDL_GetError();
        Render::flip();  // every frame starts from the state a frame end leaves
    }
    void TearDown() override {
        Render::clear();
        dir.reset();
    }

    testsupport::Screenshot shot(const std::string& suffix = "") {
        Render::flushBatch();
        testsupport::Screenshot s(Render::getWidth(), Render::getHeight());
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testsupport::saveArtifact(
            s, std::string(info->test_suite_name()) + "." + info->name() + suffix);
        return s;
    }

    // Paints the window black in screen mode and returns to mode 2.
    void blackBackground() {
        Render::setMode(Render::MODE_SCREEN);
        Render::setColour(0, 0, 0, 255);
        Render::drawRect(0, 0, 800, 600);
        Render::setMode(Render::MODE_WORLD_TEXTURED);
    }

    std::unique_ptr<testsupport::TempDir> dir;
};

// A 32x32 test picture in the working directory: quadrants red (top left), green (top
// right), blue (bottom left) and white at alpha 128 (bottom right).
inline void writeQuadrants(const std::string& path) {
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[(y * 32 + x) * 4];
            bool right = x >= 16, bottom = y >= 16;
            p[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
            p[1] = (!bottom && right) || (bottom && right) ? 255 : 0;
            p[2] = (bottom && !right) || (bottom && right) ? 255 : 0;
            p[3] = bottom && right ? 128 : 255;
        }
    testsupport::writePng(path, 32, 32, px);
}

// A picture of one opaque colour.
inline void writeSolid(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    testsupport::writePng(path, w, h, px);
}

#define EXPECT_PIXEL(shot, x, y, r, g, b)                                                 \
    EXPECT_PRED_FORMAT2(::pixelNear, (shot).at((x), (y)), (testsupport::Rgba{r, g, b, 255})) \
        << "at (" << (x) << ", " << (y) << ")"

inline ::testing::AssertionResult pixelNear(const char*, const char*, const testsupport::Rgba& got,
                                            const testsupport::Rgba& want) {
    if (testsupport::near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << testsupport::describe(got) << ", expected " << testsupport::describe(want);
}
