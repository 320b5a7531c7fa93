// The floor of bench_startup: an SDL window with an OpenGL context opened as the render layer
// opens it (video subsystem, caption, swap control, 800x600 at 32 bits), cleared and swapped.
#include <GL/gl.h>
#include <SDL/SDL.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    SDL_WM_SetCaption("Vesmora", nullptr);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);
    if (!SDL_SetVideoMode(800, 600, 32, SDL_OPENGL)) {
        SDL_Quit();
        return 1;
    }
    glClearColor(0.0f, 0.5f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    SDL_Quit();
    return 0;
}
