#pragma once
#include "core/Vec4.h"

namespace Render {

// Which part of the window is drawn into (the viewport, in window pixels) and which world
// point lies at its top-left corner (the position; x, y, z used, w carried along).
class Camera {
public:
    Camera() : viewX(0), viewY(0), viewW(0), viewH(0) {}
    virtual ~Camera() {}

    virtual void update() {}
    virtual void setPosition(Vec4 p) { position = p; }

    void set(float x, float y, float w, float h, Vec4 p) {
        viewX = x;
        viewY = y;
        viewW = w;
        viewH = h;
        position = p;
    }

    float getX() const { return position.x; }
    float getY() const { return position.y; }
    float getZ() const { return position.z; }
    // Truncated toward zero.
    int getIntX() const { return static_cast<int>(position.x); }
    int getIntY() const { return static_cast<int>(position.y); }
    int getIntZ() const { return static_cast<int>(position.z); }
    float getViewX() const { return viewX; }
    float getViewY() const { return viewY; }
    float getViewW() const { return viewW; }
    float getViewH() const { return viewH; }

protected:
    Vec4 position;
    float viewX, viewY, viewW, viewH;
};

// A camera given a target to go to; it never moves towards it.
class MovingCamera : public Camera {
public:
    MovingCamera() : speed(100.0f), mode(0) {}

    void update() override {}
    void setPosition(Vec4 p) override { target = p; }

    const Vec4& getTarget() const { return target; }

protected:
    Vec4 target;
    float speed;
    int mode;
};

}  // namespace Render
