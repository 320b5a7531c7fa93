#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/Lua.h"
#include "core/ObjectType.h"
#include "core/Serializable.h"
#include "core/Vec4.h"
#include "graphics/SpriteInstance.h"

class Character;
class Effect;

// A picture of an arena layer: position x, y; z -1 for the back layer, +1 for the front.
struct Decoration {
    Decoration(const Vec4& position, const std::string& spriteName)
        : position(position), sprite(spriteName) {}
    Vec4 position;
    SpriteInstance sprite;
};

// The fighting ground: a rectangle of the window that bounds the fighters (plus every
// height from 0 up), a background, start positions, a noise level, the fighters in it (not
// owned), the effects handed to it (owned) and its own Lua script. It carries speech: a
// speech reaches every other fighter within the hearing range and hits it by volume and
// distance; then the arena emits a noise event to its listeners.
//
// Life cycle: construct, set `rank`, init(script path), add fighters, update and draw
// every frame. A fighter that leaves (removeCharacter) takes its speech bubbles along.
//
// State block (4 bytes, little-endian): 0 f32 noise.
class Arena : public Serializable, public ObjectType, public EventProvider {
public:
    static const int32_t STATE_SIZE = 4;
    // Speech set off (by callbacks of the fighters it hits) while a speech is carried: at
    // most this many more are carried; the rest still make their noise but hit nobody.
    static const int MAX_SPEECH_ECHOES = 8;

    Arena();
    virtual ~Arena();

    uint8_t* serialize(int32_t* size) override;
    void deserialize(const uint8_t* block) override;

    // Loads and starts the arena's script; true when the arena is ready.
    virtual bool init(const std::string& scriptPath);
    // An arena that is not ready calls no script function; its fighters and effects go on.
    virtual void update(float dt);
    virtual void draw();
    // Deletes the effects; empties the fighter, listener and start-position lists. Noise,
    // bounds, decorations, background, path and the script state stay.
    virtual void clear();

    // Hits every other fighter within reach of a speech from the origin, then emits the
    // noise event. The speaker may be null.
    void propagateSpeech(const Vec4& origin, float volume, Character* speaker);

    // Lists the fighter (unless its id is listed already), places it at the next start
    // position, sets its arena and turns it toward the middle.
    void addCharacter(Character* c);
    // The caller guarantees 0 <= index < the number of fighters.
    Character* getCharacter(int index) { return characters[index]; }
    Character* findCharacter(int id);
    // Unlists the fighter's first occurrence and deletes its speech bubbles.
    void removeCharacter(Character* c);
    // Takes ownership; on rank 2, where nothing is drawn, the effect is deleted at once.
    void addEffect(Effect* effect);

    void setSize(float x, float y, float w, float h);
    void setNoise(float value) { noise = value; }
    void addStartPosition(const Vec4& position) { startPositions.push_back(position); }
    void addDecoration(const Vec4& position, const std::string& spriteName);

    // Outside the bounds on x or y, or below the floor; the bounds themselves are inside.
    bool isOutside(const Vec4& point) const;
    // Signed distance from the point to the bound the direction moves toward, on the first
    // axis along which it is not 0 (x, then y); the point's z when it has none.
    float distanceToBound(const Vec4& point, const Vec4& direction) const;
    // The whole width for a volume above the noise, else the width x volume / noise.
    float getRange(float volume) const;
    // 10 x volume x (1 - (distance / range)^2); 0 beyond the range or without one.
    float getDamage(float volume, float distance) const;
    // Every fighter on the floor jumps with 0.5 to 1.25 times the force.
    void jumpAll(float force);

    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }

    float noise = 0;
    Vec4 min, max;  // top-left and bottom-right bounds on the floor
    Lua lua;
    std::vector<Character*> characters;  // drawing order; not owned
    std::vector<Decoration*> decorations;  // owned
    std::list<Effect*> effects;            // owned, in the order added
    std::vector<Vec4> startPositions;
    SpriteInstance background;
    std::string path;

private:
    bool ready = false;     // the last init succeeded
    int speechDepth = 0;    // speeches being carried, one inside the other
    int speechEchoes = 0;  // speeches carried since the outermost one began
};
