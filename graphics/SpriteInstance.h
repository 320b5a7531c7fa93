#pragma once
#include <string>

#include "graphics/Sprite.h"

// Plays one animation of a shared sprite in one of eight direction slots; holds a counted
// reference to the sprite. Without a sprite, an animation or a direction with frames, the
// frame getters answer 0 and nothing is drawn.
class SpriteInstance {
public:
    SpriteInstance();
    explicit SpriteInstance(Graphics::Sprite* sprite);
    // Takes the other's sprite only: animation, direction and time start afresh.
    SpriteInstance(const SpriteInstance& other);
    explicit SpriteInstance(const std::string& name);
    ~SpriteInstance();
    SpriteInstance& operator=(const SpriteInstance& other);

    void release();
    void setSprite(Graphics::Sprite* sprite);
    void setSprite(const SpriteInstance& other);
    void setSprite(const std::string& name);
    void setAnimation(int index);
    void setAnimation(const std::string& name);
    void setDirection(int slot);
    void update(float dt);

    void getFrameSize(int& w, int& h) const;
    int getFrameWidth() const;
    int getFrameHeight() const;
    void getFrameOrigin(int& x, int& y) const;
    int getFrameOriginX() const;
    int getFrameOriginY() const;
    void getFrameAnchor(int& x, int& y) const;
    int getFrameAnchorX() const;
    int getFrameAnchorY() const;

    unsigned getAnimationCount() const;
    unsigned getFrameCount() const;
    int getFrameIndex() const;
    // The current frame, or none.
    const SpriteFrame* getFrame() const;
    SpriteDirection* getDirection() const { return direction; }
    Graphics::Sprite* getSprite() const { return sprite; }
    bool hasSprite() const { return sprite != nullptr; }
    int getAnimationIndex() const { return animationIndex; }
    int getDirectionIndex() const { return directionIndex; }
    float getTime() const { return time; }

private:
    Graphics::Sprite* sprite;
    int animationIndex;
    int directionIndex;
    SpriteAnimation* animation;
    SpriteDirection* direction;
    float time;  // play position in frames; the whole part is the frame index
};
