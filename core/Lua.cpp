#include "core/Lua.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "core/Print.h"
#include "core/Resource.h"

namespace {

// Both run inside a protected call, so that a globals table whose metamethods raise errors
// (scripts that refuse undeclared names) cannot end the program with an unprotected error.
int getGlobal(lua_State* L) {
    lua_getglobal(L, lua_tostring(L, 1));
    return 1;
}

// Calls the global named by the first argument with the other arguments.
int callGlobal(lua_State* L) {
    lua_getglobal(L, lua_tostring(L, 1));
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

}  // namespace

Lua::~Lua() { close(); }

void Lua::close() {
    lua_State* closing = L;
    L = nullptr;
    status = 0;
    loaded = false;
    argCount = 0;
    if (closing) lua_close(closing);
}

void Lua::init() {
    close();
    L = luaL_newstate();
    if (!L) {
        printNow("FAIL: Lua.Lua: Nie udalo sie uruchomic lua\n");
        return;
    }
    luaL_openlibs(L);
}

// The message sits below any values pushed since the error.
void Lua::report() {
    if (!L || status == 0) return;
    int at = lua_gettop(L) - argCount;
    const char* message = at >= 1 ? lua_tolstring(L, at, nullptr) : nullptr;
    if (message) printNow("FAIL: Lua.update: Error: %s\n", message);
    lua_settop(L, 0);
    argCount = 0;
    status = 0;
}

void Lua::update() { report(); }

// Calls the function at index base + 1 with the values above it; the stack ends at base.
// The pushed values belong to the call from here on, so that a call made from inside it
// (a native function calling back into this host) counts its own.
bool Lua::pcall(int base) {
    const int args = argCount;
    argCount = 0;
    status = lua_pcall(L, args, LUA_MULTRET, 0);
    if (status != 0) {
        report();
        return false;
    }
    lua_settop(L, base);
    return true;
}

bool Lua::openFile(const std::string& path) {
    if (!L) return false;
    if (path.empty()) {
        printNow("FAIL: Lua.openFile: Brak nazwy pliku\n");
        return false;
    }
    char* buffer = Resource::read(path);
    if (!buffer) {
        printNow("FAIL: Lua.openFile: Nie udalo sie wczytac pliku\n");
        return false;
    }
    int base = lua_gettop(L);
    status = luaL_loadbufferx(L, buffer, Resource::lastSize(), "line", nullptr);
    delete[] buffer;
    setString("__PATH__", path);
    if (status == 0) {
        status = lua_pcall(L, 0, 0, 0);
        if (status == 0) {
            lua_settop(L, base);
            loaded = true;
            return true;
        }
    }
    report();
    return false;
}

bool Lua::regFunc(lua_CFunction function, const std::string& name) {
    if (!function || name.empty()) {
        printNow("FAIL: Lua.regFunc: NULL\n");
        return false;
    }
    if (!L) return false;
    lua_pushcclosure(L, function, 0);
    lua_setglobal(L, name.c_str());
    report();
    return true;
}

bool Lua::call(const std::string& name) {
    if (!L || name.empty()) return false;
    if (status != 0) {
        report();
        return true;
    }
    if (!lua_checkstack(L, 2)) return false;
    int base = lua_gettop(L) - argCount;
    lua_pushcfunction(L, callGlobal);
    lua_insert(L, base + 1);
    lua_pushstring(L, name.c_str());
    lua_insert(L, base + 2);
    ++argCount;  // the name goes first
    pcall(base);
    fflush(stdout);
    return true;
}

bool Lua::callRef(int ref) {
    if (!L || !lua_checkstack(L, 1)) return false;
    int base = lua_gettop(L) - argCount;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        argCount = 0;
        return false;
    }
    lua_insert(L, base + 1);
    return pcall(base);
}

// Values pushed before a chunk are dropped and an error still pending is reported first;
// a run error of the chunk stays pending.
bool Lua::run(const std::string& code) {
    report();
    lua_settop(L, lua_gettop(L) - argCount);
    argCount = 0;
    status = luaL_loadbufferx(L, code.data(), code.size(), "line", nullptr);
    if (status != 0) {
        report();
        return false;
    }
    status = lua_pcall(L, 0, 0, 0);
    loaded = true;
    return true;
}

bool Lua::doString(const std::string& code) {
    if (!L || code.empty()) return false;
    return run(code);
}

void Lua::defineEmpty(const std::string& name) {
    if (!L) return;
    run("function " + name + "() end");
}

// Pushes the global (or, when looking it up raised an error, the error's message) and gives
// the status of the protected lookup; -1 (nothing pushed) when the stack has no room.
int Lua::lookupGlobal(const std::string& name) {
    if (!lua_checkstack(L, 2)) return -1;
    lua_pushcfunction(L, getGlobal);
    lua_pushstring(L, name.c_str());
    return lua_pcall(L, 1, 1, 0);
}

bool Lua::hasFunction(const std::string& name) {
    if (!L) return false;
    report();
    int lookup = lookupGlobal(name);
    bool found = lookup == 0 && lua_type(L, -1) == LUA_TFUNCTION;
    lua_settop(L, 0);  // pushed arguments go too
    argCount = 0;
    return found;
}

int Lua::getRef(const std::string& name) {
    if (!L) return LUA_NOREF;
    report();
    if (lookupGlobal(name) == 0 && lua_type(L, -1) == LUA_TFUNCTION) return luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    argCount = 0;
    return LUA_NOREF;
}

bool Lua::pushNumber(float value) {
    if (!L || !loaded || !lua_checkstack(L, 1)) return false;
    lua_pushnumber(L, value);
    ++argCount;
    return true;
}

bool Lua::pushString(const std::string& value) {
    if (!L || !loaded || !lua_checkstack(L, 1)) return false;
    lua_pushstring(L, value.c_str());
    ++argCount;
    return true;
}

void Lua::pushKey(const std::string& key) { lua_pushstring(L, key.c_str()); }

void Lua::setInt(const std::string& key, int value) {
    if (!L || !lua_checkstack(L, 2)) return;
    pushKey(key);
    lua_pushinteger(L, value);
    lua_settable(L, LUA_REGISTRYINDEX);
}

void Lua::setString(const std::string& key, const std::string& value) {
    if (!L || !lua_checkstack(L, 2)) return;
    pushKey(key);
    lua_pushstring(L, value.c_str());
    lua_settable(L, LUA_REGISTRYINDEX);
}

void Lua::setPointer(const std::string& key, const void* value) {
    if (!L || !lua_checkstack(L, 2)) return;
    pushKey(key);
    lua_pushlightuserdata(L, const_cast<void*>(value));
    lua_settable(L, LUA_REGISTRYINDEX);
}

int Lua::getInt(const std::string& key) {
    if (!L || !lua_checkstack(L, 1)) return 0;
    pushKey(key);
    lua_gettable(L, LUA_REGISTRYINDEX);
    double v = lua_tonumberx(L, -1, nullptr);
    lua_pop(L, 1);
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

const char* Lua::getString(const std::string& key) {
    if (!L || !lua_checkstack(L, 1)) return nullptr;
    pushKey(key);
    lua_gettable(L, LUA_REGISTRYINDEX);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (text) lastString_.assign(text, length);
    lua_pop(L, 1);
    return text ? lastString_.c_str() : nullptr;
}

const void* Lua::getPointer(const std::string& key) {
    if (!L || !lua_checkstack(L, 1)) return nullptr;
    pushKey(key);
    lua_gettable(L, LUA_REGISTRYINDEX);
    const void* p = lua_topointer(L, -1);
    lua_pop(L, 1);
    return p;
}
