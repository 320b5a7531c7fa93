#pragma once
#include <string>

#include "graphics/Image.h"

struct SDL_Surface;

// Keeps one Graphics::Image per file name. Lookups take no reference: a holder grabs the
// image and hands it back to free, which deletes it once nothing holds it. Main thread
// only (textures need the OpenGL context).
namespace ImageManager {

// Decodes the file (through the resource manager), uploads it and forgets the pixels.
Graphics::Image* load(const std::string& name);
// From pixels decoded by the caller, who keeps its surface; the converted copy stays.
Graphics::Image* load(const std::string& name, SDL_Surface* surface);
// Raw pixel data is not supported: always none.
Graphics::Image* load(const std::string& name, const void* pixels, int width, int height,
                      int value);

void free(Graphics::Image* image);
void flush();
void clear();
void reload();

bool loadGfx(const std::string& name, Graphics::Image* image);
bool loadTex(const std::string& name, Graphics::Image* image);
void reloadImage(const std::string& name, Graphics::Image* image);
void destroyImage(const std::string& name, Graphics::Image* image);

// Number of cached images.
int count();

}  // namespace ImageManager
