#pragma once
#include "graphics/RefCounter.h"

struct SDL_Surface;

namespace Graphics {

// One picture uploaded as an OpenGL texture; shared through the image manager.
class Image : public RefCounter {
public:
    Image(unsigned texture, int width, int height, SDL_Surface* surface)
        : texture(texture), surface(surface), width(width), height(height) {}
    virtual ~Image() {}

    unsigned getTexture() const { return texture; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    SDL_Surface* getSurface() const { return surface; }

    unsigned texture;      // 0 until uploaded
    SDL_Surface* surface;  // decoded 32-bit pixels, or none
    int width, height;
};

}  // namespace Graphics
