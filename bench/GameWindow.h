#pragma once
// Shared start of the benchmarks that use the game's content: the game folder as working
// directory (the first argument, or build/game next to the benchmark) with its resources,
// and for the drawing ones the game's window.
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/Resource.h"
#include "graphics/Render.h"

inline bool openGameFolder(int argc, char** argv, const char* name) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n <= 0) return false;
        self[n] = 0;
        folder = std::string(self).substr(0, std::string(self).rfind('/')) + "/../game";
    }
    if (chdir(folder.c_str()) != 0 || !Resource::open("data.ini")) {
        fprintf(stderr, "%s: no game folder at %s\n", name, folder.c_str());
        return false;
    }
    return true;
}

inline bool openGameWindow(int argc, char** argv, const char* name) {
    if (!openGameFolder(argc, argv, name)) return false;
    Render::setCaption("Vesmora");
    if (!Render::init(800, 600, false)) {
        fprintf(stderr, "%s: no window (%s); run it under Xvfb\n", name, SDL_GetError());
        return false;
    }
    return true;
}
