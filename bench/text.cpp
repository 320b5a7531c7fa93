// Bitmap text figures: a full window of text (about 2,000 glyphs in the game's font) laid out
// and filled again every frame, against the same glyphs drawn from an unchanged buffer, with
// buffer objects and with the client-array fallback. Needs a display (run under Xvfb) and
// the assembled game folder:
//     bench_text [GAME_FOLDER]        (default: ../game beside this program)
#include <GL/glew.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "GameWindow.h"
#include "core/Resource.h"
#include "graphics/Render.h"
#include "graphics/Text.h"

namespace {

typedef std::chrono::steady_clock Time;

double seconds(Time::time_point since) {
    return std::chrono::duration<double>(Time::now() - since).count();
}

// Printable characters in words, enough to fill the window.
std::string page() {
    std::string s;
    int c = 0;
    for (int i = 0; i < 2600; ++i) {
        s += static_cast<char>(33 + (c++ % 94));
        if (i % 7 == 6) s += ' ';
    }
    return s;
}

void run(bool bufferObjects) {
    Render::setBufferObjectsEnabled(bufferObjects);
    UI::Text text;
    text.init("font/font_02.xml", page(), 790, 590, -1, -1, -1);
    text.flags &= ~UI::Text::OVERFLOW_Y;  // the lines that fit the window
    text.update();
    const int glyphs = text.buffer.getCount() / 4;
    const int FRAMES = 200;

    Time::time_point start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        text.dirty = true;  // layout and quads again, as after a change of text
        text.update();
        text.draw(5, 5, 0, 255);
        Render::flip();
    }
    glFinish();
    const double relaid = seconds(start) * 1000.0 / FRAMES;

    start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        text.update();  // unchanged: nothing to do
        text.draw(5, 5, 0, 255);
        Render::flip();
    }
    glFinish();
    const double kept = seconds(start) * 1000.0 / FRAMES;

    start = Time::now();
    for (int f = 0; f < FRAMES; ++f) {
        text.dirty = true;
        text.update();  // layout and quads alone, nothing drawn
    }
    const double layout = seconds(start) * 1000.0 / FRAMES;
    text.buffer.clear();

    printf("%s, %d glyphs in %d lines: laid out and drawn %.3f ms a frame, drawn from the "
           "unchanged buffer %.3f ms a frame (layout and quads alone %.3f ms); floor for 60 "
           "frames/s: 16.667 ms\n",
           bufferObjects ? "buffer objects" : "client arrays", glyphs,
           static_cast<int>(text.lines.size()), relaid, kept, layout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!openGameWindow(argc, argv, "bench_text")) return 1;
    printf("renderer: %s, OpenGL %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
    run(true);
    run(false);
    Render::clear();
    Resource::clear();
    return 0;
}
