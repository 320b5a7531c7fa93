#pragma once
#include <cstdint>
#include <string>

#include "graphics/Vertex.h"

namespace Graphics {
class Image;
class Sprite;
}  // namespace Graphics
class SpriteInstance;

// The one drawing layer: free functions over the single SDL window and its OpenGL
// context. Textured quads collect in a batch that is drawn in one call whenever the
// bound texture or the render mode changes, a prepared buffer is drawn, or the frame
// ends. Main thread only.
namespace Render {

class Camera;
class Buffer;

enum {
    MODE_WORLD = 0,             // untextured, camera translation applied
    MODE_SCREEN = 1,            // untextured, window pixels
    MODE_WORLD_TEXTURED = 2,    // textured, camera translation applied
    MODE_SCREEN_TEXTURED = 3    // textured, window pixels
};

// Stores the size, then init(fullscreen).
bool init(int width, int height, bool fullscreen);
// Window, fixed OpenGL state and the default camera; false when any of them fails.
bool init(bool fullscreen);
bool initSDL();
bool initOGL();
// Ends the frame: draws the batch, swaps, clears, white colour, mode 2, camera applied.
void flip();
// Shuts the layer and SDL down.
void clear();

void flushBatch();
void applyCamera();
void setCamera(Camera* camera);
Camera* getCamera();

// Caption used by the next initSDL.
void setCaption(const std::string& caption);
void setMode(int mode);
int getMode();
void setColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void setAlpha(uint8_t a);

void drawImage(Graphics::Image* image, float x, float y, float z, float angle, float originX,
               float originY);
void drawImageRegion(Graphics::Image* image, float x, float y, float z, int srcX, int srcY,
                     int srcW, int srcH, float angle, float originX, float originY);
void drawSpriteFrame(Graphics::Sprite* sprite, float x, float y, float z, float angle,
                     int animation, int direction, int frame);
void drawSprite(SpriteInstance* instance, float x, float y, float z, float angle);
void drawBuffer(Buffer* buffer, float x, float y, float z, float alpha);
void drawLine(float x1, float y1, float x2, float y2);
void drawRect(float x, float y, float w, float h);

// Reads and forgets the OpenGL errors that earlier calls left, so that a check made next
// sees only its own.
void drainErrors();

void bindTexture(unsigned texture);
unsigned getBoundTexture();

int getWidth();
int getHeight();

// The OpenGL 1.5 buffer-object functions were found by the loader (and not switched off).
bool hasBufferObjects();
// Test switch: false makes the layer behave as if the driver had no buffer objects.
void setBufferObjectsEnabled(bool enabled);

// Quads waiting in the batch, and the draw calls made so far (for measurements).
int getBatchSize();
unsigned getDrawCalls();

}  // namespace Render
