/*
 * Checks the renderer's drawing calls by reading back the pixels they leave: images placed by
 * their origin, tinted and faded, turned in degrees, batched by texture in draw order, moved by a
 * camera or squeezed into a viewport, sprites by frame and facing, inputs with nothing to draw,
 * and vertex buffers with and without buffer objects along with the GL state they leave. DrawTest
 * writes the quadrant picture, loads it through ImageManager and paints the window black; each
 * test draws, then shot() flushes the batch and reads the frame.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "GraphicsFixture.h"
#include "graphics/Buffer.h"
#include "graphics/Camera.h"
#include "graphics/Image.h"
#include "graphics/ImageManager.h"
#include "graphics/Render.h"
#include "graphics/SpriteInstance.h"
#include "graphics/SpriteManager.h"

using namespace testsupport;

namespace {

struct DrawTest : WindowTest {
    Graphics::Image* quad = nullptr;
    void SetUp() override {
        WindowTest::SetUp();
        writeQuadrants("quad.png");
        quad = ImageManager::load("quad.png");
        ASSERT_NE(nullptr, quad);
        blackBackground();
    }
};

}  // namespace

TEST_F(DrawTest, ImagesLandAtTheirOriginWithColourAndAlpha) {
    Render::drawImage(quad, 100, 100, 0, 0, 0, 0);
    Render::drawImage(quad, 216, 116, 0, 0, 16, 16);  // origin (16, 16): top left at (200, 100)
    Render::setColour(128, 128, 128, 255);
    Render::drawImage(quad, 300, 100, 0, 0, 0, 0);
    // Colour goes back to white first, so the next picture is changed by alpha alone.
    Render::setColour(255, 255, 255, 255);
    Render::setAlpha(64);
    Render::drawImage(quad, 400, 100, 0, 0, 0, 0);
    Screenshot s = shot();

    EXPECT_PIXEL(s, 100, 100, 255, 0, 0);
    EXPECT_PIXEL(s, 115, 115, 255, 0, 0);
    EXPECT_PIXEL(s, 116, 100, 0, 255, 0);
    EXPECT_PIXEL(s, 100, 116, 0, 0, 255);
    EXPECT_PIXEL(s, 124, 124, 128, 128, 128);  // white at alpha 128 over black
    EXPECT_PIXEL(s, 99, 100, 0, 0, 0);
    EXPECT_PIXEL(s, 132, 100, 0, 0, 0);
    EXPECT_PIXEL(s, 100, 132, 0, 0, 0);

    EXPECT_PIXEL(s, 200, 100, 255, 0, 0);
    EXPECT_PIXEL(s, 199, 100, 0, 0, 0);
    EXPECT_PIXEL(s, 231, 131, 128, 128, 128);

    EXPECT_PIXEL(s, 305, 105, 128, 0, 0);  // colour modulates the texture
    EXPECT_PIXEL(s, 325, 105, 0, 128, 0);

    EXPECT_PIXEL(s, 405, 105, 64, 0, 0);   // alpha 64 over black
    // The bottom right quadrant already has alpha 128, so under the global 64 its white lands near
    // 255 x 128/255 x 64/255, which is 32.
    EXPECT_PIXEL(s, 425, 125, 32, 32, 32);
}

TEST_F(DrawTest, RotationTurnsAboutTheOrigin) {
    // The fifth argument is the angle in degrees; with origin (0, 0) a picture point (px, py)
    // lands at (300 - py, 300 + px), so red (8, 8) shows at (292, 308) and green (24, 8) at (292,
    // 324).
    Render::drawImage(quad, 300, 300, 0, 90, 0, 0);
    // Turned 180 about origin (16, 16), a point lands at (516 - px, 316 - py): red (8, 8) at (508,
    // 308).
    Render::drawImage(quad, 500, 300, 0, 180, 16, 16);
    Screenshot s = shot();
    // 90 degrees: the image's x axis points down, its y axis to the left
    EXPECT_PIXEL(s, 292, 308, 255, 0, 0);
    EXPECT_PIXEL(s, 292, 324, 0, 255, 0);
    EXPECT_PIXEL(s, 276, 308, 0, 0, 255);
    EXPECT_PIXEL(s, 302, 308, 0, 0, 0);
    // 180 degrees about the centre: red ends bottom right, green bottom left
    EXPECT_PIXEL(s, 508, 308, 255, 0, 0);
    EXPECT_PIXEL(s, 492, 308, 0, 255, 0);
    EXPECT_PIXEL(s, 508, 292, 0, 0, 255);
}

TEST_F(DrawTest, SameTextureBatchesAndAnotherKeepsTheOrder) {
    writeSolid("blue.png", 8, 8, 0, 0, 255);
    Graphics::Image* blue = ImageManager::load("blue.png");
    ASSERT_NE(nullptr, blue);
    Render::flushBatch();
    unsigned calls = Render::getDrawCalls();

    // Two regions of one texture wait in the batch with no draw call; the new texture flushes them
    // as one call and starts a batch of one, and the last quad plus the flush in shot() bring the
    // count to three.
    Render::drawImageRegion(quad, 10, 10, 0, 0, 0, 16, 16, 0, 0, 0);
    Render::drawImageRegion(quad, 30, 10, 0, 0, 0, 16, 16, 0, 0, 0);
    EXPECT_EQ(2, Render::getBatchSize());
    EXPECT_EQ(calls, Render::getDrawCalls());
    Render::drawImage(blue, 20, 10, 0, 0, 0, 0);  // another texture: the two red go first
    EXPECT_EQ(calls + 1, Render::getDrawCalls());
    EXPECT_EQ(1, Render::getBatchSize());
    Render::drawImageRegion(quad, 24, 10, 0, 0, 0, 16, 16, 0, 0, 0);
    Screenshot s = shot();
    EXPECT_EQ(calls + 3, Render::getDrawCalls());
    EXPECT_PIXEL(s, 22, 12, 0, 0, 255);   // blue over the first red
    EXPECT_PIXEL(s, 26, 12, 255, 0, 0);   // the last red over blue
    EXPECT_PIXEL(s, 12, 12, 255, 0, 0);
}

TEST_F(DrawTest, CameraMovesTheWorldButNotTheScreen) {
    Render::Camera camera;
    camera.set(0, 0, 800, 600, Vec4(10.7f, -3.2f, 0, 0));
    // Both coordinates are truncated toward zero, 10.7 to 10 and -3.2 to -3, and world drawing
    // shifts by minus those.
    EXPECT_EQ(10, camera.getIntX());
    EXPECT_EQ(-3, camera.getIntY());
    Render::setCamera(&camera);
    Render::flip();  // the camera is applied at the start of a frame
    Render::drawImage(quad, 100, 100, 0, 0, 0, 0);  // world: lands at (90, 103)
    Render::setMode(Render::MODE_SCREEN_TEXTURED);
    Render::drawImage(quad, 200, 100, 0, 0, 0, 0);  // window pixels
    Screenshot s = shot();
    EXPECT_PIXEL(s, 90, 103, 255, 0, 0);
    // The flip replaced the black background, so uncovered pixels show the fresh frame's colour
    // (0, 128, 255) instead.
    EXPECT_PIXEL(s, 89, 103, 0, 128, 255);
    EXPECT_PIXEL(s, 90, 102, 0, 128, 255);
    EXPECT_PIXEL(s, 200, 100, 255, 0, 0);
    EXPECT_PIXEL(s, 199, 100, 0, 128, 255);

    // a viewport of the lower right quarter: the world shrinks into it
    camera.set(400, 0, 400, 300, Vec4());
    Render::flip();
    Render::drawImage(quad, 0, 0, 0, 0, 0, 0);
    Screenshot q = shot("-viewport");
    // The 800x600 world maps onto the 400x300 viewport at half scale, so picture point (6, 6)
    // lands at (403, 303) and green (22, 6) at (411, 303).
    EXPECT_PIXEL(q, 403, 303, 255, 0, 0);
    EXPECT_PIXEL(q, 411, 303, 0, 255, 0);
    EXPECT_PIXEL(q, 397, 303, 0, 128, 255);
    // The camera is a local about to go out of scope; afterwards Render must hold some other
    // camera.
    Render::setCamera(nullptr);
    EXPECT_NE(&camera, Render::getCamera());
}

// setPosition on a MovingCamera only sets the target: after an update, and even when called
// through a Camera reference, its own x stays 0.
TEST(Camera, MovingCameraOnlyKeepsItsTarget) {
    Render::MovingCamera camera;
    camera.setPosition(Vec4(5, 6, 7, 0));
    camera.update();
    EXPECT_EQ(0, camera.getX());
    EXPECT_EQ(5, camera.getTarget().x);
    Render::Camera& base = camera;
    base.setPosition(Vec4(1, 1, 1, 0));
    EXPECT_EQ(0, camera.getX());
}

TEST_F(DrawTest, SpritesDrawTheirFrameAndDirection) {
    // Facing right: the left half of the picture; facing left: its right half.
    writeFile("s.xml",
              "<sprite><image>quad.png</image>"
              "<anim name=\"stand\"><dir value=\"right\" spd=\"0\">"
              "<frame x=\"0\" y=\"0\" w=\"16\" h=\"32\" sx=\"8\" sy=\"32\"/></dir>"
              "<dir value=\"left\" spd=\"0\">"
              "<frame x=\"16\" y=\"0\" w=\"16\" h=\"32\" sx=\"8\" sy=\"32\"/></dir></anim>"
              "</sprite>");
    SpriteInstance right("s.xml");
    SpriteInstance left("s.xml");
    left.setDirection(DIR_LEFT);
    right.setDirection(DIR_RIGHT);
    Render::drawSprite(&right, 100, 200, 0, 0);
    Render::drawSprite(&left, 200, 200, 0, 0);
    // drawSpriteFrame takes the animation, facing and frame directly, so the same sprite drawn
    // with DIR_LEFT shows the green right half at x 292.
    Render::drawSpriteFrame(right.getSprite(), 300, 200, 0, 0, 0, DIR_LEFT, 0);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 92, 168, 255, 0, 0);   // origin (8, 32) lands on (100, 200)
    EXPECT_PIXEL(s, 92, 199, 0, 0, 255);
    EXPECT_PIXEL(s, 91, 168, 0, 0, 0);
    EXPECT_PIXEL(s, 100, 200, 0, 0, 0);
    EXPECT_PIXEL(s, 192, 168, 0, 255, 0);
    EXPECT_PIXEL(s, 292, 168, 0, 255, 0);
}

TEST_F(DrawTest, NothingToDrawDrawsNothing) {
    SpriteInstance empty;
    writeFile("hollow.xml", "<sprite><image>quad.png</image><anim name=\"x\"/></sprite>");
    SpriteInstance hollow("hollow.xml");
    ASSERT_TRUE(hollow.hasSprite());
    hollow.update(1.0f);
    // A copy of the hollow instance is pointed at animation 7, which does not exist.
    SpriteInstance beyond(hollow);
    beyond.setAnimation(7);
    // Each call here lacks something to draw: a null image, sprite or buffer, an instance with no
    // sprite, an animation with no facings, an animation index past the end, or an animation or
    // facing the sprite lacks; none may add to the batch or mark the window.
    Render::drawImage(nullptr, 10, 10, 0, 0, 0, 0);
    Render::drawImageRegion(nullptr, 10, 10, 0, 0, 0, 5, 5, 0, 0, 0);
    Render::drawSprite(nullptr, 10, 10, 0, 0);
    Render::drawSprite(&empty, 10, 10, 0, 0);
    Render::drawSprite(&hollow, 10, 10, 0, 0);
    Render::drawSprite(&beyond, 10, 10, 0, 0);
    Render::drawSpriteFrame(nullptr, 10, 10, 0, 0, 0, 0, 0);
    Render::drawSpriteFrame(hollow.getSprite(), 10, 10, 0, 0, 0, 2, 0);
    Render::drawSpriteFrame(hollow.getSprite(), 10, 10, 0, 0, 5, 2, 0);
    Render::drawSpriteFrame(hollow.getSprite(), 10, 10, 0, 0, 0, 9, 0);
    Render::drawBuffer(nullptr, 10, 10, 0, 255);
    EXPECT_EQ(0, Render::getBatchSize());
    Screenshot s = shot();
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3) EXPECT_PIXEL(s, x, y, 0, 0, 0);
}

TEST_F(DrawTest, FramesFarOutsideThePictureRepeatIt) {
    // A frame whose rectangle starts at the largest coordinates a description can give.
    writeSolid("green.png", 8, 8, 0, 255, 0);
    // 2147483647 is the largest int, so the frame's texture coordinates lie far outside the 8x8
    // picture; both the sprite path and the buffer path must still show green inside the frame's 8
    // columns and nothing past them.
    writeFile("far.xml",
              "<sprite><image>green.png</image><anim><dir spd=\"0\">"
              "<frame x=\"2147483647\" y=\"2147483647\" w=\"8\" h=\"8\"/></dir></anim></sprite>");
    SpriteInstance far("far.xml");
    ASSERT_TRUE(far.hasSprite());
    Render::drawSprite(&far, 100, 100, 0, 0);
    Render::Buffer2D buffer;
    buffer.setSprite("far.xml");
    buffer.init();
    buffer.addFrame(0, DIR_DOWN, 0, 200, 100, 0, 255, 255, 255, 255);
    Render::drawBuffer(&buffer, 0, 0, 0, 255);
    Screenshot s = shot();
    EXPECT_PIXEL(s, 104, 104, 0, 255, 0);
    EXPECT_PIXEL(s, 204, 104, 0, 255, 0);
    EXPECT_PIXEL(s, 109, 104, 0, 0, 0);
}

namespace {

// A quad of the test picture, drawn from a buffer.
struct QuadBuffer : Render::Buffer {
    Graphics::Image* image;
    explicit QuadBuffer(Graphics::Image* image) : image(image) {}
    void bind() override { Render::bindTexture(image->getTexture()); }
    // Four corners from the top left round to the bottom left, with texture coordinates 0 to 1, so
    // the whole picture covers x to x + 32 and y to y + 32 at full white.
    void fill(float x, float y) {
        addVertex(x, y, 0, 0, 0, 255, 255, 255, 255);
        addVertex(x + 32, y, 0, 1, 0, 255, 255, 255, 255);
        addVertex(x + 32, y + 32, 0, 1, 1, 255, 255, 255, 255);
        addVertex(x, y + 32, 0, 0, 1, 255, 255, 255, 255);
    }
};

// Samples the red, green and blue quadrants of a quad placed at (x, y), and the column just left
// of it, which must stay black.
void expectQuadAt(const Screenshot& s, int x, int y) {
    EXPECT_PIXEL(s, x + 2, y + 2, 255, 0, 0);
    EXPECT_PIXEL(s, x + 20, y + 2, 0, 255, 0);
    EXPECT_PIXEL(s, x + 2, y + 20, 0, 0, 255);
    EXPECT_PIXEL(s, x - 1, y + 2, 0, 0, 0);
}

}  // namespace

TEST_F(DrawTest, BufferUploadsOnceAndDrawsFromTheBufferObject) {
    ASSERT_TRUE(Render::hasBufferObjects());
    QuadBuffer buffer(quad);
    ASSERT_TRUE(buffer.init());
    EXPECT_NE(0u, buffer.getId());
    buffer.fill(0, 0);
    // The first draw uploads the vertices and empties the memory copy, while getCount still
    // reports 4 for later draws of the uploaded data.
    Render::drawBuffer(&buffer, 100, 100, 0, 255);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(4, buffer.getCount());
    Render::drawBuffer(&buffer, 200, 100, 0, 255);  // the same data, no upload
    Render::drawImage(quad, 300, 100, 0, 0, 0, 0);   // the batch still works afterwards
    Screenshot s = shot();
    expectQuadAt(s, 100, 100);
    expectQuadAt(s, 200, 100);
    expectQuadAt(s, 300, 100);
    // GL_ARRAY_BUFFER must be unbound afterwards; while a buffer is bound, the client-array
    // pointers of later batched draws would be read as offsets into it.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);
}

TEST_F(DrawTest, WithoutBufferObjectsBuffersDrawFromMemory) {
    Render::setBufferObjectsEnabled(false);
    QuadBuffer buffer(quad);
    StdoutCapture out;
    // With buffer objects turned off, init fails and prints a FAIL line, and the vertices stay in
    // memory, so every draw uses them again.
    EXPECT_FALSE(buffer.init());
    EXPECT_TRUE(contains(out.text(), "FAIL: Buffer.init: Nie udalo sie dostac bufora (0, 0)"))
        << out.text();
    buffer.fill(0, 0);
    Render::drawBuffer(&buffer, 100, 100, 0, 255);
    EXPECT_FALSE(buffer.isEmpty());
    Render::drawBuffer(&buffer, 200, 100, 0, 255);
    buffer.clear();  // nothing is drawn after a clear
    Render::drawBuffer(&buffer, 300, 100, 0, 255);
    Screenshot s = shot();
    expectQuadAt(s, 100, 100);
    expectQuadAt(s, 200, 100);
    EXPECT_PIXEL(s, 302, 102, 0, 0, 0);
    // The setting outlives the test, so it is turned back on for the tests that follow.
    Render::setBufferObjectsEnabled(true);
}

TEST(RenderDriver, OpenGl15DriverProvidesBufferObjects) {
    // Mesa reads this variable and reports the given GL version; buffer objects are core from 1.5,
    // so Render must find them there.
    setenv("MESA_GL_VERSION_OVERRIDE", "1.5", 1);
    TempDir dir;
    Render::setCaption("Vesmora");
    ASSERT_TRUE(Render::init(800, 600, false));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(0, std::string(version).compare(0, 3, "1.5")) << version;
    EXPECT_TRUE(Render::hasBufferObjects());
    Render::clear();
}

TEST_F(DrawTest, BufferMovesOnlyItselfWhateverMatrixWasSelected) {
    QuadBuffer buffer(quad);
    ASSERT_TRUE(buffer.init());
    buffer.fill(0, 0);
    glMatrixMode(GL_PROJECTION);  // left selected by some other drawing
    Render::drawBuffer(&buffer, 100, 100, 0, 255);
    Render::drawImage(quad, 300, 100, 0, 0, 0, 0);  // not moved by the buffer's offset
    Screenshot s = shot();
    expectQuadAt(s, 100, 100);
    expectQuadAt(s, 300, 100);
    // Had the buffer's offset of (100, 100) stayed on the matrix, the image drawn at (300, 100)
    // would land at (400, 200); that spot must stay black.
    EXPECT_PIXEL(s, 402, 202, 0, 0, 0);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // Depths of 1 show that any matrix pushed for the buffer was popped again.
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(1, depth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(1, depth);
}

TEST_F(DrawTest, ErrorsLeftByEarlierCallsFailNoLoad) {
    writeSolid("late.png", 8, 8, 0, 255, 0);
    glEnable(0x1234);  // an invalid enum, left unread
    // The load must not take the stale error left in GL's queue as its own failure; the same holds
    // for the buffer's init below.
    Graphics::Image* late = ImageManager::load("late.png");
    ASSERT_NE(nullptr, late);
    glEnable(0x1234);
    QuadBuffer buffer(quad);
    EXPECT_TRUE(buffer.init());
    buffer.fill(100, 100);
    Render::drawBuffer(&buffer, 0, 0, 0, 255);
    Render::drawImage(late, 200, 100, 0, 0, 0, 0);
    Screenshot s = shot();
    expectQuadAt(s, 100, 100);
    EXPECT_PIXEL(s, 204, 104, 0, 255, 0);
}
