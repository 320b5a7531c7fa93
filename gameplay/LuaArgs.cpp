/*
 * Checks and converts what Lua scripts pass to the game's functions. The converters map the
 * library's doubles to fixed-width values with set results outside each range, since an
 * out-of-range cast is undefined in C++. The lookups join the argument count check with the
 * registry's arena or fighter and log one fail line at the first problem. bindCombo turns a
 * function and a table of words into a registry reference bound on the fighter's ComboManager.
 */
#include "gameplay/LuaArgs.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "gameplay/LuaFuncs.h"

namespace LuaArgs {

namespace {

struct Word {
    const char* word;
    int32_t code;
};
// One bit per word, which ComboManager tests with a bitwise and.
const Word COMBO_WORDS[] = {
    {"move", 1},      {"move-left", 2}, {"move-right", 4}, {"move-up", 8},
    {"move-down", 16}, {"charge", 32},  {"say", 64},       {"defend", 128},
    {"hit", 256},     {"hit-self", 512}, {"jump", 1024},   {"combo", 2048}};

int32_t comboCode(const char* word) {
    for (const Word& w : COMBO_WORDS)
        if (strcmp(w.word, word) == 0) return w.code;
    // Unknown words give 0 and are dropped, so a table of only unknown words binds an empty
    // sequence, which matchCombos skips.
    return 0;
}

// Reads the words and binds the reference; gives the reference that is not kept (0: none).
// The vector lives only across calls that cannot raise (lua_next, string values read as
// they are).
int32_t bindCodes(lua_State* L, Character* c, int32_t ref, int table) {
    std::vector<int32_t> codes;
    lua_pushnil(L);
    // The steps follow lua_next's traversal order, which Lua does not specify.
    while (lua_next(L, table) != 0) {
        // only strings can be words; a number never is one
        if (lua_type(L, -1) == LUA_TSTRING) {
            const int32_t code = comboCode(lua_tostring(L, -1));
            if (code) codes.push_back(code);
        }
        lua_pop(L, 1);
    }
    return c->comboManager.addCombo(ref, codes);
}

}  // namespace

bool enough(lua_State* L, const char* name, int need) {
    const int got = lua_gettop(L);
    if (got >= need) return true;
    Log::fail("LuaFuncs.%s: Za malo argumentow (otrzymano %d, oczekiwano %d)", name, got, need);
    return false;
}

float toF32(double v) {
    // 2^128 - 2^103: from here on the nearest f32 is an infinity
    const double OVER = 340282356779733661637539395458142568448.0;
    if (v >= OVER) return INFINITY;
    if (v <= -OVER) return -INFINITY;
    // Between the largest finite f32 and OVER the nearest f32 is that largest value, so it is
    // returned directly.
    if (v > 3.4028234663852886e38) return 3.4028234663852886e38f;
    if (v < -3.4028234663852886e38) return -3.4028234663852886e38f;
    return static_cast<float>(v);
}

int32_t toI32(double v) {
    // Exclusive bounds one past the range keep the truncated value in range: -2147483648.5 gives
    // INT32_MIN, and NaN fails both tests.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t toIndex(double v) {
    // -0.5 passes and truncates to 0, -1 gives -1, and 2.7 gives 2.
    if (!(v > -1.0 && v < 2147483648.0)) return -1;
    return static_cast<int64_t>(v);
}

uint32_t toStateWord(lua_State* L, int index) {
    const double v = lua_tonumberx(L, index, nullptr);
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(lua_tointegerx(L, index, nullptr)));
}

float number(lua_State* L, int index) { return toF32(lua_tonumberx(L, index, nullptr)); }

bool isText(lua_State* L, int index, const char* text) {
    const char* s = lua_tostring(L, index);
    // lua_tostring leaves a number argument converted to a string on the stack.
    return s && strcmp(s, text) == 0;
}

Character* indexed(lua_State* L, const char* name, int need) {
    if (!enough(L, name, need)) return nullptr;
    Arena* a = LuaFuncs::getArena(L);
    if (!a) {
        Log::fail("LuaFuncs.%s: NULL arena", name);
        return nullptr;
    }
    // The index is 0-based: with two fighters 1.9 picks the second and 2 fails.
    const int64_t index = toIndex(lua_tonumberx(L, 1, nullptr));
    if (index < 0 || index >= static_cast<int64_t>(a->characters.size())) {
        Log::fail("LuaFuncs.%s: NULL character", name);
        return nullptr;
    }
    return a->characters[static_cast<size_t>(index)];
}

Character* own(lua_State* L, const char* name, int need) {
    // The fighter is fetched first, but a count failure is reported before a missing fighter.
    Character* c = LuaFuncs::getCharacter(L);
    if (!enough(L, name, need)) return nullptr;
    if (!c) Log::fail("LuaFuncs.%s: NULL character", name);
    return c;
}

Arena* arena(lua_State* L, const char* name, int need) {
    Arena* a = LuaFuncs::getArena(L);
    if (!a) {
        Log::fail("LuaFuncs.%s: NULL arena", name);
        return nullptr;
    }
    return enough(L, name, need) ? a : nullptr;
}

bool comboArguments(lua_State* L, const char* name, int fn, int table) {
    if (!lua_isfunction(L, fn)) {
        Log::fail("LuaFuncs.%s: Pierwszy argument powinien byc funkcja (otrzymano \"%s\")", name,
                  luaL_typename(L, fn));
        return false;
    }
    if (!lua_istable(L, table)) {
        Log::fail("LuaFuncs.%s: Drugi argument powinien byc tablica (otrzymano \"%s\")", name,
                  luaL_typename(L, table));
        return false;
    }
    return true;
}

void bindCombo(lua_State* L, Character* c, int fn, int table) {
    lua_pushvalue(L, fn);
    const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
    const int32_t released = bindCodes(L, c, ref, table);
    // luaL_ref popped the copy pushed above; a reference given back is freed at once.
    if (released) luaL_unref(L, LUA_REGISTRYINDEX, released);
    lua_settop(L, 0);
}

}  // namespace LuaArgs
