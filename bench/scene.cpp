// A drawn arena scene (the default background and ten animated fighters with their shadows,
// drawn through the render layer and ended by Render::flip) against the floor of a frame that
// only clears and swaps. Needs a display (run under Xvfb) and the assembled game folder:
//     bench_scene [GAME_FOLDER]        (default: ../game beside this program)
#include <GL/glew.h>
#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>

#include "GameWindow.h"
#include "core/Resource.h"
#include "graphics/Render.h"
#include "graphics/SpriteInstance.h"

namespace {

typedef std::chrono::steady_clock Time;

const int FRAMES = 300;
const int ROUNDS = 5;

// Milliseconds a frame, the best round of FRAMES frames.
template <class F>
double bestMsPerFrame(F frame) {
    double best = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {
        glFinish();
        Time::time_point t0 = Time::now();
        for (int f = 0; f < FRAMES; ++f) frame();
        glFinish();
        double ms = std::chrono::duration<double, std::milli>(Time::now() - t0).count() / FRAMES;
        if (ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (!openGameWindow(argc, argv, "bench_scene")) return 1;
    printf("renderer: %s, OpenGL %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
    {
        SpriteInstance background("arena/default/bg.xml");
        SpriteInstance fighters[10], shadows[10];
        const char* poses[] = {"standing", "moving", "speaking", "defending", "falling"};
        for (int i = 0; i < 10; ++i) {
            fighters[i].setSprite("character/default/character.xml");
            shadows[i].setSprite("character/default/shadow.xml");
            fighters[i].setAnimation(poses[i % 5]);
            fighters[i].setDirection(i % 2 ? DIR_LEFT : DIR_RIGHT);
        }
        if (!background.hasSprite() || !fighters[0].hasSprite() || !shadows[0].hasSprite()) {
            fprintf(stderr, "bench_scene: the default arena or fighter is missing\n");
            return 1;
        }

        double floor = bestMsPerFrame([] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapBuffers();
        });
        double scene = bestMsPerFrame([&] {
            Render::drawSprite(&background, 0, 0, 0, 0);
            for (int i = 0; i < 10; ++i) {
                fighters[i].update(1.0f / 60);
                float x = 60.0f + i * 70, y = 420.0f + (i % 3) * 50;
                Render::drawSprite(&shadows[i], x, y, 0, 0);
                Render::drawSprite(&fighters[i], x, y, 0, 0);
            }
            Render::flip();
        });
        printf("arena scene (background, ten fighters with shadows): %.3f ms a frame "
               "(%.0f frames/s)\n",
               scene, 1000.0 / scene);
        printf("floor, clear and swap only: %.3f ms a frame (%.0f frames/s); ratio %.2f\n", floor,
               1000.0 / floor, scene / floor);
    }
    Render::clear();
    Resource::clear();
    return 0;
}
