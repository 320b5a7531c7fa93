// The arena's settings and queries, for arena scripts.
#include <string>

#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/LuaArgs.h"
#include "gameplay/LuaFuncs.h"

using namespace LuaArgs;

namespace {

// Element i of the table at index t (the library's indexing rules).
void pushElement(lua_State* L, int t, int i) {
    // Leaves exactly one value on the stack, the element or nil, and callers pop it or reset the
    // top. t must be an absolute index, because pushing the key would shift a negative one.
    lua_pushinteger(L, i);
    lua_gettable(L, t);
}

// Converts through number and then pops the element, so the stack height is unchanged for the
// caller's next lookup.
float elementNumber(lua_State* L, int t, int i) {
    pushElement(L, t, i);
    const float v = number(L, -1);
    lua_pop(L, 1);
    return v;
}

// "back" or "front": {x, y, sprite} elements up to the first nil.
void addDecorations(lua_State* L, Arena* a, int list, float layer) {
    // The indices have no upper bound, and the first nil ends the list, so {a, nil, b} adds only
    // a.
    for (int i = 1;; ++i) {
        pushElement(L, list, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        // The absolute index of this element's table is taken before its fields are pushed, so the
        // table stays addressable while more values go on the stack.
        const int element = lua_gettop(L);
        const float x = elementNumber(L, element, 1);
        const float y = elementNumber(L, element, 2);
        pushElement(L, element, 3);
        // A field that is neither a string nor a number gives null, and the decoration is skipped.
        // A number is converted to text in place by lua_tostring.
        const char* sprite = lua_tostring(L, -1);
        if (sprite) a->addDecoration(Vec4(x, y, layer, 0), sprite);
        // Setting the top to element - 1 drops both the sprite and the element itself, leaving
        // list on top for the next i.
        lua_settop(L, element - 1);
    }
}

// "start": {x, y[, z]} elements up to the first nil.
void addStarts(lua_State* L, Arena* a, int list) {
    for (int i = 1;; ++i) {
        pushElement(L, list, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        const int element = lua_gettop(L);
        const float x = elementNumber(L, element, 1);
        const float y = elementNumber(L, element, 2);
        const float z = elementNumber(L, element, 3);
        a->addStartPosition(Vec4(x, y, z, 0));
        // Only the element is left above list here, because elementNumber pops each of its fields.
        lua_pop(L, 1);
    }
}

}  // namespace

namespace LuaFuncs {

int lGetArenaNoise(lua_State* L) {
    Arena* a = arena(L, "getArenaNoise", 0);
    if (!a) return 0;
    lua_pushnumber(L, a->noise);
    return 1;
}

// The bounds as setArenaSize takes them: x, y, width, height.
int lGetArenaSize(lua_State* L) {
    Arena* a = arena(L, "getArenaSize", 0);
    if (!a) return 0;
    lua_pushnumber(L, a->min.x);
    lua_pushnumber(L, a->min.y);
    lua_pushnumber(L, a->width());
    lua_pushnumber(L, a->height());
    return 4;
}

int lGetArenaCharacterCount(lua_State* L) {
    Arena* a = arena(L, "getArenaCharacterCount", 0);
    if (!a) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(a->characters.size()));
    return 1;
}

int lSetArenaNoise(lua_State* L) {
    Arena* a = arena(L, "setArenaNoise", 1);
    // Only the last argument is used, so setArenaNoise(1, 2) sets the noise from 2.
    if (a) a->setNoise(number(L, lua_gettop(L)));
    return 0;
}

int lSetArenaSize(lua_State* L) {
    Arena* a = arena(L, "setArenaSize", 4);
    if (!a) return 0;
    const int t = lua_gettop(L);
    // These are the last four arguments. With six arguments t is 6, indices 3 to 6 are read and
    // the first two are ignored.
    a->setSize(number(L, t - 3), number(L, t - 2), number(L, t - 1), number(L, t));
    return 0;
}

int lSetArenaBg(lua_State* L) {
    Arena* a = arena(L, "setArenaBg", 1);
    // On the server rank the background sprite is not loaded, and the call returns without a log
    // line.
    if (!a || getRank(L) == RANK_SERVER) return 0;
    const char* sprite = lua_tostring(L, lua_gettop(L));
    if (sprite) a->background.setSprite(sprite);
    return 0;
}

int lSetArena(lua_State* L) {
    Arena* a = arena(L, "setArena", 1);
    if (!a) return 0;
    // The settings table is the last argument. Each field is fetched to t + 1 and the stack is
    // reset to t afterwards, so every helper finds its field at t + 1.
    const int t = lua_gettop(L);
    const bool server = getRank(L) == RANK_SERVER;

    lua_getfield(L, t, "dimension");
    if (!lua_isnil(L, -1)) {
        const int d = lua_gettop(L);
        float v[4];
        for (int i = 0; i < 4; ++i) {
            pushElement(L, d, i + 1);
            // Each element goes through lua_tonumberx, which reads a missing or non-number element
            // as 0, and then through toI32 to a float, rather than through number as setArenaSize
            // does.
            v[i] = static_cast<float>(toI32(lua_tonumberx(L, -1, nullptr)));
            lua_pop(L, 1);
        }
        // An absent dimension leaves the size unchanged. A present one always sets all four
        // values.
        a->setSize(v[0], v[1], v[2], v[3]);
    }
    lua_settop(L, t);

    lua_getfield(L, t, "background");
    // On the server, background, back and front are fetched but ignored. Start positions are added
    // on every rank.
    if (!lua_isnil(L, -1) && !server) {
        const char* sprite = lua_tostring(L, -1);
        if (sprite) a->background.setSprite(sprite);
    }
    lua_settop(L, t);

    lua_getfield(L, t, "back");
    // The layer becomes the z of each decoration: -1 for back, 1 for front.
    if (!lua_isnil(L, -1) && !server) addDecorations(L, a, t + 1, -1);
    lua_settop(L, t);

    lua_getfield(L, t, "front");
    if (!lua_isnil(L, -1) && !server) addDecorations(L, a, t + 1, 1);
    lua_settop(L, t);

    lua_getfield(L, t, "start");
    if (!lua_isnil(L, -1)) addStarts(L, a, t + 1);
    lua_settop(L, t);
    return 0;
}

// x, y and z (the last three arguments; z 0 with two), from an arena script only.
int lAddArenaStartingPosition(lua_State* L) {
    Arena* a = arena(L, "addArenaStartingPosition", 2);
    if (!a) return 0;
    // A fighter in the registry marks a fighter script's state, and the call is refused there.
    if (getCharacter(L)) {
        Log::fail("LuaFuncs.%s: Wywolanie tej funkcji spod skryptu postaci jest zabronione",
                  "addArenaStartingPosition");
        return 0;
    }
    const int t = lua_gettop(L);
    // With three or more arguments the last three are x, y and z. With exactly two, z is 0, so (4,
    // 5) adds (4, 5, 0).
    if (t >= 3)
        a->addStartPosition(Vec4(number(L, t - 2), number(L, t - 1), number(L, t), 0));
    else
        a->addStartPosition(Vec4(number(L, t - 1), number(L, t), 0, 0));
    return 0;
}

int lGetID(lua_State* L) {
    Arena* a = getArena(L);
    if (!a) {
        Log::fail("LuaFuncs.%s: NULL arena", "getID");
        return 0;
    }
    Character* c = getCharacter(L);
    if (!c) {
        Log::fail("LuaFuncs.%s: NULL character", "getID");
        return 0;
    }
    // The ID is the fighter's zero-based position in the arena's list. A fighter not in the list
    // gives no result and no log line.
    for (size_t i = 0; i < a->characters.size(); ++i) {
        if (a->characters[i] != c) continue;
        lua_pushnumber(L, static_cast<lua_Number>(i));
        return 1;
    }
    return 0;
}

}  // namespace LuaFuncs
