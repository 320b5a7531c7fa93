/*
 * Keeps the single window, its OpenGL context and all drawing state in file-local variables and
 * draws through them. init records the size and the fullscreen bit, initSDL opens or reopens the
 * window and looks up the buffer-object functions, initOGL sets the fixed projection and blending,
 * and flip ends each frame. Textured quads from drawImageRegion are appended to batch, and
 * flushBatch draws them in one glDrawArrays call. bindTexture, setMode, drawBuffer and flip call
 * flushBatch before they change state that the queued quads depend on. drawLine and drawRect draw
 * at once in immediate mode and leave the batch alone.
 */
#include <GL/glew.h>

#include "graphics/Render.h"

#include <SDL/SDL.h>

#include <vector>

#include "core/Log.h"
#include "core/Resource.h"
#include "core/Vec4.h"
#include "graphics/Buffer.h"
#include "graphics/Camera.h"
#include "graphics/Image.h"
#include "graphics/Sprite.h"
#include "graphics/SpriteInstance.h"

namespace {

std::string caption = "Vesmora";
int width = 800;
int height = 600;
// RGBA copied into each quad when it is queued and used by lines and rects; flip and setMode reset
// it to opaque white.
uint8_t colour[4] = {255, 255, 255, 255};
// Starts in textured world mode, which matches initOGL enabling texturing and the three client
// arrays.
int mode = Render::MODE_WORLD_TEXTURED;
Uint32 videoFlags = 0;
bool initialised = false;
SDL_Surface* icon = nullptr;
SDL_Surface* screen = nullptr;
// The id last given to glBindTexture; clear sets it to 0, so after a restart the next non-zero id
// is bound again.
unsigned boundTexture = 0;
// Four vertices per quad, in draw order; getBatchSize divides the size by 4.
std::vector<Vertex> batch;
bool bufferObjectsLoaded = false;
bool bufferObjectsEnabled = true;
// Counts each flushBatch and drawBuffer draw; nothing resets it.
unsigned drawCalls = 0;

// A function-local static exists on first use, so the pointer below can take its address whatever
// order the file-scope variables of other files are initialised in.
Render::Camera& defaultCamera() {
    static Render::Camera camera;
    return camera;
}
Render::Camera* camera = &defaultCamera();

// init sets or clears this bit in videoFlags, and initSDL combines videoFlags with SDL_OPENGL when
// it sets the video mode.
const Uint32 FULLSCREEN_BIT = 0x80000000u;

// SDL decodes the bytes as BMP (the 1 makes SDL close the memory stream), and the resulting
// surface is kept for clear to free. The byte buffer is deleted after decoding.
void loadIcon() {
    char* bytes = Resource::read("icon.bmp");
    if (!bytes) return;  // the resource manager has said why
    SDL_Surface* surface =
        SDL_LoadBMP_RW(SDL_RWFromMem(bytes, static_cast<int>(Resource::lastSize())), 1);
    if (surface) {
        icon = surface;
        SDL_WM_SetIcon(icon, nullptr);
    }
    delete[] bytes;
}

// Into client memory, or (base 0) offsets into the bound array buffer.
void setArrayPointers(uintptr_t base) {
    // Each attribute is read at its offset inside one interleaved Vertex of VERTEX_STRIDE bytes:
    // three floats of position, two of texture coordinate and four colour bytes.
    glVertexPointer(3, GL_FLOAT, VERTEX_STRIDE, reinterpret_cast<const void*>(base + VERTEX_OFFSET_POSITION));
    glTexCoordPointer(2, GL_FLOAT, VERTEX_STRIDE, reinterpret_cast<const void*>(base + VERTEX_OFFSET_TEXCOORD));
    glColorPointer(4, GL_UNSIGNED_BYTE, VERTEX_STRIDE, reinterpret_cast<const void*>(base + VERTEX_OFFSET_COLOUR));
}

// Texturing and the three client arrays are switched together; setMode passes true only for modes
// 2 and 3.
void enableTexturing(bool on) {
    if (on) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

}  // namespace

bool Render::init(int w, int h, bool fullscreen) {
    width = w;
    height = h;
    return init(fullscreen);
}

// The fullscreen bit stays in videoFlags, so every later window opened by initSDL keeps this
// setting.
bool Render::init(bool fullscreen) {
    Log::debug("Render.init: Startowanie... (fullscreen: %d)", fullscreen ? 1 : 0);
    if (fullscreen)
        videoFlags |= FULLSCREEN_BIT;
    else
        videoFlags &= ~FULLSCREEN_BIT;
    // initOGL needs the context that initSDL creates, and the camera is sized only afterwards, so
    // it gets the size SDL actually granted.
    if (!initSDL()) return false;
    if (!initOGL()) return false;
    defaultCamera().set(0, 0, static_cast<float>(width), static_cast<float>(height), Vec4());
    return true;
}

// Only the first call runs SDL_Init and sets the caption, the icon and the swap-control attribute;
// every later call runs clear before it sets the video mode again.
bool Render::initSDL() {
    if (!initialised) {
        initialised = true;
        if (SDL_Init(SDL_INIT_VIDEO) < 0) {
            Log::fail("Render.initSDL: Nie udalo sie zainicjowac sdl'a");
            return false;
        }
        SDL_WM_SetCaption(caption.c_str(), nullptr);
        loadIcon();
        // SDL reads this attribute when the video mode is set, so it has to come before
        // SDL_SetVideoMode.
        SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);
    } else {
        clear();
    }
    SDL_Surface* surface = SDL_SetVideoMode(width, height, 32, videoFlags | SDL_OPENGL);
    if (!surface) return false;
    screen = surface;
    // SDL may grant a size other than the one asked for; the granted size feeds the projection,
    // the viewport and the default camera.
    width = surface->w;
    height = surface->h;
    // The buffer-object functions of OpenGL 1.5 are looked up once a context exists.
    bufferObjectsLoaded = glewInit() == GLEW_OK && glGenBuffers && glDeleteBuffers &&
                          glBindBuffer && glBufferData;
    return true;
}

// The projection is in pixels with y growing downwards (0 at the top, height at the bottom). The
// alpha test discards fragments whose alpha is exactly 0. Depth testing and culling are off, so
// each draw covers the ones before it.
bool Render::initOGL() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1000, 10000);
    glClearColor(0.0f, 0.5f, 1.0f, 0.0f);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.0f);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The first frame starts cleared, as flip leaves every later one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Any error still pending, including one left from before initOGL, fails the start.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        Log::fail("Render.initOGL: Nie udalo sie wystartowac OpenGl'a (%d)", static_cast<int>(error));
        return false;
    }
    return true;
}

// The batch must be drawn before the swap. setMode runs only when the mode changes, and
// camera->update runs once per frame here, just before its translation is applied to the next
// frame.
void Render::flip() {
    flushBatch();
    SDL_GL_SwapBuffers();
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setColour(255, 255, 255, 255);
    if (mode != MODE_WORLD_TEXTURED) setMode(MODE_WORLD_TEXTURED);
    camera->update();
    applyCamera();
}

// Resets only the state tied to the closing window. boundTexture returns to 0 because a new
// context starts with nothing bound, and buffer objects count as missing until glewInit runs
// again.
void Render::clear() {
    batch.clear();
    if (icon) {
        SDL_FreeSurface(icon);
        icon = nullptr;
    }
    screen = nullptr;
    boundTexture = 0;
    bufferObjectsLoaded = false;
    SDL_Quit();
}

// The client arrays point into the vector's storage, which stays valid only until the vector next
// changes, so the draw comes before batch.clear. The pointers are read as addresses because
// drawBuffer unbinds GL_ARRAY_BUFFER after use.
void Render::flushBatch() {
    if (batch.empty()) return;
    setArrayPointers(reinterpret_cast<uintptr_t>(batch.data()));
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(batch.size()));
    ++drawCalls;
    batch.clear();
}

// The viewport comes from the camera's view rectangle. In the world modes the scene is shifted by
// minus the camera's integer position: a camera at (100, 50, 0) draws world point (100, 50) at the
// viewport's top-left.
void Render::applyCamera() {
    glLoadIdentity();
    glViewport(static_cast<GLint>(camera->getViewX()), static_cast<GLint>(camera->getViewY()),
               static_cast<GLsizei>(camera->getViewW()), static_cast<GLsizei>(camera->getViewH()));
    if (mode == MODE_WORLD || mode == MODE_WORLD_TEXTURED)
        glTranslatef(static_cast<float>(-camera->getIntX()), static_cast<float>(-camera->getIntY()),
                     static_cast<float>(-camera->getIntZ()));
}

// No camera means the default one.
void Render::setCamera(Camera* c) { camera = c ? c : &defaultCamera(); }

Render::Camera* Render::getCamera() { return camera; }

void Render::setCaption(const std::string& text) { caption = text; }

// The batch is drawn first because it was built under the old mode. The screen modes reset the
// viewport to the whole window. The world modes keep the current viewport but get the identity
// matrix until applyCamera runs.
void Render::setMode(int m) {
    if (m == mode) return;
    flushBatch();
    setColour(255, 255, 255, 255);
    mode = m;
    enableTexturing(m > MODE_SCREEN);
    glLoadIdentity();
    if (m == MODE_SCREEN || m == MODE_SCREEN_TEXTURED) glViewport(0, 0, width, height);
}

int Render::getMode() { return mode; }

void Render::setColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Changes alpha only and keeps r, g and b.
void Render::setAlpha(uint8_t a) { colour[3] = a; }

void Render::drawImage(Graphics::Image* image, float x, float y, float z, float angle,
                       float originX, float originY) {
    if (!image) return;
    drawImageRegion(image, x, y, z, 0, 0, image->getWidth(), image->getHeight(), angle, originX,
                    originY);
}

// Binding comes first, so a texture change draws the quads queued under the old texture. One quad
// of four vertices is then appended, and nothing reaches OpenGL until the next flush. The current
// colour is copied now, with alpha first as quadVertices takes it, so a later setColour does not
// change quads already queued.
void Render::drawImageRegion(Graphics::Image* image, float x, float y, float z, int srcX,
                             int srcY, int srcW, int srcH, float angle, float originX,
                             float originY) {
    // An image with no size is skipped before any binding, so it never flushes the batch.
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return;
    bindTexture(image->getTexture());
    float s, c;
    sinCos(angle * 0.017453292f, &s, &c);
    Vertex quad[4];
    quadVertices(quad, x, y, z, -originX, -originY, srcX, srcY, srcW, srcH,
                 static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()), s,
                 c, colour[3], colour[0], colour[1], colour[2]);
    batch.insert(batch.end(), quad, quad + 4);
}

namespace {

// The frame's sx and sy become the origin. A missing frame (wrong animation, slot or frame index)
// queues nothing.
void drawFrame(Graphics::Sprite* sprite, const SpriteFrame* frame, float x, float y, float z,
               float angle) {
    if (!frame) return;
    Render::drawImageRegion(sprite->getImage(), x, y, z, frame->x, frame->y, frame->w, frame->h,
                            angle, static_cast<float>(frame->sx), static_cast<float>(frame->sy));
}

}  // namespace

void Render::drawSpriteFrame(Graphics::Sprite* sprite, float x, float y, float z, float angle,
                             int animation, int direction, int frame) {
    if (sprite) drawFrame(sprite, sprite->getFrame(animation, direction, frame), x, y, z, angle);
}

// Queues the instance's current frame; an instance with no frame queues nothing.
void Render::drawSprite(SpriteInstance* instance, float x, float y, float z, float angle) {
    if (!instance || !instance->hasSprite()) return;
    drawFrame(instance->getSprite(), instance->getFrame(), x, y, z, angle);
}

// The batch is drawn first so that earlier quads lie underneath, then the buffer's quads are drawn
// translated by (x, y, z). A buffer with a non-zero id is drawn from a buffer object, with its
// data uploaded first when it holds any; a buffer without one is drawn from client memory. The
// matrix and the current colour are restored afterwards.
void Render::drawBuffer(Buffer* buffer, float x, float y, float z, float alpha) {
    if (!buffer) return;
    flushBatch();
    buffer->bind();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(x, y, z);
    // The current colour becomes white with alpha/255, for example 128 gives about 0.5.
    glColor4f(1.0f, 1.0f, 1.0f, alpha / 255.0f);
    if (buffer->getId() != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer->getId());
        if (!buffer->isEmpty()) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer->getCount()) * VERTEX_STRIDE,
                         buffer->getData(), GL_STATIC_DRAW);
            buffer->uploaded();
        }
        setArrayPointers(0);
        glDrawArrays(GL_QUADS, 0, buffer->getCount());
        // Unbinding here keeps flushBatch's pointers being read as client addresses.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        // Never more than the vertices actually held.
        int n = buffer->getCount() < buffer->getPendingCount() ? buffer->getCount()
                                                                : buffer->getPendingCount();
        if (n > 0) {
            setArrayPointers(reinterpret_cast<uintptr_t>(buffer->getData()));
            glDrawArrays(GL_QUADS, 0, n);
        }
        buffer->drawnFromMemory();
    }
    ++drawCalls;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

// Drawn at once in the current colour. The batch is not flushed first, so quads still queued are
// drawn after this line.
void Render::drawLine(float x1, float y1, float x2, float y2) {
    glColor4f(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glBegin(GL_LINES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}

// Drawn at once like drawLine: four corners going clockwise on screen from (x, y), with the batch
// left queued.
void Render::drawRect(float x, float y, float w, float h) {
    glColor4f(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

void Render::drainErrors() {
    // Bounded: a lost context may report an error on every read.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// An unchanged id returns at once, which keeps consecutive quads of one texture in one batch. A
// change flushes first because the queued quads must be drawn with the texture they were built
// for.
void Render::bindTexture(unsigned texture) {
    if (texture == boundTexture) return;
    flushBatch();
    boundTexture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

unsigned Render::getBoundTexture() { return boundTexture; }

int Render::getWidth() { return width; }
int Render::getHeight() { return height; }

bool Render::hasBufferObjects() { return bufferObjectsLoaded && bufferObjectsEnabled; }
void Render::setBufferObjectsEnabled(bool enabled) { bufferObjectsEnabled = enabled; }

// Four vertices per quad.
int Render::getBatchSize() { return static_cast<int>(batch.size() / 4); }
unsigned Render::getDrawCalls() { return drawCalls; }
