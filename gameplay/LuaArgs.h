#pragma once
// Helpers of the game's Lua functions (LuaFuncs*.cpp only): argument checks with their
// fail lines, number conversions and the lookups of the arena and the fighter.
#include <lua.hpp>

#include <cstdint>

class Arena;
class Character;

namespace LuaArgs {

// At least `need` arguments; otherwise the count line naming the function.
bool enough(lua_State* L, const char* name, int need);

// The script's number as f32, nearest (beyond the f32 range: an infinity).
float toF32(double v);
// Truncated toward zero to an i32; a value outside the i32 range (or not a number) gives
// -2147483648.
int32_t toI32(double v);
// A fighter index truncated toward zero; -1 for anything that is no valid index.
int64_t toIndex(double v);
// A state word through the library's own integer conversion, its low 32 bits; 0 for a
// number outside the library's integer range.
uint32_t toStateWord(lua_State* L, int index);

// The value at the index as f32 (not a number: 0).
float number(lua_State* L, int index);
// True when the value reads as the exact text (a number reads as its decimal text).
bool isText(lua_State* L, int index, const char* text);

// The fighter at the index given by argument 1 of an arena function: the count first, then
// the arena, then the index ("NULL arena", "NULL character").
Character* indexed(lua_State* L, const char* name, int need);
// The script's own fighter: the count first, then "NULL character".
Character* own(lua_State* L, const char* name, int need);
// The script's arena: "NULL arena" first, then the count.
Arena* arena(lua_State* L, const char* name, int need);

// Binds the function at fn to the word table at table as a combo of the fighter; clears
// the stack.
void bindCombo(lua_State* L, Character* c, int fn, int table);
// The type lines of addCombo; false when the arguments are not a function and a table.
bool comboArguments(lua_State* L, const char* name, int fn, int table);

}  // namespace LuaArgs
