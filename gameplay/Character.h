#pragma once
#include <cstdint>
#include <string>

#include "core/Event.h"
#include "core/Lua.h"
#include "core/ObjectType.h"
#include "core/Serializable.h"
#include "core/Vec4.h"
#include "gameplay/ComboManager.h"
#include "graphics/Effect.h"
#include "graphics/SpriteInstance.h"

class Arena;
class Controller;

// One fighter: a body in the arena with statistics, running values and state flags, its
// own Lua script (statistics, sprites, callbacks "init", "update", "onSay", "onDefend",
// "onHit"), a controller it reads every frame and a ComboManager that watches its events.
//
// Life cycle: construct, set `rank`, init(script path); then the owner sets `id` and
// `controller` (init resets both) and adds the fighter to an arena (Arena::addCharacter,
// which sets `arena` and the start position); update and draw every frame. The owner
// deletes the fighter; arena and game-mode lists never own it. A fighter whose init failed
// is not ready: update and draw skip it until an init succeeds.
//
// Its speech bubbles follow it through the Effects::Speaker interface and end when it is
// destroyed or leaves the arena.
//
// State block (48 bytes, little-endian):
//   0 f32 position x    4 f32 position y    8 f32 position z   12 f32 block
//  16 f32 speed x      20 f32 speed y      24 f32 speed z      28 f32 speakBlock
//  32 i32 direction    36 u32 flags        40 f32 hp           44 f32 air
class Character : public Serializable,
                  public ObjectType,
                  public EventProvider,
                  public Effects::Speaker {
public:
    // State flags.
    enum Flag : uint32_t {
        CONTROLLABLE = 0x1,
        NOCHANGE = 0x2,
        MOVING = 0x10,
        DEFENDING = 0x20,
        CHARGING = 0x40,
        SPEAKING = 0x80,
        COMBO = 0x100,
        DEAD = 0x200,
        DISABLED = 0x400
    };

    // Codes of the fighter's events (type EVENT_CHARACTER); also the combo words.
    enum Code : int32_t {
        CODE_NONE = 0,  // a speech ends, defending stops, a pass without movement
        CODE_MOVE = 1,
        CODE_MOVE_LEFT = 2,
        CODE_MOVE_RIGHT = 4,
        CODE_MOVE_UP = 8,
        CODE_MOVE_DOWN = 16,
        CODE_CHARGE = 32,
        CODE_SAY = 64,
        CODE_DEFEND = 128,
        CODE_HIT = 256,
        CODE_HIT_SELF = 512,  // with CODE_HIT: hit by its own speech
        CODE_JUMP = 1024,     // never emitted
        CODE_COMBO = 2048     // never emitted
    };

    static const int32_t STATE_SIZE = 48;
    // Pixels per second squared, applied while the fighter is above the floor.
    static const Vec4 GRAVITY;
    // A landing faster than this (0.3 x gravity) bounces back at half the speed.
    static const float BOUNCE_SPEED;

    Character();
    virtual ~Character();

    uint8_t* serialize(int32_t* size) override;
    void deserialize(const uint8_t* block) override;

    // Loads and starts the fighter's script; true when the fighter is ready.
    virtual bool init(const std::string& scriptPath);
    virtual void update(float dt);
    virtual void draw();
    // Back to an empty fighter: no listeners, controller, arena, flags, sprites, combos,
    // id or name. Statistics, position, speed, direction and running values stay.
    virtual void clear();
    // Copies the event into lastEvent, then hands it to every listener in order.
    void emit(const Event* e) override;
    using EventProvider::emit;

    // Starts a speech of that volume: SPEAKING for speakSpeed seconds, spread through the
    // arena (nobody is hit without one), and a speech bubble. No event, no callback.
    virtual void say(float volume);
    // DEFENDING on, CONTROLLABLE off; nothing else.
    virtual void defend();
    // Takes damage (a quarter while defending) from an attacker (the fighter itself for
    // its own speech); emits the hit event, calls "onHit", and dies at 0 health.
    virtual void hit(float damage, Character* attacker);

    // One input pass and one physics step (the frame calls both).
    void handleInput(float dt);
    void updatePhysics(float dt);
    void updateAnimation(float dt);
    void updateAir(float dt);

    // Restores the fighter for a new round where it stands.
    void respawn();
    // Vertical speed := force.
    void jump(float force);
    bool canAct() const;
    bool canDefend() const;
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    // Builds an event of that code in lastEvent and emits it (no combo matching).
    void emitEvent(int32_t code);

    // A combo function is running: COMBO set with a reference to call.
    bool inCombo() const { return (flags & COMBO) && comboRef != 0; }
    // init succeeded and no clear came since.
    bool isReady() const { return ready; }

    // Opacity of the shadow at a height: 255 on the floor, fading out over 256 pixels.
    static uint8_t shadowAlpha(float z);
    // Writes " > STATE: " and the names of the flags set, on standard output.
    static void printState(uint32_t flags);

    // Effects::Speaker
    const Vec4& speakerPosition() const override { return position; }
    const SpriteInstance& speakerBody() const override { return sprite; }
    const SpriteInstance& speakerSpeech() const override { return speech; }

    Vec4 position;   // x, y window pixels on the floor; z height above it; w 0
    Vec4 speed;      // pixels per second; x and y are set each frame by the input pass
    int32_t direction = 0;  // DIR_RIGHT (0) or DIR_LEFT (4)
    Controller* controller = nullptr;  // not owned
    Arena* arena = nullptr;            // not owned

    float maxHp = 0;
    float moveSpeed = 0;
    float voiceVolume = 0;   // volume of a fully charged speech
    float speakSpeed = 0;    // seconds that one speech lasts
    float lungCapacity = 0;  // most air; the base of the air rates
    float airUsage = 0;      // air that a full charge takes

    Lua lua;
    ComboManager comboManager;

    uint32_t flags = 0;
    float hp = 1.0f;
    float air = 0;
    float charge = 0;      // air gathered for the next speech
    float block = 0;       // seconds during which input is ignored
    float speakBlock = 0;  // seconds left of the current speech
    int32_t comboRef = 0;  // registry reference of the running combo function, 0: none
    Event lastEvent;

    SpriteInstance sprite;  // body
    SpriteInstance shadow;
    SpriteInstance speech;  // speech-bubble sprite; never drawn by the fighter

    int32_t id = -1;
    std::string name;
    std::string path;

private:
    // Runs matchCombos; when a combo matched, starts it in place of a defence or a charge
    // and gives true.
    bool matchAndStart();

    bool ready = false;
};
