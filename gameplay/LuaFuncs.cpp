/*
 * Registers the game's C functions in a script state and implements the general ones: script
 * globals kept in the registry, including other scripts, the script path, sounds, music and ending
 * the process. FUNCTIONS gives each name a reach. registerFunctions binds the real function where
 * the rank is within that reach and lDummy elsewhere, so scripts use the same names at every rank.
 * The fighter, arena and event listener are read as light userdata under fixed registry keys, and
 * the rank as a number under _rank.
 */
#include "gameplay/LuaFuncs.h"

#include <cstdio>
#include <cstdlib>

#include "core/Event.h"
#include "core/Log.h"
#include "core/ObjectType.h"
#include "core/Lua.h"
#include "core/Resource.h"
#include "core/Sound.h"
#include "gameplay/LuaArgs.h"

using namespace LuaArgs;

namespace LuaFuncs {

namespace {

// Which ranks get the real function; the others get dummy.
enum Reach { EVERY, RANKS_012, RANKS_02, RANKS_01, SHARED };

struct Entry {
    const char* name;
    lua_CFunction function;
    Reach reach;
};

const Entry FUNCTIONS[] = {
    {"test", lTest, EVERY},
    {"getGlobalVal", lGetGlobalVal, EVERY},
    {"getGlobalStr", lGetGlobalStr, EVERY},
    {"setGlobalVal", lSetGlobalVal, EVERY},
    {"setGlobalStr", lSetGlobalStr, EVERY},
    {"include", lInclude, EVERY},
    {"getPath", lGetPath, EVERY},
    {"dummy", lDummy, EVERY},

    {"setArena", lSetArena, RANKS_012},
    {"setArenaSize", lSetArenaSize, RANKS_012},
    {"setArenaBg", lSetArenaBg, RANKS_012},
    {"getArenaSize", lGetArenaSize, RANKS_012},
    {"getArenaNoise", lGetArenaNoise, RANKS_012},
    {"getArenaCharacterCount", lGetArenaCharacterCount, RANKS_012},
    {"setCharacter", lSetCharacter, RANKS_012},
    {"setName", lSetName, RANKS_012},
    {"setMoveSpeed", lSetMoveSpeed, RANKS_012},
    {"setVoiceVolume", lSetVoiceVolume, RANKS_012},
    {"setSpeakSpeed", lSetSpeakSpeed, RANKS_012},
    {"setLungCapacity", lSetLungCapacity, RANKS_012},
    {"setAirUsage", lSetAirUsage, RANKS_012},

    {"setArenaNoise", lSetArenaNoise, RANKS_02},
    {"addArenaStartingPosition", lAddArenaStartingPosition, RANKS_02},
    {"setCharacterPosition", lSetCharacterPosition, RANKS_02},
    {"setCharacterSpeed", lSetCharacterSpeed, RANKS_02},
    {"setCharacterDirection", lSetCharacterDirection, RANKS_02},
    {"setCharacterState", lSetCharacterState, RANKS_02},
    {"setCharacterHp", lSetCharacterHp, RANKS_02},
    {"setCharacterAir", lSetCharacterAir, RANKS_02},
    {"setCharacterBlock", lSetCharacterBlock, RANKS_02},
    {"setCharacterSpeakBlock", lSetCharacterSpeakBlock, RANKS_02},
    {"characterSay", lCharacterSay, RANKS_02},
    {"characterDefend", lCharacterDefend, RANKS_02},
    {"characterJump", lCharacterJump, RANKS_02},
    {"setPosition", lSetPosition, RANKS_02},
    {"setSpeed", lSetSpeed, RANKS_02},
    {"setDirection", lSetDirection, RANKS_02},
    {"setState", lSetState, RANKS_02},
    {"setHp", lSetHp, RANKS_02},
    {"setAir", lSetAir, RANKS_02},
    {"setBlock", lSetBlock, RANKS_02},
    {"setSpeakBlock", lSetSpeakBlock, RANKS_02},
    {"say", lSay, RANKS_02},
    {"defend", lDefend, RANKS_02},
    {"jump", lJump, RANKS_02},
    {"addCombo", lAddCombo, RANKS_02},
    {"endCombo", lEndCombo, RANKS_02},
    {"playSound", lPlaySound, RANKS_02},
    {"playMusic", lPlayMusic, RANKS_02},

    {"kill", lKill, RANKS_01},
    {"setSprite", lSetSprite, RANKS_01},
    {"setShadow", lSetShadow, RANKS_01},
    {"setSpeech", lSetSpeech, RANKS_01},

    {"getCharacterName", lGetCharacterName, SHARED},
    {"getCharacterMoveSpeed", lGetCharacterMoveSpeed, SHARED},
    {"getCharacterVoiceVolume", lGetCharacterVoiceVolume, SHARED},
    {"getCharacterSpeakSpeed", lGetCharacterSpeakSpeed, SHARED},
    {"getCharacterLungCapacity", lGetCharacterLungCapacity, SHARED},
    {"getCharacterAirUsage", lGetCharacterAirUsage, SHARED},
    {"getCharacterMaxHp", lGetCharacterMaxHp, SHARED},
    {"getCharacterPosition", lGetCharacterPosition, SHARED},
    {"getCharacterSpeed", lGetCharacterSpeed, SHARED},
    {"getCharacterDirection", lGetCharacterDirection, SHARED},
    {"getCharacterState", lGetCharacterState, SHARED},
    {"getCharacterHp", lGetCharacterHp, SHARED},
    {"getCharacterAir", lGetCharacterAir, SHARED},
    {"getCharacterBlock", lGetCharacterBlock, SHARED},
    {"getCharacterSpeakBlock", lGetCharacterSpeakBlock, SHARED},
    {"getName", lGetName, SHARED},
    {"getMoveSpeed", lGetMoveSpeed, SHARED},
    {"getVoiceVolume", lGetVoiceVolume, SHARED},
    {"getSpeakSpeed", lGetSpeakSpeed, SHARED},
    {"getLungCapacity", lGetLungCapacity, SHARED},
    {"getAirUsage", lGetAirUsage, SHARED},
    {"getMaxHp", lGetMaxHp, SHARED},
    {"getPosition", lGetPosition, SHARED},
    {"getSpeed", lGetSpeed, SHARED},
    {"getDirection", lGetDirection, SHARED},
    {"getState", lGetState, SHARED},
    {"getHp", lGetHp, SHARED},
    {"getAir", lGetAir, SHARED},
    {"getBlock", lGetBlock, SHARED},
    {"getSpeakBlock", lGetSpeakBlock, SHARED},
    {"getID", lGetID, SHARED},
    {"setControllerKey", lSetControllerKey, SHARED},
    {"getControllerKey", lGetControllerKey, SHARED},
};

// EVERY and SHARED are bound regardless of rank; only these three reaches depend on it.
bool rankDependent(Reach reach) { return reach == RANKS_012 || reach == RANKS_02 || reach == RANKS_01; }

bool real(Reach reach, int rank) {
    // At RANK_MIRROR addCombo is bound to lDummy, at RANK_SERVER setSprite is, and RANKS_012
    // entries stay real at every rank that reaches here.
    if (reach == RANKS_02) return rank != RANK_MIRROR;
    if (reach == RANKS_01) return rank != RANK_SERVER;
    return true;
}

const void* registryPointer(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Any other type under the key, nil included, gives null, which the callers treat as absent.
    const void* p = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return p;
}

// The registry value of the key (argument 1 read as a string) on top of the stack.
void pushRegistryValue(lua_State* L) {
    // The key is always a string: a number argument becomes its text, so the registry's integer
    // keys from luaL_ref are out of reach, and a non-text argument pushes nil, which reads nil.
    lua_pushstring(L, lua_tostring(L, 1));
    lua_gettable(L, LUA_REGISTRYINDEX);
}

// Hands a sound request to the listener, which keeps its own copy.
void sendSound(EventListener* listener, float volume, const char* name) {
    Event e = Event::sound(volume, name);
    listener->onEvent(&e);
}

// Name and volume of playSound and playMusic; false when the name is no text.
bool soundArguments(lua_State* L, const char*& name, float& volume) {
    name = lua_tostring(L, 1);
    const int n = lua_gettop(L);
    // Volume is the last argument when there are two or more: playSound("a", 0.5) gives 0.5,
    // playSound("a", 1, 0.3) gives 0.3, and a non-number gives 0.
    volume = n >= 2 ? number(L, n) : 1.0f;
    // name points into argument 1's string, valid while that argument stays on the stack, that is
    // for the rest of the call.
    return name != nullptr;
}

}  // namespace

void registerFunctions(Lua& lua, int rank) {
    lua.setInt("_rank", rank);
    for (const Entry& e : FUNCTIONS)
        if (e.reach == EVERY) lua.regFunc(e.function, e.name);
    // Rank-dependent names are bound only at these three ranks.
    if (rank == RANK_LOCAL || rank == RANK_MIRROR || rank == RANK_SERVER)
        for (const Entry& e : FUNCTIONS)
            if (rankDependent(e.reach)) lua.regFunc(real(e.reach, rank) ? e.function : lDummy, e.name);
    // SHARED names get the real function at every rank.
    for (const Entry& e : FUNCTIONS)
        if (e.reach == SHARED) lua.regFunc(e.function, e.name);
}

void setEventListener(Lua& lua, EventListener* listener) { lua.setPointer("_eventlistener", listener); }

int getRank(lua_State* L) {
    lua_pushstring(L, "_rank");
    lua_rawget(L, LUA_REGISTRYINDEX);
    const double v = lua_tonumberx(L, -1, nullptr);
    lua_pop(L, 1);
    // v == v is false only for NaN, which gives 0 rather than toI32's INT32_MIN; a missing _rank
    // reads as 0 too, since lua_tonumberx gives 0 for nil.
    return v == v ? toI32(v) : 0;
}

Arena* getArena(lua_State* L) { return static_cast<Arena*>(const_cast<void*>(registryPointer(L, "arena"))); }

Character* getCharacter(lua_State* L) {
    return static_cast<Character*>(const_cast<void*>(registryPointer(L, "char")));
}

EventListener* getEventListener(lua_State* L) {
    return static_cast<EventListener*>(const_cast<void*>(registryPointer(L, "_eventlistener")));
}

// Pushes nothing, so a script calling a name bound here gets no values back.
int lDummy(lua_State*) { return 0; }

int lTest(lua_State*) {
    Log::info("LuaFuncs.lTest");
    return 0;
}

int lGetGlobalVal(lua_State* L) {
    if (lua_gettop(L) < 1) {
        Log::info("FAIL: LuaFuncs.%s: Za malo argumentow", "getGlobalVal");
        return 0;
    }
    pushRegistryValue(L);
    // A missing or non-number value reads as 0; this number is on top, so it is the one result.
    lua_pushnumber(L, lua_tonumberx(L, -1, nullptr));
    return 1;
}

int lGetGlobalStr(lua_State* L) {
    if (lua_gettop(L) < 1) {
        Log::info("FAIL: LuaFuncs.%s: Za malo argumentow", "getGlobalStr");
        return 0;
    }
    pushRegistryValue(L);
    // Only strings and numbers count as text; a table or a missing key gives nil.
    if (lua_isstring(L, -1))
        lua_tostring(L, -1);  // a number becomes its text, on the stack only
    else
        lua_pushnil(L);
    return 1;
}

int lSetGlobalVal(lua_State* L) {
    if (lua_gettop(L) < 2) {
        Log::info("FAIL: LuaFuncs.%s: Za malo argumentow", "setGlobalVal");
        return 0;
    }
    const char* key = lua_tostring(L, 1);
    // The value is truncated before storing: 2.9 is kept as 2, 3e9 as -2147483648, and a
    // non-number as 0.
    const int32_t value = toI32(lua_tonumberx(L, 2, nullptr));
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_settable(L, LUA_REGISTRYINDEX);  // a nil key raises the library's own error
    return 0;
}

int lSetGlobalStr(lua_State* L) {
    if (lua_gettop(L) < 2) {
        Log::info("FAIL: LuaFuncs.%s: Za malo argumentow", "setGlobalStr");
        return 0;
    }
    const char* key = lua_tostring(L, 1);
    const char* value = lua_tostring(L, 2);
    lua_pushstring(L, key);
    // A value that is no text stores nil, which removes the key.
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    lua_settable(L, LUA_REGISTRYINDEX);
    return 0;
}

int lInclude(lua_State* L) {
    if (lua_gettop(L) < 1) {
        Log::info("FAIL: LuaFuncs.%s: Za malo argumentow", "include");
        return 0;
    }
    const char* path = lua_tostring(L, 1);
    // A non-text path skips the read and logs the same line as a missing file.
    char* buffer = path ? Resource::read(path) : nullptr;
    if (!buffer) {
        Log::info("FAIL: LuaFuncs.lInclude: Nie znaleziono pliku");
        return 0;
    }
    int status = luaL_loadbufferx(L, buffer, Resource::lastSize(), "line", nullptr);
    // Loading compiles the text into a function on the stack, so the buffer is no longer needed
    // once it returns.
    delete[] buffer;
    // The chunk runs only when it compiled, in this same state with no arguments or results, so
    // what it defines is seen by the including script.
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status != 0) {
        // Either failure leaves one error message on the stack; it is popped and not printed.
        lua_pop(L, 1);
        Log::info("FAIL: LuaFuncs.lInclude: Blad przy parsowaniu skryptu");
    }
    return 0;
}

// One string or nil, whatever a script stored under the key.
int lGetPath(lua_State* L) {
    lua_pushstring(L, "__PATH__");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isstring(L, -1))
        lua_tostring(L, -1);  // a number becomes its text, on the stack only
    else
        lua_pushnil(L);
    return 1;
}

int lKill(lua_State*) {
    Log::info("INFO: LuaFuncs.%s: Zamykanie", "kill");
    // _Exit neither flushes C streams nor runs exit handlers, so stdout is flushed by hand first.
    fflush(stdout);
    // The process ends here; control never returns to the script.
    _Exit(0);
}

int lPlaySound(lua_State* L) {
    if (lua_gettop(L) < 1) {
        Log::fail("LuaFuncs.%s: Za malo argumentow", "playSound");
        return 0;
    }
    const char* name;
    float volume;
    if (!soundArguments(L, name, volume)) return 0;
    // The server plays nothing itself: the sound goes to the event listener as an event, and is
    // dropped when there is no listener.
    if (getRank(L) == RANK_SERVER) {
        EventListener* listener = getEventListener(L);
        if (listener) sendSound(listener, volume, name);
        return 0;
    }
    Sound::play(name, volume);
    return 0;
}

int lPlayMusic(lua_State* L) {
    // Unlike playSound, the count check goes through enough, which logs both counts.
    if (!enough(L, "playMusic", 1)) return 0;
    const char* name;
    float volume;
    if (!soundArguments(L, name, volume)) return 0;
    // At the server rank music is refused with a fail line.
    if (getRank(L) == RANK_SERVER) {
        Log::fail("LuaFuncs.%s: Sry, nie chce mi sie robic muzyki po stronie serwera >:", "playMusic");
        return 0;
    }
    Sound::playMusic(name, volume);
    return 0;
}

int lSetControllerKey(lua_State*) { return 0; }
int lGetControllerKey(lua_State*) { return 0; }

}  // namespace LuaFuncs
