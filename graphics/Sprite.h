#pragma once
#include <map>
#include <string>
#include <vector>

#include "graphics/RefCounter.h"

namespace Graphics {
class Image;
}

// Direction slots of an animation; slot 2 is the default one.
enum { DIR_RIGHT = 0, DIR_DOWN = 2, DIR_LEFT = 4, DIR_UP = 6, DIR_SLOTS = 8 };

// A rectangle of the image with its origin (the point placed at the drawing position
// and turned about) and an anchor point that effects attach to.
struct SpriteFrame {
    int x, y, w, h;
    int sx, sy;
    int ax, ay;

    SpriteFrame(int x, int y, int w, int h, int sx, int sy, int ax, int ay)
        : x(x), y(y), w(w), h(h), sx(sx), sy(sy), ax(ax), ay(ay) {}
};

// A frame rate and the frames played in order.
class SpriteDirection {
public:
    SpriteDirection() : speed(0), extra(0) {}
    SpriteDirection(float speed, int extra) : speed(speed), extra(extra) {}

    void addFrame(const SpriteFrame& frame) { frames.push_back(frame); }
    void setSpeed(float s) { speed = s; }
    void setExtra(int e) { extra = e; }
    float getSpeed() const { return speed; }
    int getExtra() const { return extra; }
    unsigned getFrameCount() const { return static_cast<unsigned>(frames.size()); }
    // None for an index outside the frames.
    const SpriteFrame* getFrame(int index) const {
        return index >= 0 && index < static_cast<int>(frames.size()) ? &frames[index] : nullptr;
    }
    void clear() { frames.clear(); }

private:
    float speed;  // frames per second
    int extra;    // read along with the speed; nothing else uses it
    std::vector<SpriteFrame> frames;
};

// Eight direction slots; the animation owns its directions, and one direction may fill
// several slots. The first direction given fills every slot; a direction given for the
// default slot 2 also fills the slots still empty.
class SpriteAnimation {
public:
    SpriteAnimation();
    ~SpriteAnimation();
    SpriteAnimation(const SpriteAnimation&) = delete;
    SpriteAnimation& operator=(const SpriteAnimation&) = delete;

    void setDirection(int slot, SpriteDirection* direction);
    // None for an empty slot or a slot outside 0 to 7.
    SpriteDirection* getDirection(int slot) const;
    // Deletes every distinct direction once and empties the slots.
    void clear();
    // Empties the slots without deleting.
    void reset();

private:
    SpriteDirection* slots[DIR_SLOTS];
};

namespace Graphics {

// An image with its animations; shared through the sprite manager by file name.
class Sprite : public RefCounter {
public:
    explicit Sprite(const std::string& name);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Grabs the new image and gives the old one back to the image manager.
    void setImage(Image* image);
    Image* getImage() const { return image; }
    std::string getName() const { return name; }

    // An index at or past the count appends; a smaller one replaces (and deletes) the
    // animation there, whose names go with it. Names of two or more characters are entered.
    void setAnimation(unsigned index, SpriteAnimation* animation, const std::string& name);
    int addAnimation(SpriteAnimation* animation, const std::string& name);
    // None for an index outside the animations.
    SpriteAnimation* getAnimation(int index) const;
    SpriteAnimation* getAnimation(const std::string& name) const;
    // 0 when no animation matches.
    int getAnimationIndex(const SpriteAnimation* animation) const;
    int getAnimationIndex(const std::string& name) const;
    unsigned getAnimationCount() const { return static_cast<unsigned>(animations.size()); }
    // The frame of an animation index, direction slot and frame index; none when any of
    // them does not exist.
    const SpriteFrame* getFrame(int animation, int direction, int frame) const;

    // Lets the image go and deletes every animation.
    void clear();

private:
    Image* image;
    std::string name;
    std::vector<SpriteAnimation*> animations;
    std::map<std::string, SpriteAnimation*> names;
};

}  // namespace Graphics
