/*
 * Runs one fighter. init loads its script and bounds the statistics the script set. Each frame,
 * update calls the script or the running combo; then handleInput turns buttons into defence,
 * charge, speech and movement, updatePhysics moves the body inside the arena, updateAir drains or
 * refills breath and updateAnimation picks the sprite. State changes go out through emitEvent to
 * the ComboManager registered in init, and matchAndStart lets a matched combo replace the ordinary
 * action.
 */
#include "gameplay/Character.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Clock.h"
#include "core/Controller.h"
#include "core/Log.h"
#include "core/Print.h"
#include "gameplay/Arena.h"
#include "gameplay/LuaFuncs.h"
#include "graphics/Alpha.h"
#include "graphics/Render.h"
#include "graphics/Sprite.h"

const Vec4 Character::GRAVITY(0, 0, -750, 0);
const float Character::BOUNCE_SPEED = 0.3f * -750.0f;

namespace {

// Callbacks a script may omit: each missing one is logged and defined empty so later calls find
// it; only "init" is required.
const char* const CALLBACKS[] = {"update", "onSay", "onDefend", "onHit"};

// Seconds as whole milliseconds, counted in single precision (0.7 s is 700 ms), truncated
// toward zero and held inside the int range.
int toMs(float seconds) {
    const float ms = seconds * 1000.0f;
    const float LIMIT = 2147483648.0f;  // 2^31
    // NaN and values at or below -2^31 give 0, values at or above 2^31 give INT_MAX; 2^31 is exact
    // in a float.
    if (!(ms > -LIMIT && ms < LIMIT)) return ms >= LIMIT ? INT_MAX : 0;
    return static_cast<int>(ms);
}

}  // namespace

Character::Character() {}

// The script goes first, so that its finalisers find the fighter whole.
Character::~Character() {
    lua.close();
    clear();
}

uint8_t* Character::serialize(int32_t* size) {
    if (size) *size = STATE_SIZE;
    uint8_t* b = stateBlock(STATE_SIZE);
    putF32(b + 0, position.x);
    putF32(b + 4, position.y);
    putF32(b + 8, position.z);
    putF32(b + 12, block);
    putF32(b + 16, speed.x);
    putF32(b + 20, speed.y);
    putF32(b + 24, speed.z);
    putF32(b + 28, speakBlock);
    putU32(b + 32, static_cast<uint32_t>(direction));
    putU32(b + 36, flags);
    putF32(b + 40, hp);
    putF32(b + 44, air);
    return b;
}

// charge, comboRef, lastEvent and the statistics are not in the block and keep their local values;
// w of position and speed becomes 0.
void Character::deserialize(const uint8_t* b) {
    position = Vec4(getF32(b + 0), getF32(b + 4), getF32(b + 8), 0);
    block = getF32(b + 12);
    speed = Vec4(getF32(b + 16), getF32(b + 20), getF32(b + 24), 0);
    speakBlock = getF32(b + 28);
    direction = static_cast<int32_t>(getU32(b + 32));
    flags = getU32(b + 36);
    hp = getF32(b + 40);
    air = getF32(b + 44);
}

bool Character::init(const std::string& scriptPath) {
    lua.close();  // what the old script's finalisers leave behind is cleared with the rest
    // clear unsets ready, so each failing return below leaves the fighter not ready, and it
    // empties the listeners before the ComboManager is added.
    clear();
    lua.init();
    addListener(&comboManager);
    path = scriptPath;
    lua.setPointer("char", this);
    lua.setPointer("arena", nullptr);
    LuaFuncs::registerFunctions(lua, rank);
    if (!lua.openFile(path)) return false;
    if (!lua.hasFunction("init")) {
        Log::fail("Character.init: [%s]: Nie znaleziono funkcji \"%s\"", path.c_str(), "init");
        return false;
    }
    for (const char* callback : CALLBACKS) {
        if (lua.hasFunction(callback)) continue;
        Log::fail("Character.init: [%s]: Nie znaleziono funkcji \"%s\"", path.c_str(), callback);
        lua.defineEmpty(callback);
    }
    lua.call("init");
    if (rank != RANK_SERVER) {
        if (!sprite.hasSprite()) sprite.setSprite("character/default/character.xml");
        if (!shadow.hasSprite()) shadow.setSprite("character/default/shadow.xml");
    }
    // clear keeps the statistics, so a value the new script leaves unset stays from the previous
    // one. The clamps keep the rates non-negative and airUsage and maxHp above 0, since
    // handleInput divides by airUsage.
    if (moveSpeed < 0) moveSpeed = 0;
    if (voiceVolume < 0) voiceVolume = 0;
    if (speakSpeed < 0) speakSpeed = 0;
    if (lungCapacity < 0) lungCapacity = 0;
    if (airUsage <= 0) airUsage = 25;
    if (maxHp <= 0) maxHp = 0.1f;
    hp = maxHp;
    air = airUsage;
    block = 0;
    speakBlock = 0;
    ready = true;
    Log::debug("Character.init: [%s]: Postac wczytana", name.c_str());
    return true;
}

void Character::clear() {
    ready = false;
    releaseBlock();
    comboManager.clear();
    listeners.clear();
    controller = nullptr;
    arena = nullptr;
    flags = 0;
    comboRef = 0;
    lastEvent.release();
    lastEvent.type = lastEvent.code = lastEvent.start = lastEvent.end = 0;
    sprite.release();
    shadow.release();
    speech.release();
    id = -1;
    name.clear();
    path.clear();
}

void Character::update(float dt) {
    // A fighter whose init failed, or that has no controller or arena yet, is not in play.
    if (!ready || !controller || !arena) return;
    // A dead fighter only falls and animates; DEAD clears once hp is above 0 again, and play
    // resumes on the next frame.
    if (flags & DEAD) {
        if (hp > 0) flags &= ~DEAD;
        updatePhysics(dt);
        if (rank != RANK_SERVER) updateAnimation(dt);
        return;
    }
    if (rank != RANK_MIRROR) {
        if (inCombo()) {
            // a combo function that fails, or a reference that holds none, ends its combo
            if (!lua.callRef(comboRef)) {
                flags &= ~COMBO;
                comboRef = 0;
            }
        } else {
            lua.call("update");
        }
    }
    handleInput(dt);
    updatePhysics(dt);
    updateAir(dt);
    // The facing follows this frame's horizontal speed and stays put at 0; speed x and y are then
    // zeroed, so a move lasts only for the frame whose input or script set it.
    if (speed.x < 0)
        direction = DIR_LEFT;
    else if (speed.x > 0)
        direction = DIR_RIGHT;
    if (rank != RANK_SERVER) updateAnimation(dt);
    speed.x = 0;
    speed.y = 0;
}

void Character::updateAir(float dt) {
    if (flags & DEFENDING) {
        // Defending drains lungCapacity per second down to 0; an idle fighter regains half of it
        // per second up to lungCapacity. With lungCapacity 100 and dt 0.1, that is 10 lost or 5
        // regained.
        const float left = air - dt * lungCapacity;
        air = left > 0 ? left : 0;
    } else if (!(flags & (CHARGING | SPEAKING | COMBO))) {
        air = std::min(air + 0.5f * lungCapacity * dt, lungCapacity);
    }
}

bool Character::matchAndStart() {
    comboManager.matchCombos();
    const int32_t ref = comboManager.takeMatch();
    if (!ref || inCombo()) return false;  // a running combo ends before another starts
    // The combo takes over: a defence ends as a released button ends it, and the breath of
    // a charge goes into the combo unspoken.
    if (flags & DEFENDING) {
        emitEvent(CODE_NONE);
        flags &= ~DEFENDING;
    }
    flags &= ~CHARGING;
    charge = 0;
    flags |= COMBO;
    comboRef = ref;
    return true;
}

void Character::handleInput(float dt) {
    const float A = airUsage;
    const float L = lungCapacity;
    // Twice airUsage per second, capped at what a full charge still lacks. With A 25 and dt 0.1
    // the step is 5, but at charge 23 it is 2, so the charge ends exactly at A.
    const float step = std::min(A - charge, 2 * A * dt);
    // A disabled fighter's block and speech timers do not count down.
    if (flags & DISABLED) return;
    if (block > 0) {
        block -= dt;
        if (block > 0) return;
    }
    if (flags & SPEAKING) {
        speakBlock -= dt;
        if (speakBlock <= 0) {
            flags &= ~SPEAKING;
            emitEvent(CODE_NONE);
        }
    }
    // While a combo runs, its function drives the fighter.
    if (inCombo()) return;
    Controller* in = controller;
    if (!in) return;

    // Same test as canDefend: a defence needs more than 15% of lungCapacity in air to start but
    // only some air to go on; with lungCapacity 100, it starts above 15 and lasts until air is 0.
    if (in->isPressed(BUTTON_B) && !(flags & (CHARGING | SPEAKING)) && air > 0 &&
        (air > 0.15f * L || (flags & DEFENDING))) {
        // Only the first defending pass emits CODE_DEFEND and calls "onDefend"; later passes find
        // it in lastEvent and just defend.
        if (lastEvent.code != CODE_DEFEND) {
            emitEvent(CODE_DEFEND);
            if (matchAndStart()) return;
            lua.call("onDefend");
        }
        defend();
        return;
    } else if (flags & DEFENDING) {
        emitEvent(CODE_NONE);
        flags &= ~DEFENDING;
    }

    const bool a = in->isPressed(BUTTON_A);
    // A charge needs more air than one full charge. The event goes out first so a combo can match
    // it, and a matched combo returns before any air moves; otherwise a third of airUsage moves
    // from air into charge.
    if (a && !(flags & (DEFENDING | CHARGING | SPEAKING)) && speakBlock <= 0 && charge <= 0 && air > A) {
        emitEvent(CODE_CHARGE);
        if (matchAndStart()) return;
        charge += 0.33f * A;
        air -= 0.33f * A;
        flags |= CHARGING;
    } else if (flags & CHARGING) {
        if (a && charge < A && air > step) {
            charge += step;
            air -= step;
        } else {
            emitEvent(CODE_SAY);
            flags &= ~CHARGING;
            if (matchAndStart()) return;
            // Volume scales with the charge: with voiceVolume 10 and A 25, a tap (charge 8.25)
            // gives 3.3 and a full charge gives 10.
            const float volume = voiceVolume * charge / A;
            say(volume);
            lua.pushNumber(volume);
            lua.call("onSay");
            charge = 0;
        }
    }

    // Set on every pass that reaches movement, cleared by defend. RIGHT wins over LEFT and DOWN
    // over UP, being applied last.
    flags |= CONTROLLABLE;
    float m = moveSpeed;
    if (flags & (CHARGING | SPEAKING)) m *= 0.5f;
    if (in->isPressed(BUTTON_LEFT)) speed.x = -m;
    if (in->isPressed(BUTTON_RIGHT)) speed.x = m;
    if (in->isPressed(BUTTON_UP)) speed.y = -m;
    if (in->isPressed(BUTTON_DOWN)) speed.y = m;

    if (Vec4(speed).length().x > 0) {
        // Direction bits add to CODE_MOVE: left and down give 1 | 2 | 16 = 19. A combo matched
        // here starts, but this pass's movement stands.
        int32_t code = CODE_MOVE;
        if (speed.x < 0) code |= CODE_MOVE_LEFT;
        if (speed.x > 0) code |= CODE_MOVE_RIGHT;
        if (speed.y < 0) code |= CODE_MOVE_UP;
        if (speed.y > 0) code |= CODE_MOVE_DOWN;
        emitEvent(code);
        matchAndStart();
    } else if (lastEvent.type == EVENT_CHARACTER) {
        emitEvent(CODE_NONE);
    }
}

void Character::updatePhysics(float dt) {
    if (position.z > 0) speed.add(Vec4(GRAVITY).mul(Vec4(dt)));
    Vec4 delta = Vec4(speed).mul(Vec4(dt));
    if (arena && arena->isOutside(Vec4(position).add(delta))) {
        // each axis alone against the unmoved position; an axis without movement stays
        if (delta.x != 0 && arena->isOutside(Vec4(position).add(Vec4(delta.x, 0, 0, 0))))
            delta.x = arena->distanceToBound(position, Vec4(delta.x, 0, 0, 0));
        if (delta.y != 0 && arena->isOutside(Vec4(position).add(Vec4(0, delta.y, 0, 0))))
            delta.y = arena->distanceToBound(position, Vec4(0, delta.y, 0, 0));
        // A step below the floor lands exactly on it; a fall faster than BOUNCE_SPEED bounces back
        // at half speed, so -400 becomes 200, while -200 stops.
        if (arena->isOutside(Vec4(position).add(Vec4(0, 0, delta.z, 0)))) {
            delta.z = -position.z;
            speed.z = speed.z < BOUNCE_SPEED ? -0.5f * speed.z : 0;
        }
    }
    if (Vec4(delta).length().x > 0)
        flags |= MOVING;
    else
        flags &= ~MOVING;
    position.add(delta);
}

void Character::updateAnimation(float dt) {
    // The first matching state wins, and movement ranks above DEAD, so a dead fighter that is
    // still falling shows "falling".
    if (flags & DEFENDING)
        sprite.setAnimation("defending");
    else if (flags & SPEAKING)
        sprite.setAnimation("speaking");
    else if ((flags & MOVING) && speed.z > 0)
        sprite.setAnimation(0);
    else if ((flags & MOVING) && speed.z < 0)
        sprite.setAnimation("falling");
    else if (flags & MOVING)
        sprite.setAnimation("moving");
    else if (flags & DEAD)
        sprite.setAnimation("dead");
    else
        sprite.setAnimation(0);
    sprite.setDirection(direction);
    sprite.update(dt);
    shadow.update(dt);
}

uint8_t Character::shadowAlpha(float z) {
    // 0.00390625 is 1/256: z 128 gives 127.5, and z 256 or above gives 0.
    const float a = 255 - z * 0.00390625f * 255;
    return a > 0 ? alphaByte(a) : 0;
}

void Character::draw() {
    if (rank == RANK_SERVER || !ready) return;
    Render::setAlpha(shadowAlpha(position.z));
    Render::drawSprite(&shadow, position.x, position.y, 0, 0);
    Render::setAlpha(255);
    // The shadow stays on the floor; the body is drawn z pixels higher, at full alpha again.
    Render::drawSprite(&sprite, position.x, position.y - position.z, 0, 0);
}

void Character::emit(const Event* e) {
    if (!e) return;
    if (e != &lastEvent) lastEvent = *e;
    EventProvider::emit(e);
}

void Character::emitEvent(int32_t code) {
    lastEvent.release();
    lastEvent.type = EVENT_CHARACTER;
    lastEvent.code = code;
    // Clock milliseconds cut to 32 bits; payload 0 carries the fighter and payload 2 the running
    // combo's reference, the rest zeroed.
    lastEvent.start = static_cast<int32_t>(Clock::ms());
    lastEvent.end = 0;
    for (EventWord& w : lastEvent.payload) w = EventWord();
    lastEvent.payload[0].p = this;
    lastEvent.payload[2].i = comboRef;
    emit(&lastEvent);
}

void Character::say(float volume) {
    flags |= SPEAKING;
    speakBlock = speakSpeed;
    // from a script's "init" there is no arena yet: nobody hears it and no bubble is made
    if (!arena) return;
    const Vec4 origin = position;
    arena->propagateSpeech(origin, volume, this);
    // A bubble is made only on ranks that draw and for a fighter with a speech sprite; it lasts
    // the speech time in ms and the arena owns it. Its animation is the clock's ms modulo the
    // animation count.
    if (rank == RANK_SERVER || !speech.hasSprite()) return;
    Effects::SpeechBubble* bubble = new Effects::SpeechBubble();
    bubble->init(this, toMs(speakSpeed));
    arena->addEffect(bubble);
    const unsigned count = speech.getAnimationCount();
    if (count > 0) speech.setAnimation(static_cast<int>(Clock::ms() % count));
}

void Character::defend() { flags = (flags | DEFENDING) & ~CONTROLLABLE; }

void Character::hit(float damage, Character* attacker) {
    // NaN damage counts as 0; while defending, 8 damage costs 2.
    if (std::isnan(damage)) damage = 0;
    if (flags & DEFENDING) damage *= 0.25f;
    hp -= damage;
    const bool self = attacker == this;
    // A hit from its own speech carries CODE_HIT | CODE_HIT_SELF (768) and gives "onHit" a second
    // argument, 0.
    emitEvent(self ? CODE_HIT | CODE_HIT_SELF : CODE_HIT);
    // a hit that starts a combo gets the combo instead of "onHit"
    if (!matchAndStart()) {
        lua.pushNumber(damage);
        if (self) lua.pushNumber(0);
        lua.call("onHit");
    }
    // Death is tested after the callback, which sees the lowered hp; flags = DEAD drops every
    // other flag, DEFENDING and COMBO among them.
    if (hp <= 0) {
        flags = DEAD;
        comboRef = 0;  // death ends a running combo
    }
}

// Position stays; air refills to lungCapacity and lastEvent becomes an empty event of type 0.
void Character::respawn() {
    speed = Vec4();
    flags = CONTROLLABLE;
    hp = maxHp;
    air = lungCapacity;
    charge = block = speakBlock = 0;
    comboRef = 0;
    lastEvent.release();
    lastEvent.type = lastEvent.code = lastEvent.start = lastEvent.end = 0;
}

void Character::jump(float force) { speed.z = force; }

bool Character::canAct() const {
    return !(flags & (DEFENDING | CHARGING | SPEAKING)) && speakBlock <= 0;
}

bool Character::canDefend() const {
    return !(flags & (CHARGING | SPEAKING)) && air > 0 &&
           (air > 0.15f * lungCapacity || (flags & DEFENDING));
}

// Half speed while charging or speaking, as in handleInput; the value lasts until update zeroes
// speed x and y.
void Character::moveLeft() { speed.x = -((flags & (CHARGING | SPEAKING)) ? 0.5f * moveSpeed : moveSpeed); }
void Character::moveRight() { speed.x = (flags & (CHARGING | SPEAKING)) ? 0.5f * moveSpeed : moveSpeed; }
void Character::moveUp() { speed.y = -((flags & (CHARGING | SPEAKING)) ? 0.5f * moveSpeed : moveSpeed); }
void Character::moveDown() { speed.y = (flags & (CHARGING | SPEAKING)) ? 0.5f * moveSpeed : moveSpeed; }

void Character::printState(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char* word;
    } NAMES[] = {{CONTROLLABLE, "[CONTROLLABLE]"}, {NOCHANGE, "[NOCHANGE]"}, {MOVING, "[MOVING]"},
                 {DEFENDING, "[DEFENDING]"},       {CHARGING, "[CHARGING]"}, {SPEAKING, "[SPEAKING]"},
                 {COMBO, "[COMBO]"},               {DEAD, "[DEAD]"},         {DISABLED, "[DISABLED]"}};
    printNow(" > STATE: ");
    for (const auto& n : NAMES)
        if (flags & n.bit) printNow("%s", n.word);
    if (!(flags & DISABLED) && flags == 0) printNow("[NONE]");
    printNow("\n");
}
