// Drawing figures: the frame time of an arena scene (full-window background, ten animated
// fighters with shadows, a text-sized buffer of 256 quads) and the quads per second through
// the batch and through a vertex buffer, with buffer objects and with the client-array
// fallback. Needs a display (run under Xvfb) and the assembled game folder:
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

typedef std::chrono::steady_clock Time;

double seconds(Time::time_point since) {
    return std::chrono::duration<double>(Time::now() - since).count();
}

struct SheetBuffer : Render::Buffer {
    Graphics::Image* image;
    explicit SheetBuffer(Graphics::Image* image) : image(image) {}
    void bind() override { Render::bindTexture(image ? image->getTexture() : 0); }
    void fill(int quads) {
        clear();
        for (int i = 0; i < quads; ++i) {
            float x = static_cast<float>((i * 9) % 780), y = static_cast<float>((i * 9) / 780 * 12);
            addVertex(x, y, 0, 0, 0, 255, 255, 255, 255);
            addVertex(x + 8, y, 0, 0.125f, 0, 255, 255, 255, 255);
            addVertex(x + 8, y + 12, 0, 0.125f, 0.125f, 255, 255, 255, 255);
            addVertex(x, y + 12, 0, 0, 0.125f, 255, 255, 255, 255);
        }
    }
};

void scene(bool bufferObjects) {
    Render::setBufferObjectsEnabled(bufferObjects);
    SpriteInstance background("arena/default/bg.xml");
    SpriteInstance fighters[10], shadows[10];
    const char* poses[] = {"standing", "moving", "speaking", "defending", "falling"};
    for (int i = 0; i < 10; ++i) {
        fighters[i].setSprite("character/default/character.xml");
        shadows[i].setSprite("character/default/shadow.xml");
        fighters[i].setAnimation(poses[i % 5]);
        fighters[i].setDirection(i % 2 ? DIR_LEFT : DIR_RIGHT);
    }
    SheetBuffer text(fighters[0].getSprite() ? fighters[0].getSprite()->getImage() : nullptr);
    text.init();
    text.fill(256);

    const int FRAMES = 300;
    Time::time_point start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        Render::drawSprite(&background, 0, 0, 0, 0);
        for (int i = 0; i < 10; ++i) {
            fighters[i].update(1.0f / 60);
            float x = 60.0f + i * 70, y = 420.0f + (i % 3) * 50;
            Render::drawSprite(&shadows[i], x, y, 0, 0);
            Render::drawSprite(&fighters[i], x, y, 0, 0);
        }
        Render::drawBuffer(&text, 0, 0, 0, 255);
        Render::flip();
    }
    glFinish();
    double ms = seconds(start) * 1000.0 / FRAMES;
    printf("arena scene, %s: %.3f ms a frame (%.0f frames/s); floor for 60 frames/s: 16.667 ms\n",
           bufferObjects ? "buffer objects" : "client arrays", ms, 1000.0 / ms);
}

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
    glFinish();
    double batch = QUADS * static_cast<double>(FRAMES) / seconds(start);

    SheetBuffer buffer(image);
    buffer.init();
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
    scene(true);
    scene(false);
    throughput(true);
    throughput(false);
    Render::clear();
    Resource::clear();
    return 0;
}
