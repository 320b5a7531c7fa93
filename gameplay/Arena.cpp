/*
 * A Lua script drives an arena of characters, effects and decorations inside the rectangle from
 * min to max. init restarts the script, requires its init function, repairs bounds and start
 * positions afterwards, and only then sets ready. update runs the script (not on mirrors) and the
 * characters; off the server it also ages effects and sorts by y. Speech range grows with volume
 * against the noise level, the only serialized state.
 */
#include "gameplay/Arena.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Random.h"
#include "gameplay/Character.h"
#include "gameplay/LuaFuncs.h"
#include "graphics/Effect.h"
#include "graphics/Render.h"
#include "graphics/Sprite.h"

Arena::Arena() {}

// The script goes first, so that its finalisers find the arena whole.
Arena::~Arena() {
    lua.close();
    clear();
    for (Decoration* d : decorations) delete d;
    decorations.clear();
}

// One four-byte block holding noise as a little-endian float, reused across calls until clear
// releases it.
uint8_t* Arena::serialize(int32_t* size) {
    if (size) *size = STATE_SIZE;
    uint8_t* b = stateBlock(STATE_SIZE);
    putF32(b, noise);
    return b;
}

void Arena::deserialize(const uint8_t* b) { noise = getF32(b); }

bool Arena::init(const std::string& scriptPath) {
    lua.close();  // what the old script's finalisers leave behind is cleared with the rest
    clear();
    ready = false;
    path = scriptPath;
    lua.init();
    lua.setPointer("arena", this);
    LuaFuncs::registerFunctions(lua, rank);
    if (!lua.openFile(path)) return false;
    // Without init the arena stays not ready; a missing update is only replaced by an empty one,
    // so update() can still call it.
    if (!lua.hasFunction("init")) {
        Log::fail("Arena.init: Nie znaleziono funkcji \"%s\"", "init");
        return false;
    }
    if (!lua.hasFunction("update")) {
        Log::fail("Arena.init: Nie znaleziono funkcji \"%s\"", "update");
        lua.defineEmpty("update");
    }
    lua.call("init");
    if (!background.hasSprite()) background.setSprite("arena/default/bg.xml");
    if (min.x > max.x) std::swap(min.x, max.x);
    if (min.y > max.y) std::swap(min.y, max.y);
    // A zero or NaN diagonal (the negated test catches NaN) falls back to the 800 by 300 area from
    // (0, 300) to (800, 600).
    if (!(Vec4(max).sub(min).length().x > 0)) {
        min = Vec4(0, 300, 0, 0);
        max = Vec4(800, 600, 0, 0);
    }
    if (startPositions.empty()) {
        // Quarter and three-quarter width at mid height: with the default bounds, (200, 450) and
        // (600, 450).
        addStartPosition(Vec4(min.x + 0.25f * width(), min.y + 0.5f * height(), 0, 0));
        addStartPosition(Vec4(min.x + 0.75f * width(), min.y + 0.5f * height(), 0, 0));
    }
    ready = true;
    return true;
}

// Characters are delisted but not deleted; decorations survive until the destructor.
void Arena::clear() {
    for (Effect* e : effects) delete e;
    effects.clear();
    releaseBlock();
    characters.clear();
    listeners.clear();
    startPositions.clear();
}

void Arena::update(float dt) {
    if (ready && rank != RANK_MIRROR) lua.call("update");
    for (size_t i = 0; i < characters.size(); ++i) characters[i]->update(dt);
    if (rank == RANK_SERVER) return;
    for (std::list<Effect*>::iterator it = effects.begin(); it != effects.end();) {
        (*it)->update(dt);
        if ((*it)->isFinished()) {
            delete *it;
            it = effects.erase(it);
        } else {
            ++it;
        }
    }
    // a y that is not a number (a state block may carry one) sorts last
    std::stable_sort(characters.begin(), characters.end(), [](const Character* a, const Character* b) {
        // Ascending y draws lower characters later, on top; the stable sort keeps equal-y
        // characters in their previous order.
        const float ya = std::isnan(a->position.y) ? INFINITY : a->position.y;
        const float yb = std::isnan(b->position.y) ? INFINITY : b->position.y;
        return ya < yb;
    });
}

void Arena::draw() {
    if (rank == RANK_SERVER) return;
    Render::drawSprite(&background, 0, 0, 0, 0);
    for (Character* c : characters) c->draw();
    for (Effect* e : effects) e->draw();
}

float Arena::getRange(float volume) const {
    // Above the noise level a voice spans the full width; below it the range shrinks linearly:
    // width 800, noise 2, volume 1 gives 400.
    return volume > noise ? width() : width() * volume / noise;
}

float Arena::getDamage(float volume, float distance) const {
    const float range = getRange(volume);
    // no range (silence in a silent arena) reaches nobody
    if (!(range > 0) || distance > range) return 0;
    // Damage falls with the square of relative distance: volume 1, range 400, distance 200 gives q
    // = 0.5 and 10 * 0.75 = 7.5.
    const double q = static_cast<double>(distance) / range;
    return static_cast<float>(10.0 * volume * (1.0 - q * q));
}

void Arena::propagateSpeech(const Vec4& origin, float volume, Character* speaker) {
    const float range = getRange(volume);
    // A call made while an outer call is still hitting characters finds speechDepth non-zero and
    // counts as an echo; past MAX_SPEECH_ECHOES such calls skip the damage but still emit their
    // event.
    if (speechDepth == 0)
        speechEchoes = 0;
    else
        ++speechEchoes;
    if (range > 0 && speechEchoes <= MAX_SPEECH_ECHOES) {
        ++speechDepth;
        for (size_t i = 0; i < characters.size(); ++i) {
            Character* c = characters[i];
            if (c == speaker || !c->isReady()) continue;
            const float d = Vec4(c->position).sub(origin).length().x;
            if (d > range) continue;
            float damage = getDamage(volume, d);
            if (speaker) {
                // A listener who is itself speaking sends twice the damage back onto the speaker.
                if (c->flags & Character::SPEAKING) speaker->hit(2 * damage, speaker);
                // A listener more than 8 units behind the speaker's facing takes a quarter of the
                // damage.
                if ((speaker->direction == DIR_LEFT && c->position.x - 8 > speaker->position.x) ||
                    (speaker->direction == DIR_RIGHT && speaker->position.x > c->position.x + 8))
                    damage *= 0.25f;  // behind the speaker's back
            }
            c->hit(damage, speaker);
        }
        --speechDepth;
    }
    // The noise event goes out on every call, even when nobody is in range.
    Event e;
    e.type = EVENT_NOISE;
    e.code = 2;
    e.start = static_cast<int32_t>(Clock::ms());
    e.payload[0].f = origin.x;
    e.payload[1].f = origin.y;
    e.payload[2].f = origin.z;
    e.payload[3].f = volume;
    e.payload[4].p = speaker;
    emit(&e);
}

void Arena::addCharacter(Character* c) {
    if (!c) return;
    bool listed = false;
    for (const Character* other : characters)
        if (other->id == c->id) listed = true;
    // A character already listed by id is not added again but is still repositioned.
    if (!listed) characters.push_back(c);
    const float centre = min.x + 0.5f * width();
    if (startPositions.empty()) addStartPosition(Vec4(centre, min.y + 0.5f * height(), 0, 0));
    // Start positions are dealt round-robin: the third character with two positions gets the first
    // one, and it faces the centre.
    c->position = startPositions[(characters.size() - 1) % startPositions.size()];
    c->arena = this;
    c->direction = c->position.x >= centre ? DIR_LEFT : DIR_RIGHT;
}

Character* Arena::findCharacter(int id) {
    for (Character* c : characters)
        if (c->id == id) return c;
    return nullptr;
}

void Arena::removeCharacter(Character* c) {
    std::vector<Character*>::iterator at = std::find(characters.begin(), characters.end(), c);
    if (at != characters.end()) characters.erase(at);
    // Only the character's speech bubbles go; the character itself is not deleted.
    if (!c) return;
    const Effects::Speaker* speaker = c;
    for (std::list<Effect*>::iterator it = effects.begin(); it != effects.end();) {
        Effects::SpeechBubble* bubble = dynamic_cast<Effects::SpeechBubble*>(*it);
        if (bubble && bubble->getOwner() == speaker) {
            delete bubble;
            it = effects.erase(it);
        } else {
            ++it;
        }
    }
}

void Arena::addEffect(Effect* effect) {
    if (!effect) return;
    // The arena owns added effects; a server keeps none, so it frees them at once.
    if (rank == RANK_SERVER) {
        delete effect;
        return;
    }
    effects.push_back(effect);
}

void Arena::setSize(float x, float y, float w, float h) {
    min = Vec4(x, y, 0, 0);
    max = Vec4(x + w, y + h, 0, 0);
}

void Arena::addDecoration(const Vec4& position, const std::string& spriteName) {
    decorations.push_back(new Decoration(position, spriteName));
}

bool Arena::isOutside(const Vec4& p) const {
    return p.x < min.x || p.x > max.x || p.y < min.y || p.y > max.y || p.z < 0;
}

float Arena::distanceToBound(const Vec4& p, const Vec4& direction) const {
    // The x direction takes precedence and the result is signed: p.x 100 heading left toward min.x
    // 0 gives -100. With no x or y direction the height z is returned.
    if (direction.x != 0) return direction.x < 0 ? min.x - p.x : max.x - p.x;
    if (direction.y != 0) return direction.y < 0 ? min.y - p.y : max.y - p.y;
    return p.z;
}

void Arena::jumpAll(float force) {
    // Only characters on the floor jump, each with force times 0.5 plus 0.75 times
    // Random::fraction().
    for (Character* c : characters)
        if (c->position.z <= 0) c->jump(force * (0.5f + 0.75f * Random::fraction()));
}
