// Preloaded into a program by bench_startup: the first buffer swap writes one byte to the
// descriptor named by VESMORA_FIRST_FRAME_FD and ends the process, so the time from the
// start of the program to its first frame on screen can be read from outside.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void SDL_GL_SwapBuffers(void) {
    typedef void (*Swap)(void);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    if (real) real();
    const char* fd = getenv("VESMORA_FIRST_FRAME_FD");
    if (!fd) return;
    const char done = 1;
    if (write(atoi(fd), &done, 1) != 1) _exit(1);
    _exit(0);
}
