/*
 * Tests for the image cache. Loading a file decodes it once, uploads it as a texture and keeps
 * only that texture. Images built from an SDL surface keep their pixels, so reload can upload them
 * again. A failed load is logged and leaves nothing in the cache. Each test checks the cache
 * through load, which returns the stored pointer for a known name, and count. The last test
 * uploads surfaces in seven pixel layouts and checks the colours on screen.
 */
#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include "GraphicsFixture.h"
#include "core/Log.h"
#include "graphics/Image.h"
#include "graphics/ImageManager.h"
#include "graphics/Render.h"

using namespace testsupport;

namespace {

struct ImageTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        // The DEBUG level is needed for the "(pixs): NOPE" line that FailuresLogAndCacheNothing
        // expects in its captured output.
        Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
    }
};

}  // namespace

TEST_F(ImageTest, OneImagePerNameUploadedOnce) {
    writeSolid("a.png", 6, 4, 10, 20, 30);
    Graphics::Image* a = ImageManager::load("a.png");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(6, a->getWidth());
    EXPECT_EQ(4, a->getHeight());
    EXPECT_EQ(nullptr, a->getSurface());  // only the texture stays
    // Loading leaves the new texture bound, which this check relies on.
    EXPECT_EQ(a->getTexture(), Render::getBoundTexture());
    // Loading takes no reference of its own; callers grab one explicitly, as the next test does.
    EXPECT_EQ(0, a->getRefs());
    // The file is now undecodable, so a real second read would print a FAIL line; the empty
    // capture shows the cache answered.
    writeFile("a.png", "changed on disk");
    StdoutCapture out;
    EXPECT_EQ(a, ImageManager::load("a.png"));  // not read again
    EXPECT_EQ(0, a->getRefs());
    EXPECT_EQ("", out.text());
}

TEST_F(ImageTest, FailuresLogAndCacheNothing) {
    writeFile("text.png", "not a picture at all");
    StdoutCapture out;
    EXPECT_EQ(nullptr, ImageManager::load("text.png"));
    EXPECT_EQ(nullptr, ImageManager::load("missing.png"));
    int pixels = 0;
    // Both raw-pixel loads return null, with a buffer and without, and the log checks below expect
    // the NOPE debug line and the bitmap failure for "raw".
    EXPECT_EQ(nullptr, ImageManager::load("raw", &pixels, 1, 1, 0));
    EXPECT_EQ(nullptr, ImageManager::load("raw", nullptr, 1, 1, 0));
    EXPECT_EQ(nullptr, ImageManager::load("srf", static_cast<SDL_Surface*>(nullptr)));
    std::string text = out.text();
    // The bad file is logged twice, by the decoder with an error text and again by load; the
    // missing file is logged only by the decoder.
    EXPECT_TRUE(contains(text, "FAIL: ImageManager.loadGfx: Nie udalo sie zdekompresowac grafiki \"text.png\"\n\terr: "))
        << text;
    EXPECT_TRUE(contains(text, "FAIL: ImageManager.load: Nie udalo sie wczytac grafiki \"text.png\""));
    EXPECT_TRUE(contains(text, "FAIL: ImageManager.loadGfx: Nie udalo sie wczytac grafiki \"missing.png\""));
    EXPECT_TRUE(contains(text, "DEBUG INFO: ImageManager.loadGfx(pixs): NOPE"));
    EXPECT_TRUE(contains(text, "FAIL: ImageManager.load(pixs): Nie udalo sie wygenerowac bitmapy \"raw\""));
    // None of the five failed loads may leave an entry behind.
    EXPECT_EQ(0, ImageManager::count());
}

TEST_F(ImageTest, ReferencedImagesOutliveFreeFlushAndClear) {
    writeSolid("kept.png", 2, 2, 1, 2, 3);
    writeSolid("x1.png", 2, 2, 1, 2, 3);
    writeSolid("x2.png", 2, 2, 1, 2, 3);
    Graphics::Image* kept = ImageManager::load("kept.png");
    ASSERT_NE(nullptr, kept);
    // This one reference is what keeps "kept.png" through free, flush and clear below.
    kept->grab();
    ASSERT_NE(nullptr, ImageManager::load("x1.png"));
    ASSERT_NE(nullptr, ImageManager::load("x2.png"));
    ImageManager::free(kept);
    ImageManager::flush();  // the last two entries are both unreferenced
    EXPECT_EQ(1, ImageManager::count());
    StdoutCapture out;
    ImageManager::clear();
    // clear reports the image that still has a reference and its count, and leaves it findable by
    // name afterwards.
    EXPECT_TRUE(contains(out.text(), "ImageManager.clear: Obrazek \"kept.png\" ma 1 referencji"));
    EXPECT_TRUE(contains(out.text(), "INFO: ImageManager.clear: Czyszczenie, 1 obrazków"));
    EXPECT_EQ(kept, ImageManager::load("kept.png"));
    // With the count back to 0, free removes it and the cache is empty.
    kept->drop();
    ImageManager::free(kept);
    EXPECT_EQ(0, ImageManager::count());
}

TEST_F(ImageTest, SurfaceImagesKeepTheirPixelsAndDraw) {
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    ASSERT_NE(nullptr, surface);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 200, 100, 255));
    Graphics::Image* image = ImageManager::load("made", surface);
    // The image keeps its own surface (checked just below), so the caller's copy can go at once.
    SDL_FreeSurface(surface);  // the caller keeps its own
    ASSERT_NE(nullptr, image);
    EXPECT_NE(nullptr, image->getSurface());
    blackBackground();
    Render::drawImage(image, 10, 10, 0, 0, 0, 0);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 11, 11, 0, 200, 100);
    // The second draw, 10 pixels to the right, must show the same colour after the texture is
    // rebuilt.
    ImageManager::reload();  // uploads again from the kept pixels
    Render::drawImage(image, 20, 10, 0, 0, 0, 0);
    Screenshot again = shot("-reloaded");
    EXPECT_PIXEL(again, 21, 11, 0, 200, 100);
}

TEST_F(ImageTest, UploadsKeepTheColoursOfEveryPixelLayout) {
    struct Case {
        const char* name;
        int bits;
        Uint32 r, g, b, a;
    } cases[] = {
        {"argb", 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000},
        {"abgr", 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000},
        {"rgba", 32, 0xff000000, 0x00ff0000, 0x0000ff00, 0x000000ff},
        {"bgra", 32, 0x0000ff00, 0x00ff0000, 0xff000000, 0x000000ff},
        {"xrgb", 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0},
        {"rgb24", 24, 0xff0000, 0x00ff00, 0x0000ff, 0},
        {"rgb565", 16, 0xf800, 0x07e0, 0x001f, 0},
    };
    // Each layout gets an 8x8 surface, red on top and blue in rows 4 to 7, drawn 20 pixels apart
    // from x = 10; row 11 must read red and row 16 blue, so a swapped channel or wrong byte order
    // shows.
    blackBackground();
    int x = 10;
    for (const Case& c : cases) {
        SDL_Surface* surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, c.bits, c.r, c.g, c.b, c.a);
        ASSERT_NE(nullptr, surface) << c.name;
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
        SDL_Rect blue = {0, 4, 8, 4};  // bottom half
        SDL_FillRect(surface, &blue, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
        Graphics::Image* image = new Graphics::Image(0, 8, 8, surface);
        // The image is made directly with id 0 and handed to loadTex under the case name,
        // bypassing file loading.
        ASSERT_TRUE(ImageManager::loadTex(c.name, image)) << c.name;
        Render::drawImage(image, static_cast<float>(x), 10, 0, 0, 0, 0);
        // The queued quad is drawn now, while the texture still exists, because the image is
        // destroyed on the next line.
        Render::flushBatch();
        ImageManager::destroyImage(c.name, image);  // the surface goes with it
        x += 20;
    }
    Screenshot s = shot();
    x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_PIXEL(s, x + 2, 11, 255, 0, 0);
        EXPECT_PIXEL(s, x + 2, 16, 0, 0, 255);
        x += 20;
    }
}
