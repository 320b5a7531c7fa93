#pragma once
#include <lua.hpp>

class Arena;
class Character;
class EventListener;
class Lua;

// The game's functions for fighter and arena scripts. Each object's init recreates its
// script state, stores itself in the registry ("char" for a fighter, with a null "arena";
// "arena" for an arena) and calls registerFunctions, which stores "_rank" and defines 86
// globals: real functions where the rank allows them, the inert `dummy` where it does not
// (any other rank value leaves the rank-dependent names undefined).
//
// Registry keys: "_rank" (integer), "char", "arena", "_eventlistener" (light userdata;
// "_eventlistener" is the game server's EventListener, stored in the states of the objects
// it hosts after their init) and "__PATH__" (the script's path). Every function looks up
// what it needs at each call.
//
// Conventions of every function: too few arguments, a missing arena or fighter, or a bad
// argument is one fail line naming the function ("LuaFuncs.%s: ...") and no results; no
// function raises a script error of its own (indexing a table argument that is not one
// raises the library's own error). A character index is always the first argument; every
// other value is taken from the top of the stack (the last argument, the last three x, y,
// z, the last four x, y, w, h). Numbers stored in fields become f32 (nearest); a character
// index is truncated toward zero; a state word goes through lua_tointegerx; numbers out of
// range of an integer conversion are checked before it.
//
// Lua errors unwind by longjmp, which skips C++ destructors: no object with a destructor is
// alive in these functions across a Lua call that can raise.
namespace LuaFuncs {

// Stores "_rank" and defines the names for that rank in the host's state.
void registerFunctions(Lua& lua, int rank);
// Stores the listener that a server-side script's playSound reaches.
void setEventListener(Lua& lua, EventListener* listener);

// Registry values; 0 or null when absent (or not a light userdata). The stack is left as found.
int getRank(lua_State* L);
Arena* getArena(lua_State* L);
Character* getCharacter(lua_State* L);
EventListener* getEventListener(lua_State* L);

// Functions of every script state, on every rank.
int lTest(lua_State* L);
int lGetGlobalVal(lua_State* L);
int lGetGlobalStr(lua_State* L);
int lSetGlobalVal(lua_State* L);
int lSetGlobalStr(lua_State* L);
int lInclude(lua_State* L);
int lGetPath(lua_State* L);
int lDummy(lua_State* L);

// Arena settings and fighter definition: real on ranks 0, 1 and 2.
int lSetArena(lua_State* L);
int lSetArenaSize(lua_State* L);
int lSetArenaBg(lua_State* L);
int lGetArenaSize(lua_State* L);
int lGetArenaNoise(lua_State* L);
int lGetArenaCharacterCount(lua_State* L);
int lSetCharacter(lua_State* L);
int lSetName(lua_State* L);
int lSetMoveSpeed(lua_State* L);
int lSetVoiceVolume(lua_State* L);
int lSetSpeakSpeed(lua_State* L);
int lSetLungCapacity(lua_State* L);
int lSetAirUsage(lua_State* L);

// State setters, actions, combos and sounds: real on ranks 0 and 2, dummy on rank 1.
int lSetArenaNoise(lua_State* L);
int lAddArenaStartingPosition(lua_State* L);
int lSetCharacterPosition(lua_State* L);
int lSetCharacterSpeed(lua_State* L);
int lSetCharacterDirection(lua_State* L);
int lSetCharacterState(lua_State* L);
int lSetCharacterHp(lua_State* L);
int lSetCharacterAir(lua_State* L);
int lSetCharacterBlock(lua_State* L);
int lSetCharacterSpeakBlock(lua_State* L);
int lCharacterSay(lua_State* L);
int lCharacterDefend(lua_State* L);
int lCharacterJump(lua_State* L);
int lSetPosition(lua_State* L);
int lSetSpeed(lua_State* L);
int lSetDirection(lua_State* L);
int lSetState(lua_State* L);
int lSetHp(lua_State* L);
int lSetAir(lua_State* L);
int lSetBlock(lua_State* L);
int lSetSpeakBlock(lua_State* L);
int lSay(lua_State* L);
int lDefend(lua_State* L);
int lJump(lua_State* L);
int lAddCombo(lua_State* L);
int lEndCombo(lua_State* L);
int lPlaySound(lua_State* L);
int lPlayMusic(lua_State* L);

// Graphics and the program: real on ranks 0 and 1, dummy on rank 2.
int lKill(lua_State* L);
int lSetSprite(lua_State* L);
int lSetShadow(lua_State* L);
int lSetSpeech(lua_State* L);

// Readers, on every rank.
int lGetCharacterName(lua_State* L);
int lGetCharacterMoveSpeed(lua_State* L);
int lGetCharacterVoiceVolume(lua_State* L);
int lGetCharacterSpeakSpeed(lua_State* L);
int lGetCharacterLungCapacity(lua_State* L);
int lGetCharacterAirUsage(lua_State* L);
int lGetCharacterMaxHp(lua_State* L);
int lGetCharacterPosition(lua_State* L);
int lGetCharacterSpeed(lua_State* L);
int lGetCharacterDirection(lua_State* L);
int lGetCharacterState(lua_State* L);
int lGetCharacterHp(lua_State* L);
int lGetCharacterAir(lua_State* L);
int lGetCharacterBlock(lua_State* L);
int lGetCharacterSpeakBlock(lua_State* L);
int lGetName(lua_State* L);
int lGetMoveSpeed(lua_State* L);
int lGetVoiceVolume(lua_State* L);
int lGetSpeakSpeed(lua_State* L);
int lGetLungCapacity(lua_State* L);
int lGetAirUsage(lua_State* L);
int lGetMaxHp(lua_State* L);
int lGetPosition(lua_State* L);
int lGetSpeed(lua_State* L);
int lGetDirection(lua_State* L);
int lGetState(lua_State* L);
int lGetHp(lua_State* L);
int lGetAir(lua_State* L);
int lGetBlock(lua_State* L);
int lGetSpeakBlock(lua_State* L);
int lGetID(lua_State* L);
int lSetControllerKey(lua_State* L);
int lGetControllerKey(lua_State* L);

// Not registered under any name: setMaxHp (maxHp := the last argument), endCombo and
// addCombo of the fighter at an index (argument 1).
int lSetMaxHp(lua_State* L);
int lCharacterEndCombo(lua_State* L);
int lAddCharacterCombo(lua_State* L);

}  // namespace LuaFuncs
