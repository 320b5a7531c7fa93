/*
 * Tests how SpriteManager loads sprites from a plain image, from a .spr text description naming an
 * image and an animation file, or from an XML file, and how it caches them by key. It also checks
 * how SpriteInstance holders and ImageManager keep sprites and images alive. SpriteTest builds on
 * the window fixture: it turns every log level on and writes a 64 x 64 solid sheet.png for the
 * descriptions to point at. Its get() wraps SpriteManager::get in a stdout capture, and dir()
 * reaches one direction slot of one animation.
 */
#include <gtest/gtest.h>

#include "GraphicsFixture.h"
#include "core/Log.h"
#include "graphics/Image.h"
#include "graphics/ImageManager.h"
#include "graphics/SpriteInstance.h"
#include "graphics/SpriteManager.h"

using namespace testsupport;

namespace {

struct SpriteTest : WindowTest {
    void SetUp() override {
        WindowTest::SetUp();
        Log::setLevel(LOG_INFO | LOG_FAIL | LOG_OK | LOG_DEBUG);
        writeSolid("sheet.png", 64, 64, 200, 100, 50);
    }

    // Loads through the manager and captures what was logged.
    Graphics::Sprite* get(const std::string& name, std::string* log = nullptr) {
        // The capture spans only this call, so an empty log on a repeated get shows the sprite
        // came from the cache.
        StdoutCapture out;
        Graphics::Sprite* sprite = SpriteManager::get(name);
        if (log) *log = out.text();
        return sprite;
    }

    static const SpriteDirection* dir(Graphics::Sprite* s, int anim, int slot) {
        return s->getAnimation(anim)->getDirection(slot);
    }
};

}  // namespace

// The reader is chosen by suffix, case-sensitively: names ending in .xml, such as a.b.xml, go to
// loadXml, and .spr goes to loadTxt. The rest here, including hero.XML and a bare hero, go to
// loadImg. Each failure is logged by the reader and again by get.
TEST_F(SpriteTest, ExtensionChoosesTheReader) {
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"hero.png", "SpriteManager.loadImg: Nie znaleziono pliku \"hero.png\""},
        {"hero", "SpriteManager.loadImg: Nie znaleziono pliku \"hero\""},
        {"hero.XML", "SpriteManager.loadImg: Nie znaleziono pliku \"hero.XML\""},
        {"a.b.xml", "SpriteManager.loadXml: Nie udalo sie wczytac xml'a \"a.b.xml\""},
        {"x.spr", "SpriteManager.loadTxt: Nie udalo sie wczytac animacji \"x.spr\":\"\""},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(nullptr, get(c.name, &log)) << c.name;
        EXPECT_TRUE(contains(log, c.message)) << c.name << "\n" << log;
        EXPECT_TRUE(contains(log, std::string("SpriteManager.get: Nie udalo sie wczytac \"") + c.name + "\""))
            << log;
    }
    // An empty name also gives null, and none of these failed loads leaves an entry in the cache.
    EXPECT_EQ(nullptr, get(""));
    EXPECT_EQ(0, SpriteManager::count());
}

// A plain image becomes one animation whose single direction, shared by all eight slots, holds one
// frame the size of the image at speed 0; such a sprite keeps an empty name.
TEST_F(SpriteTest, PlainImageIsOneFrameCachedByName) {
    Graphics::Sprite* sprite = get("sheet.png");
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("", sprite->getName());
    ASSERT_EQ(1u, sprite->getAnimationCount());
    const SpriteDirection* d = dir(sprite, 0, DIR_DOWN);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(d, dir(sprite, 0, slot));
    ASSERT_EQ(1u, d->getFrameCount());
    EXPECT_EQ(64, d->getFrame(0)->w);
    EXPECT_EQ(0.0f, d->getSpeed());
    std::string log;
    EXPECT_EQ(sprite, get("sheet.png", &log));
    EXPECT_EQ("", log);
}

TEST_F(SpriteTest, TextDescriptionsAndAnimationFiles) {
    // The .spr line names the image and then the animation file, each followed by a semicolon.
    writeFile("walker.spr", "sheet.png;walker.txt;\n");
    // In the animation file, lines starting with -- and blank lines are skipped, and so are
    // unknown words. A line 'anim speed extra name' opens an animation, and 'frame count x y w h',
    // with optional sx sy and then ax ay, adds count frames. A line of bare numbers opens an
    // animation of its own.
    writeFile("walker.txt",
              "-- a comment line\r\n"
              "\r\n  \t \r\n"
              "frame 3 0 0 1 1\n"               // no animation yet: ignored
              "anim 8 0 walk\n"
              "frame 4 0 0 32 48 16 44\n"
              "6 0 48 32 48 16 44\n"
              "frame 1 1 2 3 4\n"               // six tokens: origin and anchor 0
              "frame 1 1 2 3 4 5 6 7 8\n"
              "anim 2.5 3 x\n"
              "frame 1 0 0 8 8\n"
              "unknown words here\n");
    std::string log;
    Graphics::Sprite* sprite = get("walker.spr", &log);
    ASSERT_NE(nullptr, sprite) << log;
    EXPECT_EQ(3u, sprite->getAnimationCount());
    ASSERT_NE(nullptr, sprite->getImage());
    EXPECT_EQ(64, sprite->getImage()->getWidth());

    const SpriteDirection* walk = dir(sprite, 0, DIR_DOWN);
    EXPECT_EQ(sprite->getAnimation("walk"), sprite->getAnimation(0));
    // walk has speed 8 from its anim line and four frames from 'frame 4', each with origin 16, 44.
    EXPECT_FLOAT_EQ(8.0f, walk->getSpeed());
    ASSERT_EQ(4u, walk->getFrameCount());
    EXPECT_EQ(16, walk->getFrame(3)->sx);
    EXPECT_EQ(44, walk->getFrame(3)->sy);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(walk, dir(sprite, 0, slot));

    const SpriteDirection* strip = dir(sprite, 1, DIR_DOWN);
    EXPECT_EQ(0.0f, strip->getSpeed());
    ASSERT_EQ(8u, strip->getFrameCount());  // six of the strip, two frame lines after it
    for (int k = 0; k < 6; ++k) EXPECT_EQ(32 * k, strip->getFrame(k)->x);
    EXPECT_EQ(48, strip->getFrame(5)->y);
    // Frame 6 came from a six-token frame line, so its origin and anchor are 0; frame 7's nine
    // tokens set sx to 5 and ay to 8.
    EXPECT_EQ(0, strip->getFrame(6)->sx);
    EXPECT_EQ(0, strip->getFrame(6)->ax);
    EXPECT_EQ(5, strip->getFrame(7)->sx);
    EXPECT_EQ(8, strip->getFrame(7)->ay);

    EXPECT_FLOAT_EQ(2.5f, dir(sprite, 2, DIR_DOWN)->getSpeed());
    EXPECT_EQ(3, dir(sprite, 2, DIR_DOWN)->getExtra());
    EXPECT_EQ(nullptr, sprite->getAnimation("x"));  // one-character names are not entered
}

// There are five broken inputs: a .spr line without its line feed, an anim line without arguments,
// a bare number line with count 0, a missing animation file, and a file holding only a comment.
// Each yields null and its own log line.
TEST_F(SpriteTest, BrokenTextDescriptionsFailWithTheirLines) {
    struct Case {
        const char* spr;
        const char* anim;
        const char* message;
    } cases[] = {
        {"sheet.png;a.txt;", "anim 1 0\nframe 1 0 0 1 1\n",
         "DEBUG INFO: SpriteManager.loadTxt: Brak wymaganych informacji o sprite \"t.spr\""},
        {"sheet.png;a.txt;\n", "anim 1 0\nanim\nframe 1 0 0 1 1\n",
         "FAIL: SpriteManager.txtParseAnim: Brak wymaganych informacji (\"anim\")"},
        {"sheet.png;a.txt;\n", "0 0 0 8 8 0 0\n",
         "FAIL: SpriteManager.loadTxt: Nie udalo sie wczytac animacji \"t.spr\":\"a.txt\""},
        {"sheet.png;gone.txt;\n", "",
         "DEBUG INFO: SpriteManager.txtParseAnim: Nie znaleziono informacji o animacjach, uzywanie calego obrazka"},
        {"sheet.png;a.txt;\n", "-- nothing\n",
         "FAIL: SpriteManager.loadTxt: Nie udalo sie wczytac animacji \"t.spr\":\"a.txt\""},
    };
    // Each case rewrites both files and must leave the cache empty, so a rejected description
    // registers nothing.
    for (const Case& c : cases) {
        writeFile("t.spr", c.spr);
        writeFile("a.txt", c.anim);
        std::string log;
        EXPECT_EQ(nullptr, get("t.spr", &log)) << c.spr << " / " << c.anim;
        EXPECT_TRUE(contains(log, c.message)) << log;
        EXPECT_EQ(0, SpriteManager::count());
    }
    // "anim" alone stops the reading; what came before decides
    writeFile("t.spr", "sheet.png;a.txt;\n");
    // Here the first animation already holds two frames when the bare anim stops the reading, so
    // the sprite loads with just that animation.
    writeFile("a.txt", "anim 1 0\nframe 2 0 0 1 1\nanim\nanim 1 0\n");
    Graphics::Sprite* sprite = get("t.spr");
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(1u, sprite->getAnimationCount());
}

// The frame line asking for 2000000000 frames and the bare number line asking for 2147483647 are
// both capped at MAX_FRAMES_PER_DIRECTION. The five frames added after the cap do not push the
// first direction past it.
TEST_F(SpriteTest, HugeFrameCountsAreBounded) {
    writeFile("big.spr", "sheet.png;big.txt;\n");
    writeFile("big.txt", "anim 1 0\nframe 2000000000 0 0 1 1\nframe 5 0 0 1 1\n"
                         "2147483647 2147483000 0 100000 1 0 0\n");
    Graphics::Sprite* sprite = get("big.spr");
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(SpriteManager::MAX_FRAMES_PER_DIRECTION, dir(sprite, 0, DIR_DOWN)->getFrameCount());
    EXPECT_EQ(SpriteManager::MAX_FRAMES_PER_DIRECTION, dir(sprite, 1, DIR_DOWN)->getFrameCount());
}

TEST_F(SpriteTest, XmlDescriptions) {
    // The relative attribute on the image resolves it against the XML file's folder, so sheet.png
    // means gfx/sheet.png; the second sprite writes the folder into its path instead.
    writeFile("gfx/hero.xml",
              "<?xml version=\"1.0\"?>\n"
              "<sprite><image relative=\"1\">sheet.png</image>\n"
              " <anim name=\"walk\">\n"
              "  <dir value=\"right\"><frame x=\"1\" y=\"2\" w=\"3\" h=\"4\" sx=\"5\" sy=\"6\" ax=\"7\" ay=\"8\"/></dir>\n"
              "  <dir value=\"left\" spd=\"2.5\"><frame x=\"9\" w=\"oops\"/><frame/></dir>\n"
              "  <dir value=\"down\" spd=\"fast\"><frame/></dir>\n"
              "  <dir value=\"up\" spd=\"-1\"><frame/></dir>\n"
              " </anim>\n"
              " <anim/>\n"
              "</sprite>\n"
              "<sprite name=\"other\"><image>gfx/sheet.png</image></sprite>\n");
    writeSolid("gfx/sheet.png", 16, 8, 1, 2, 3);
    std::string log;
    Graphics::Sprite* hero = get("gfx/hero.xml", &log);
    ASSERT_NE(nullptr, hero) << log;
    EXPECT_EQ("gfx/hero.xml", hero->getName());
    ASSERT_NE(nullptr, hero->getImage());
    EXPECT_EQ(16, hero->getImage()->getWidth());  // the relative path found gfx/sheet.png
    ASSERT_EQ(2u, hero->getAnimationCount());
    EXPECT_TRUE(contains(log, "FAIL: SpriteManager.get: Sprite \"gfx/hero.xml\" animacja 1 nie ma klatek w domyslnej animacji"))
        << log;

    SpriteAnimation* walk = hero->getAnimation("walk");
    ASSERT_EQ(hero->getAnimation(0), walk);
    const SpriteDirection* right = walk->getDirection(DIR_RIGHT);
    const SpriteDirection* left = walk->getDirection(DIR_LEFT);
    const SpriteDirection* down = walk->getDirection(DIR_DOWN);
    const SpriteDirection* up = walk->getDirection(DIR_UP);
    // Slot 0 is right, 2 is down, 4 is left and 6 is up; the odd slots, given no dir of their own,
    // hold the right direction as well.
    const SpriteDirection* slots[] = {right, right, down, right, left, right, up, right};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(slots[slot], walk->getDirection(slot));
    // spd defaults to 1 when absent or not a number, and a negative value is kept as given.
    EXPECT_FLOAT_EQ(1.0f, right->getSpeed());
    EXPECT_FLOAT_EQ(2.5f, left->getSpeed());
    EXPECT_EQ(2, left->getExtra());
    EXPECT_FLOAT_EQ(1.0f, down->getSpeed());  // not a number: the default
    EXPECT_FLOAT_EQ(-1.0f, up->getSpeed());
    const SpriteFrame* f = right->getFrame(0);
    EXPECT_EQ(1, f->x);
    EXPECT_EQ(8, f->ay);
    // A non-numeric w reads as 0 while x is kept, and the empty frame element still counts as a
    // second frame.
    EXPECT_EQ(9, left->getFrame(0)->x);
    EXPECT_EQ(0, left->getFrame(0)->w);
    EXPECT_EQ(2u, left->getFrameCount());

    // the second element was cached under its own name, with a whole-image animation
    Graphics::Sprite* other = get("other", &log);
    // The name 'other' finds the sprite cached while the file was read, so nothing is logged; its
    // one frame spans the whole 16-wide image.
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("", log);
    EXPECT_EQ(16, other->getAnimation(0)->getDirection(DIR_DOWN)->getFrame(0)->w);
}

TEST_F(SpriteTest, XmlOddities) {
    // keyed otherwise: cached under that key, the file itself yields none
    writeFile("named.xml", "<sprite name=\"elsewhere\"><image>sheet.png</image></sprite>");
    std::string log;
    EXPECT_EQ(nullptr, get("named.xml", &log));
    EXPECT_TRUE(contains(log, "SpriteManager.get: Nie udalo sie wczytac \"named.xml\"")) << log;
    EXPECT_NE(nullptr, get("elsewhere"));

    // no image element, an empty one, a missing image; malformed text keeps what was read
    writeFile("noimage.xml", "<sprite><anim name=\"aa\"><dir><frame w=\"3\"/></dir></anim></sprite>");
    writeFile("empty.xml", "<sprite><image></image></sprite>");
    writeFile("missing.xml", "<sprite><image>nowhere.png</image></sprite>");
    writeFile("broken.xml", "<sprite><image>sheet.png</image><anim name=\"aa\"><dir><frame w=\"5\"/>");
    Graphics::Sprite* noimage = get("noimage.xml", &log);
    ASSERT_NE(nullptr, noimage);
    EXPECT_TRUE(contains(log, "FAIL: SpriteManager.xmlParseSprite: Nie ustawiono obrazka")) << log;
    EXPECT_EQ(nullptr, noimage->getImage());
    Graphics::Sprite* empty = get("empty.xml", &log);
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(contains(log, "Nie ustawiono obrazka")) << log;
    Graphics::Sprite* missing = get("missing.xml", &log);
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(nullptr, missing->getImage());
    EXPECT_TRUE(contains(log, "DEBUG INFO: SpriteManager.loadXml: Nie dodano zadnej animacji, dodawanie calego obrazka"));
    // The fallback frame takes the image's size, so with no image loaded its width is 0.
    EXPECT_EQ(0, missing->getAnimation(0)->getDirection(DIR_DOWN)->getFrame(0)->w);
    Graphics::Sprite* broken = get("broken.xml", &log);  // what was read before the cut is used
    ASSERT_NE(nullptr, broken) << log;
    ASSERT_NE(nullptr, broken->getImage());
    EXPECT_EQ(64, broken->getImage()->getWidth());
    ASSERT_EQ(1u, broken->getAnimationCount());
    ASSERT_NE(nullptr, broken->getAnimation("aa"));
    const SpriteDirection* cut = dir(broken, 0, DIR_DOWN);
    ASSERT_EQ(1u, cut->getFrameCount());
    EXPECT_EQ(5, cut->getFrame(0)->w);
    writeFile("garbage.xml", std::string("\x89PNG\0<<<>", 9));  // nothing readable: no sprite
    EXPECT_EQ(nullptr, get("garbage.xml", &log));
    EXPECT_TRUE(contains(log, "FAIL: SpriteManager.get: Nie udalo sie wczytac \"garbage.xml\"")) << log;

    // the same key twice: the second replaces the first
    writeFile("twice.xml", "<sprite><image>sheet.png</image><anim name=\"first\"/></sprite>"
                           "<sprite><image>sheet.png</image><anim name=\"second\"/></sprite>");
    Graphics::Sprite* twice = get("twice.xml");
    ASSERT_NE(nullptr, twice);
    // Both elements are keyed by the file name, so the second replaces the first and only its
    // animation is found.
    EXPECT_NE(nullptr, twice->getAnimation("second"));
    EXPECT_EQ(nullptr, twice->getAnimation("first"));
}

TEST_F(SpriteTest, SharedSpritesAndImagesGoWhenTheLastHolderLetsGo) {
    Graphics::Sprite* sprite = get("sheet.png");
    ASSERT_NE(nullptr, sprite);
    Graphics::Image* image = sprite->getImage();
    // get adds no reference to the sprite, so the two instances below give 2. The image's one
    // reference belongs to the sprite, and when the last instance goes, both leave their managers.
    EXPECT_EQ(1, image->getRefs());
    SpriteInstance* a = new SpriteInstance("sheet.png");
    SpriteInstance* b = new SpriteInstance("sheet.png");
    EXPECT_EQ(2, sprite->getRefs());
    delete a;
    EXPECT_EQ(1, SpriteManager::count());
    delete b;
    EXPECT_EQ(0, SpriteManager::count());
    EXPECT_EQ(0, ImageManager::count());  // the image went with its last sprite

    // clear keeps a held sprite alive outside the cache; the next get reads the file again
    SpriteInstance held("sheet.png");
    get("gone.png");
    // clear empties the cache even of held sprites, logging how many holders each has, and leaves
    // them alive for those holders.
    StdoutCapture out;
    SpriteManager::clear();
    EXPECT_TRUE(contains(out.text(), "SpriteManager.clear: Sprite \"sheet.png\" ma 1 referencji"));
    EXPECT_EQ(0, SpriteManager::count());
    // get then reads the file again, giving a different sprite while the held one still reports
    // its 64-pixel frame.
    Graphics::Sprite* again = get("sheet.png");
    EXPECT_NE(held.getSprite(), again);
    EXPECT_EQ(64, held.getFrameWidth());
    held.release();  // deleted by free although no longer cached
    EXPECT_EQ(1, SpriteManager::count());
}

// A later load under a held key moves the cache to the new sprite while the holder keeps the old
// one. Releasing the holder deletes only the old sprite; both used the same image, so one image
// remains.
TEST_F(SpriteTest, ANewSpriteUnderAHeldKeyLeavesTheOldOneToItsHolders) {
    writeFile("first.xml", "<sprite name=\"shared\"><image>sheet.png</image><anim name=\"old\"/></sprite>");
    writeFile("second.xml", "<sprite name=\"shared\"><image>sheet.png</image><anim name=\"new\"/></sprite>");
    get("first.xml");
    SpriteInstance held("shared");
    ASSERT_TRUE(held.hasSprite());
    Graphics::Sprite* old = held.getSprite();
    get("second.xml");  // registers another sprite under the key
    Graphics::Sprite* now = get("shared");
    ASSERT_NE(nullptr, now);
    EXPECT_NE(old, now);
    EXPECT_NE(nullptr, now->getAnimation("new"));
    EXPECT_NE(nullptr, held.getSprite()->getAnimation("old"));  // the holder keeps its own
    held.release();  // deletes the old one, not the cached one
    EXPECT_EQ(now, get("shared"));
    EXPECT_EQ(1, ImageManager::count());

    // flush deletes what nobody holds and keeps the rest
    SpriteInstance kept("shared");
    get("sheet.png");
    // Of the two cached sprites, 'sheet.png' from a plain get has 0 refs and is deleted, while
    // 'shared', held by kept, survives, leaving a count of 1.
    StdoutCapture out;
    SpriteManager::flush();
    EXPECT_TRUE(contains(out.text(), "INFO: SpriteManager.flush: Czyszczenie, 2 sprite'ow")) << out.text();
    EXPECT_TRUE(contains(out.text(), "SpriteManager.flush: Kasowanie sprite \"sheet.png\", refs 0"))
        << out.text();
    EXPECT_EQ(1, SpriteManager::count());
    EXPECT_EQ(now, get("shared"));
}
