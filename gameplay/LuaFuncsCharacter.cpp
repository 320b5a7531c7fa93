// Fighter functions: readers, setters and actions of a fighter by its index in the arena
// (arena scripts) and of the script's own fighter (fighter scripts).
#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/LuaArgs.h"
#include "gameplay/LuaFuncs.h"
#include "graphics/Sprite.h"

using namespace LuaArgs;

namespace {

// What a function does to the fighter it found; `top` is the index of the last argument.
typedef int (*Read)(lua_State* L, Character* c);
// Write receives the top index so each setter reads its values from the end of the stack, however
// many arguments come before them.
typedef void (*Write)(lua_State* L, Character* c, int top);

// Arena functions: the fighter at argument 1. Own functions: the script's fighter, with
// one argument fewer.
int readAt(lua_State* L, const char* name, Read read) {
    // Only the index is required. read pushes the results, and its return value is the result
    // count.
    Character* c = indexed(L, name, 1);
    return c ? read(L, c) : 0;
}
int readOwn(lua_State* L, const char* name, Read read) {
    // The fighter comes from the registry, so reading needs no arguments.
    Character* c = own(L, name, 0);
    return c ? read(L, c) : 0;
}
int writeAt(lua_State* L, const char* name, int need, Write write) {
    // need + 1 counts the index in argument 1 together with the values, so setCharacterPosition
    // requires 4 arguments.
    Character* c = indexed(L, name, need + 1);
    // Setters return no results, whether or not a fighter was found.
    if (c) write(L, c, lua_gettop(L));
    return 0;
}
int writeOwn(lua_State* L, const char* name, int need, Write write) {
    Character* c = own(L, name, need);
    if (c) write(L, c, lua_gettop(L));
    return 0;
}

// F is a float member pointer, so one instantiation per field serves both the arena readers and
// the own readers.
template <float Character::*F>
int pushField(lua_State* L, Character* c) {
    lua_pushnumber(L, c->*F);
    return 1;
}
int pushName(lua_State* L, Character* c) {
    lua_pushstring(L, c->name.c_str());
    return 1;
}
// Two results: airUsage first, then charge.
int pushAirUsage(lua_State* L, Character* c) {
    lua_pushnumber(L, c->airUsage);
    lua_pushnumber(L, c->charge);
    return 2;
}
int pushVec(lua_State* L, const Vec4& v) {
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}
int pushPosition(lua_State* L, Character* c) { return pushVec(L, c->position); }
int pushSpeed(lua_State* L, Character* c) { return pushVec(L, c->speed); }
// Any direction other than DIR_LEFT reads as "right".
int pushDirection(lua_State* L, Character* c) {
    lua_pushstring(L, c->direction == DIR_LEFT ? "left" : "right");
    return 1;
}
int pushState(lua_State* L, Character* c) {
    // The flag word reaches the script as a lua_Number.
    lua_pushnumber(L, static_cast<lua_Number>(c->flags));
    return 1;
}

template <float Character::*F>
void setField(lua_State* L, Character* c, int top) {
    // Only the last argument is used, and no cap is applied, unlike setHp and setAir.
    c->*F = number(L, top);
}
Vec4 lastThree(lua_State* L, int top) {
    return Vec4(number(L, top - 2), number(L, top - 1), number(L, top), 0);
}
void setPosition(lua_State* L, Character* c, int top) { c->position = lastThree(L, top); }
void setSpeed(lua_State* L, Character* c, int top) { c->speed = lastThree(L, top); }
void setDirection(lua_State* L, Character* c, int top) {
    // Any value that isText does not match against "left" sets DIR_RIGHT, so "up" turns the
    // fighter right.
    c->direction = isText(L, top, "left") ? DIR_LEFT : DIR_RIGHT;
}
void setState(lua_State* L, Character* c, int top) { c->flags = toStateWord(L, top); }
void setHp(lua_State* L, Character* c, int top) {
    const float v = number(L, top);
    // The value is capped from above only. With maxHp 100, 150 gives 100, while -20 stays -20.
    c->hp = v > c->maxHp ? c->maxHp : v;
}
void setAir(lua_State* L, Character* c, int top) {
    const float v = number(L, top);
    // The cap is lungCapacity, and there is no lower bound.
    c->air = v > c->lungCapacity ? c->lungCapacity : v;
}
void say(lua_State* L, Character* c, int top) { c->say(number(L, top)); }
void defend(lua_State*, Character* c, int) { c->defend(); }
void jump(lua_State* L, Character* c, int top) { c->jump(number(L, top)); }
void endCombo(lua_State*, Character* c, int) {
    // Only the COMBO bit is cleared, and comboRef goes to 0 with it. The other flag bits are kept.
    c->flags &= ~Character::COMBO;
    c->comboRef = 0;
}
void setName(lua_State* L, Character* c, int top) {
    // A value lua_tostring cannot convert, such as a table, nil or a boolean, leaves the name
    // unchanged. A number becomes its text.
    const char* text = lua_tostring(L, top);
    if (text) c->name = text;
}
// Sprite setters: nothing on the server, where the fighter loads no sprites.
void setSpriteOf(lua_State* L, SpriteInstance& instance, int index) {
    if (LuaFuncs::getRank(L) == RANK_SERVER) return;
    const char* file = lua_tostring(L, index);
    if (file) instance.setSprite(file);
}
void setBody(lua_State* L, Character* c, int top) { setSpriteOf(L, c->sprite, top); }
void setShadow(lua_State* L, Character* c, int top) { setSpriteOf(L, c->shadow, top); }
void setSpeech(lua_State* L, Character* c, int top) { setSpriteOf(L, c->speech, top); }

// One field of setCharacter's table, when present.
bool field(lua_State* L, int table, const char* key) {
    // When it returns true, the value stays on top for the caller to read and pop. When it returns
    // false, nothing is left on the stack, so callers pop only after true.
    lua_getfield(L, table, key);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

namespace LuaFuncs {

// Arena readers: argument 1 is the fighter's index, and the results are those of the pushers
// above.
int lGetCharacterName(lua_State* L) { return readAt(L, "getCharacterName", pushName); }
int lGetCharacterMoveSpeed(lua_State* L) { return readAt(L, "getCharacterMoveSpeed", pushField<&Character::moveSpeed>); }
int lGetCharacterVoiceVolume(lua_State* L) { return readAt(L, "getCharacterVoiceVolume", pushField<&Character::voiceVolume>); }
int lGetCharacterSpeakSpeed(lua_State* L) { return readAt(L, "getCharacterSpeakSpeed", pushField<&Character::speakSpeed>); }
int lGetCharacterLungCapacity(lua_State* L) { return readAt(L, "getCharacterLungCapacity", pushField<&Character::lungCapacity>); }
int lGetCharacterAirUsage(lua_State* L) { return readAt(L, "getCharacterAirUsage", pushAirUsage); }
int lGetCharacterMaxHp(lua_State* L) { return readAt(L, "getCharacterMaxHp", pushField<&Character::maxHp>); }
int lGetCharacterPosition(lua_State* L) { return readAt(L, "getCharacterPosition", pushPosition); }
int lGetCharacterSpeed(lua_State* L) { return readAt(L, "getCharacterSpeed", pushSpeed); }
int lGetCharacterDirection(lua_State* L) { return readAt(L, "getCharacterDirection", pushDirection); }
int lGetCharacterState(lua_State* L) { return readAt(L, "getCharacterState", pushState); }
int lGetCharacterHp(lua_State* L) { return readAt(L, "getCharacterHp", pushField<&Character::hp>); }
int lGetCharacterAir(lua_State* L) { return readAt(L, "getCharacterAir", pushField<&Character::air>); }
int lGetCharacterBlock(lua_State* L) { return readAt(L, "getCharacterBlock", pushField<&Character::block>); }
int lGetCharacterSpeakBlock(lua_State* L) { return readAt(L, "getCharacterSpeakBlock", pushField<&Character::speakBlock>); }

// Arena setters: need counts the values after the index, and the values are read from the top of
// the stack.
int lSetCharacterPosition(lua_State* L) { return writeAt(L, "setCharacterPosition", 3, setPosition); }
int lSetCharacterSpeed(lua_State* L) { return writeAt(L, "setCharacterSpeed", 3, setSpeed); }
int lSetCharacterDirection(lua_State* L) { return writeAt(L, "setCharacterDirection", 1, setDirection); }
int lSetCharacterState(lua_State* L) { return writeAt(L, "setCharacterState", 1, setState); }
int lSetCharacterHp(lua_State* L) { return writeAt(L, "setCharacterHp", 1, setHp); }
int lSetCharacterAir(lua_State* L) { return writeAt(L, "setCharacterAir", 1, setAir); }
int lSetCharacterBlock(lua_State* L) { return writeAt(L, "setCharacterBlock", 1, setField<&Character::block>); }
int lSetCharacterSpeakBlock(lua_State* L) { return writeAt(L, "setCharacterSpeakBlock", 1, setField<&Character::speakBlock>); }
int lCharacterSay(lua_State* L) { return writeAt(L, "characterSay", 1, say); }
int lCharacterDefend(lua_State* L) { return writeAt(L, "characterDefend", 0, defend); }
int lCharacterJump(lua_State* L) { return writeAt(L, "characterJump", 1, jump); }
int lCharacterEndCombo(lua_State* L) { return writeAt(L, "lCharacterEndCombo", 0, endCombo); }

int lAddCharacterCombo(lua_State* L) {
    // Two values follow the index. comboArguments checks the last two arguments before bindCombo
    // uses them, and any arguments between the index and those two are ignored.
    Character* c = indexed(L, "lAddCharacterCombo", 2);
    if (!c) return 0;
    const int t = lua_gettop(L);
    if (comboArguments(L, "lAddCharacterCombo", t - 1, t)) bindCombo(L, c, t - 1, t);
    return 0;
}

// Own readers: the script's fighter, with no index argument.
int lGetName(lua_State* L) { return readOwn(L, "getName", pushName); }
int lGetMoveSpeed(lua_State* L) { return readOwn(L, "getMoveSpeed", pushField<&Character::moveSpeed>); }
int lGetVoiceVolume(lua_State* L) { return readOwn(L, "getVoiceVolume", pushField<&Character::voiceVolume>); }
int lGetSpeakSpeed(lua_State* L) { return readOwn(L, "getSpeakSpeed", pushField<&Character::speakSpeed>); }
int lGetLungCapacity(lua_State* L) { return readOwn(L, "getLungCapacity", pushField<&Character::lungCapacity>); }
int lGetAirUsage(lua_State* L) { return readOwn(L, "getAirUsage", pushAirUsage); }
int lGetMaxHp(lua_State* L) { return readOwn(L, "getMaxHp", pushField<&Character::maxHp>); }
int lGetPosition(lua_State* L) { return readOwn(L, "getPosition", pushPosition); }
int lGetSpeed(lua_State* L) { return readOwn(L, "getSpeed", pushSpeed); }
int lGetDirection(lua_State* L) { return readOwn(L, "getDirection", pushDirection); }
int lGetState(lua_State* L) { return readOwn(L, "getState", pushState); }
int lGetHp(lua_State* L) { return readOwn(L, "getHp", pushField<&Character::hp>); }
int lGetAir(lua_State* L) { return readOwn(L, "getAir", pushField<&Character::air>); }
int lGetBlock(lua_State* L) { return readOwn(L, "getBlock", pushField<&Character::block>); }
int lGetSpeakBlock(lua_State* L) { return readOwn(L, "getSpeakBlock", pushField<&Character::speakBlock>); }

// Own setters: need counts values only.
int lSetName(lua_State* L) { return writeOwn(L, "setName", 1, setName); }
int lSetSprite(lua_State* L) { return writeOwn(L, "setSprite", 1, setBody); }
int lSetShadow(lua_State* L) { return writeOwn(L, "setShadow", 1, setShadow); }
int lSetSpeech(lua_State* L) { return writeOwn(L, "setSpeech", 1, setSpeech); }
int lSetMoveSpeed(lua_State* L) { return writeOwn(L, "setMoveSpeed", 1, setField<&Character::moveSpeed>); }
int lSetVoiceVolume(lua_State* L) { return writeOwn(L, "setVoiceVolume", 1, setField<&Character::voiceVolume>); }
int lSetSpeakSpeed(lua_State* L) { return writeOwn(L, "setSpeakSpeed", 1, setField<&Character::speakSpeed>); }
int lSetLungCapacity(lua_State* L) { return writeOwn(L, "setLungCapacity", 1, setField<&Character::lungCapacity>); }
int lSetAirUsage(lua_State* L) { return writeOwn(L, "setAirUsage", 1, setField<&Character::airUsage>); }
// maxHp changes without touching hp, so hp can stay above a lowered maxHp until setHp is next
// called.
int lSetMaxHp(lua_State* L) { return writeOwn(L, "setMaxHp", 1, setField<&Character::maxHp>); }

int lSetPosition(lua_State* L) { return writeOwn(L, "setPosition", 3, setPosition); }
int lSetSpeed(lua_State* L) { return writeOwn(L, "setSpeed", 3, setSpeed); }
int lSetDirection(lua_State* L) { return writeOwn(L, "setDirection", 1, setDirection); }
int lSetState(lua_State* L) { return writeOwn(L, "setState", 1, setState); }
int lSetHp(lua_State* L) { return writeOwn(L, "setHp", 1, setHp); }
int lSetAir(lua_State* L) { return writeOwn(L, "setAir", 1, setAir); }
int lSetBlock(lua_State* L) { return writeOwn(L, "setBlock", 1, setField<&Character::block>); }
int lSetSpeakBlock(lua_State* L) { return writeOwn(L, "setSpeakBlock", 1, setField<&Character::speakBlock>); }
int lSay(lua_State* L) { return writeOwn(L, "say", 1, say); }
int lDefend(lua_State* L) { return writeOwn(L, "defend", 0, defend); }
int lJump(lua_State* L) { return writeOwn(L, "jump", 1, jump); }
int lEndCombo(lua_State* L) { return writeOwn(L, "endCombo", 0, endCombo); }

int lAddCombo(lua_State* L) {
    // The last two arguments form the combo pair, as in lAddCharacterCombo.
    Character* c = own(L, "addCombo", 2);
    if (!c) return 0;
    const int t = lua_gettop(L);
    if (comboArguments(L, "addCombo", t - 1, t)) bindCombo(L, c, t - 1, t);
    return 0;
}

int lSetCharacter(lua_State* L) {
    // The table is the last argument. Each key is optional, and an absent key leaves its field as
    // it was.
    Character* c = own(L, "setCharacter", 1);
    if (!c) return 0;
    const int t = lua_gettop(L);
    const bool server = getRank(L) == RANK_SERVER;
    // instances and spriteKeys are parallel: entry i of one pairs with entry i of the other.
    SpriteInstance* instances[] = {&c->sprite, &c->shadow, &c->speech};
    const char* const spriteKeys[] = {"sprite", "shadow", "speech"};
    for (int i = 0; i < 3; ++i) {
        if (!field(L, t, spriteKeys[i])) continue;
        // On the server the sprite field is still fetched and popped, so the stack stays balanced.
        if (!server) {
            const char* file = lua_tostring(L, -1);
            if (file) instances[i]->setSprite(file);
        }
        lua_pop(L, 1);
    }
    if (field(L, t, "name")) {
        const char* text = lua_tostring(L, -1);
        if (text) c->name = text;
        lua_pop(L, 1);
    }
    // stats and statKeys are parallel, and the key "hp" sets maxHp, not hp. For example, {hp = 50}
    // makes maxHp 50 and leaves hp as it was.
    float Character::*const stats[] = {&Character::moveSpeed, &Character::voiceVolume, &Character::speakSpeed,
                                       &Character::lungCapacity, &Character::airUsage, &Character::maxHp};
    const char* const statKeys[] = {"moveSpeed", "voiceVolume", "speakSpeed", "lungCapacity", "airUsage", "hp"};
    for (int i = 0; i < 6; ++i) {
        if (!field(L, t, statKeys[i])) continue;
        // The value at -1 is the field just pushed. The pop below returns the top to t for the
        // next key.
        c->*stats[i] = number(L, -1);
        lua_pop(L, 1);
    }
    return 0;
}

}  // namespace LuaFuncs
