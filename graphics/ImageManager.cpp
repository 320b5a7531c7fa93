/*
 * Caches one OpenGL texture per name. On a miss, load builds an Image, decodes the file into a
 * display-format surface with loadGfx, uploads it with loadTex and stores it in a static map. A
 * failure at any step goes through discard, which deletes the texture, the surface and the Image
 * itself. free, flush and clear delete only entries whose reference count is zero or less. reload
 * rebuilds every texture, decoding the file again when no surface was kept.
 */
#include <GL/glew.h>

#include "graphics/ImageManager.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <map>
#include <new>

#include "core/Log.h"
#include "core/Resource.h"
#include "graphics/Render.h"

namespace {

// images() builds the map on first use, so it exists whenever any function here first runs.
typedef std::map<std::string, Graphics::Image*> ImageMap;

ImageMap& images() {
    static ImageMap map;
    return map;
}

// Masks of 32-bit pixels whose bytes lie in memory in the order r, g, b, a (or b, g, r, a).
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
const Uint32 BYTE0 = 0xff000000, BYTE1 = 0x00ff0000, BYTE2 = 0x0000ff00, BYTE3 = 0x000000ff;
#else
// Each mask selects one memory byte of a 32-bit pixel, so masks BYTE0..BYTE3 for r, g, b, a mean
// bytes laid out r, g, b, a on either byte order.
const Uint32 BYTE0 = 0x000000ff, BYTE1 = 0x0000ff00, BYTE2 = 0x00ff0000, BYTE3 = 0xff000000;
#endif

bool hasMasks(const SDL_PixelFormat* f, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
    return f->BitsPerPixel == 32 && f->Rmask == r && f->Gmask == g && f->Bmask == b &&
           f->Amask == a;
}

// Uploads level 0 of the bound 2D texture from the surface, whatever its pixel layout: rows of
// r, g, b, a or b, g, r, a bytes go up as they are, any other layout through a copy in r, g,
// b, a order (a surface without alpha comes out opaque). False when that copy cannot be made.
bool uploadPixels(SDL_Surface* surface, int width, int height) {
    // Without a surface the texture gets storage of the given size with undefined contents.
    if (!surface) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        return true;
    }
    const SDL_PixelFormat* f = surface->format;
    GLenum order = 0;
    // Pixels go up directly only when rows are packed at 4 bytes a pixel with no padding: a
    // 10-pixel row must be 40 bytes.
    if (surface->pitch == surface->w * 4) {
        if (hasMasks(f, BYTE0, BYTE1, BYTE2, BYTE3))
            order = GL_RGBA;
        else if (hasMasks(f, BYTE2, BYTE1, BYTE0, BYTE3))
            order = GL_BGRA;
    }
    SDL_Surface* copy = nullptr;
    if (!order) {
        // The 1x1 surface exists only to provide the r, g, b, a pixel format to convert into, and
        // is freed right after.
        SDL_Surface* like =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, BYTE0, BYTE1, BYTE2, BYTE3);
        if (like) copy = SDL_ConvertSurface(surface, like->format, SDL_SWSURFACE);
        SDL_FreeSurface(like);
        if (!copy) return false;
        order = GL_RGBA;
    }
    SDL_Surface* source = copy ? copy : surface;
    // Locking makes pixels valid for surfaces that need it before they are read.
    SDL_LockSurface(source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, order, GL_UNSIGNED_BYTE,
                 source->pixels);
    SDL_UnlockSurface(source);
    if (copy) SDL_FreeSurface(copy);
    return true;
}

void discard(Graphics::Image* image) {
    // Quads of this texture still waiting in the batch are drawn before it goes.
    if (image->texture && image->texture == Render::getBoundTexture()) Render::bindTexture(0);
    if (image->texture) glDeleteTextures(1, &image->texture);
    if (image->surface) SDL_FreeSurface(image->surface);
    delete image;
}

}  // namespace

Graphics::Image* ImageManager::load(const std::string& name) {
    ImageMap::iterator cached = images().find(name);
    // A cached hit returns the same pointer without taking a reference.
    if (cached != images().end()) return cached->second;

    // nothrow makes a failed allocation return null instead of throwing.
    Graphics::Image* image = new (std::nothrow) Graphics::Image(0, 0, 0, nullptr);
    if (!image) {
        Log::fail("ImageManager.load: Nie udalo sie zajac miejsca na \"%s\"", name.c_str());
        return nullptr;
    }
    if (!loadGfx(name, image)) {
        Log::fail("ImageManager.load: Nie udalo sie wczytac grafiki \"%s\"", name.c_str());
        // discard also frees a texture or surface that a failed step left behind.
        discard(image);
        return nullptr;
    }
    if (!loadTex(name, image)) {
        Log::fail("ImageManager.load: Nie udalo sie wygenerowac tekstury \"%s\"", name.c_str());
        discard(image);
        return nullptr;
    }
    // Only the texture is kept; with surface null, reloadImage must decode the file again.
    SDL_FreeSurface(image->surface);
    image->surface = nullptr;
    Log::debug("ImageManager.load: Wczytano \"%s\"", name.c_str());
    images()[name] = image;
    return image;
}

Graphics::Image* ImageManager::load(const std::string& name, SDL_Surface* surface) {
    ImageMap::iterator cached = images().find(name);
    if (cached != images().end()) return cached->second;
    if (!surface) return nullptr;

    Log::debug("ImageManger.load(srf): Wczytywanie \"%s\"", name.c_str());
    Graphics::Image* image = new (std::nothrow)
        Graphics::Image(0, surface->w, surface->h, SDL_DisplayFormatAlpha(surface));
    if (!image) {
        Log::fail("ImageManager.load(srf): Nie udalo sie zajac pamieci na \"%s\"", name.c_str());
        return nullptr;
    }
    if (!loadTex(name, image)) {
        Log::fail("ImageManager.load: Nie udalo sie wygenerowac tekstury \"%s\"", name.c_str());
        discard(image);
        return nullptr;
    }
    images()[name] = image;
    return image;
}

Graphics::Image* ImageManager::load(const std::string& name, const void* pixels, int width,
                                    int height, int) {
    ImageMap::iterator cached = images().find(name);
    if (cached != images().end()) return cached->second;
    // A cached name is returned before these checks, so only new names must pass them.
    if (!pixels || width < 0 || height < 0) return nullptr;

    Log::debug("ImageManger.load(pixs): Wczytywanie \"%s\"", name.c_str());
    Graphics::Image* image = new (std::nothrow) Graphics::Image(0, width, height, nullptr);
    if (!image) {
        Log::fail("ImageManager.load(pixs): Nie udalo sie zajac pamieci na \"%s\"", name.c_str());
        return nullptr;
    }
    // No decoder for raw pixels exists.
    Log::debug("ImageManager.loadGfx(pixs): NOPE");
    Log::fail("ImageManager.load(pixs): Nie udalo sie wygenerowac bitmapy \"%s\"", name.c_str());
    discard(image);
    return nullptr;
}

bool ImageManager::loadGfx(const std::string& name, Graphics::Image* image) {
    char* buffer = Resource::read(name);
    if (!buffer) {
        Log::fail("ImageManager.loadGfx: Nie udalo sie wczytac grafiki \"%s\"", name.c_str());
        return false;
    }
    SDL_Surface* decoded =
        IMG_Load_RW(SDL_RWFromMem(buffer, static_cast<int>(Resource::lastSize())), 1);
    delete[] buffer;
    if (!decoded) {
        Log::fail("ImageManager.loadGfx: Nie udalo sie zdekompresowac grafiki \"%s\"\n\terr: %s",
                  name.c_str(), IMG_GetError());
        return false;
    }
    // Converting to the display's format needs a window; without one (a headless server)
    // there is nothing to convert to.
    SDL_Surface* converted = SDL_GetVideoSurface() ? SDL_DisplayFormatAlpha(decoded) : nullptr;
    // The decoded surface is freed whether or not conversion worked; only the converted one is
    // kept.
    SDL_FreeSurface(decoded);
    if (!converted) {
        Log::fail("ImageManager.loadGfx: Nie udalo sie przekonwertowac grafiki \"%s\"",
                  name.c_str());
        return false;
    }
    // An existing surface is freed before it is replaced, so this can run again on a loaded image.
    if (image->surface) SDL_FreeSurface(image->surface);
    image->surface = converted;
    image->width = converted->w;
    image->height = converted->h;
    return true;
}

bool ImageManager::loadTex(const std::string& name, Graphics::Image* image) {
    // texture is zeroed so a failed generation leaves 0. Binding 0 lets batched quads be drawn
    // first, and earlier errors are drained so glGetError reports only the generation.
    image->texture = 0;
    Render::bindTexture(0);
    Render::drainErrors();
    glGenTextures(1, &image->texture);
    GLenum error = glGetError();
    if (image->texture == 0 || error != GL_NO_ERROR) {
        Log::fail("ImageManager.loadTex: Nie udalo sie dostac tekstury dla \"%s\"", name.c_str());
        return false;
    }
    Render::bindTexture(image->texture);
    const bool uploaded = uploadPixels(image->surface, image->width, image->height);
    // Nearest filtering samples texels without blending them; repeat wrapping tiles coordinates
    // outside 0..1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    error = glGetError();
    // Either a failed upload or any GL error from the upload or parameter calls makes the whole
    // step fail.
    if (!uploaded || error != GL_NO_ERROR) {
        Log::fail("ImageManager.loadTex: Nie udalo sie wygenerowac tekstury dla \"%s\"\n\terr: %04X (%d)",
                  name.c_str(), error, error);
        return false;
    }
    return true;
}

void ImageManager::reloadImage(const std::string& name, Graphics::Image* image) {
    // A surface is decoded again only when none was kept, as for images loaded from a file.
    if (!image->surface) loadGfx(name, image);
    loadTex(name, image);
}

void ImageManager::destroyImage(const std::string&, Graphics::Image* image) { discard(image); }

void ImageManager::free(Graphics::Image* image) {
    for (ImageMap::iterator it = images().begin(); it != images().end(); ++it) {
        if (it->second != image) continue;
        // A held image stays cached, and a pointer not in the map is left alone.
        if (image->getRefs() <= 0) {
            Log::debug("ImageManager.free: Kasowanie \"%s\"", it->first.c_str());
            destroyImage(it->first, image);
            // Erasing invalidates it, so the function returns at once instead of advancing.
            images().erase(it);
        }
        return;
    }
}

void ImageManager::flush() {
    for (ImageMap::iterator it = images().begin(); it != images().end();) {
        if (it->second->getRefs() <= 0) {
            Log::debug("ImageManager.flush: Kasowanie \"%s\"", it->first.c_str());
            destroyImage(it->first, it->second);
            // erase returns the next iterator, which keeps the walk valid while entries are
            // removed.
            it = images().erase(it);
        } else {
            ++it;
        }
    }
}

void ImageManager::clear() {
    if (images().empty()) return;
    Log::info("ImageManager.clear: Czyszczenie, %d obrazków", static_cast<int>(images().size()));
    for (ImageMap::iterator it = images().begin(); it != images().end();) {
        // Held images survive clear and are logged with their reference count.
        if (it->second->getRefs() > 0) {
            Log::debug("ImageManager.clear: Obrazek \"%s\" ma %d referencji", it->first.c_str(),
                       it->second->getRefs());
            ++it;
        } else {
            destroyImage(it->first, it->second);
            it = images().erase(it);
        }
    }
    Log::ok("ImageManager.clear: Wyczyszczono");
}

void ImageManager::reload() {
    Log::debug("ImageManager.clear: Ponowne wczytywanie %d obrazków",
               static_cast<int>(images().size()));
    // Every cached image is rebuilt in place, so pointers held elsewhere stay the same.
    for (ImageMap::iterator it = images().begin(); it != images().end(); ++it)
        reloadImage(it->first, it->second);
}

int ImageManager::count() { return static_cast<int>(images().size()); }
