// Drawing figures: the quads per second through the batch and through a vertex buffer, with
// buffer objects and with the client-array fallback (the arena scene is bench_scene). Needs a
// display (run under Xvfb) and the assembled game folder:
//     bench_render [GAME_FOLDER]        (default: ../game beside this program)
#include <GL/glew.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "GameWindow.h"
#include "core/Resource.h"
#include "graphics/Buffer.h"
#include "graphics/Image.h"
#include "graphics/ImageManager.h"
#include "graphics/Render.h"
#include "graphics/SpriteInstance.h"

namespace {

// Runs the same drawing test twice, once with buffer objects and once with the client-array
// fallback. Each pass first sends 20,000 quads a frame for 60 frames through drawImageRegion and
// flip. It then draws the same number of quads, built once into a SheetBuffer, with one drawBuffer
// call a frame. Each pass reports both rates in quads per second, next to a fixed figure of 300
// quads a frame at 60 frames per second.
typedef std::chrono::steady_clock Time;

double seconds(Time::time_point since) {
    return std::chrono::duration<double>(Time::now() - since).count();
}

// A vertex buffer textured with the fighter's image, or with texture 0 when the sprite has no
// image.
struct SheetBuffer : Render::Buffer {
    Graphics::Image* image;
    explicit SheetBuffer(Graphics::Image* image) : image(image) {}
    void bind() override { Render::bindTexture(image ? image->getTexture() : 0); }
    void fill(int quads) {
        clear();
        for (int i = 0; i < quads; ++i) {
            // Quads step 9 pixels across and wrap at 780. The division happens before the
            // multiplication by 12, so for i = 100, x = 900 % 780 = 120 and y = 900 / 780 * 12 =
            // 12.
            float x = static_cast<float>((i * 9) % 780), y = static_cast<float>((i * 9) / 780 * 12);
            // The four corners take a 0 to 0.125 corner of the texture, in opaque white.
            addVertex(x, y, 0, 0, 0, 255, 255, 255, 255);
            addVertex(x + 8, y, 0, 0.125f, 0, 255, 255, 255, 255);
            addVertex(x + 8, y + 12, 0, 0.125f, 0.125f, 255, 255, 255, 255);
            addVertex(x, y + 12, 0, 0, 0.125f, 255, 255, 255, 255);
        }
    }
};

void throughput(bool bufferObjects) {
    Render::setBufferObjectsEnabled(bufferObjects);
    SpriteInstance fighter("character/default/character.xml");
    Graphics::Image* image = fighter.getSprite() ? fighter.getSprite()->getImage() : nullptr;
    const int QUADS = 20000, FRAMES = 60;

    Time::time_point start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        for (int i = 0; i < QUADS; ++i)
            Render::drawImageRegion(image, static_cast<float>(i % 800), static_cast<float>(i % 600),
                                    0, 0, 0, 16, 16, 0, 0, 0);
        Render::flip();
    }
    // Waits for all queued GL work so the elapsed time includes the drawing itself, not just the
    // calls.
    glFinish();
    // For example, 20,000 quads × 60 frames done in 0.5 s gives 2,400,000 quads per second.
    double batch = QUADS * static_cast<double>(FRAMES) / seconds(start);

    SheetBuffer buffer(image);
    buffer.init();
    // The buffer is filled before the clock starts, so the second figure times drawing alone.
    buffer.fill(QUADS);
    start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        Render::drawBuffer(&buffer, 0, 0, 0, 255);
        Render::flip();
    }
    glFinish();
    double drawn = QUADS * static_cast<double>(FRAMES) / seconds(start);
    printf("%s: batch %.0f quads/s, vertex buffer %.0f quads/s; floor: %d quads a frame at 60 "
           "frames/s = %d quads/s\n",
           bufferObjects ? "buffer objects" : "client arrays", batch, drawn, 300, 300 * 60);
}

}  // namespace

int main(int argc, char** argv) {
    if (!openGameWindow(argc, argv, "bench_render")) return 1;
    printf("renderer: %s, OpenGL %s; buffer objects %s\n", glGetString(GL_RENDERER),
           glGetString(GL_VERSION), Render::hasBufferObjects() ? "available" : "missing");
    throughput(true);
    throughput(false);
    Render::clear();
    Resource::clear();
    return 0;
}
