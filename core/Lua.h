#pragma once
#include <string>

#include <lua.hpp>

// One Lua 5.2 state (all standard libraries open) for one scripted object. Scripts are
// read through Resource; every load or run error is printed as one
// "FAIL: Lua.update: Error: %s" line on standard output and the game goes on.
// Values for a call are pushed first and counted; call/callRef consume them and drop the
// results, so between calls the stack holds only the values pushed for the next call.
// Without a state (before init, or when init failed) every operation does nothing and
// gives false, 0, null or LUA_NOREF.
class Lua {
public:
    Lua() {}
    ~Lua();
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    // Closes any previous state and opens a fresh one.
    void init();
    // Closes the state, running its finalisers; while they run the host has no state, so
    // what they call back into it does nothing.
    void close();
    // Reports a pending error, if any, and empties the stack.
    void update();

    // Runs a script file; the registry key "__PATH__" gets the path even when it fails.
    bool openFile(const std::string& path);
    bool regFunc(lua_CFunction function, const std::string& name);
    // Calls a global with the pushed values. True for every non-empty name (a failing or
    // missing function is reported); a pending error is reported instead of calling.
    bool call(const std::string& name);
    // Calls a function held by a registry reference; false when it holds none or the call
    // failed (reported).
    bool callRef(int ref);
    // Runs code; a load error is reported, a run error stays pending until the next call.
    bool doString(const std::string& code);
    // Defines "function <name>() end" as doString does.
    void defineEmpty(const std::string& name);
    // Whether a global function of that name exists; empties the stack, pushed values included.
    // A pending error is reported first.
    bool hasFunction(const std::string& name);
    // Registry reference of a global function, LUA_NOREF (-2) when it is not one. A pending
    // error is reported first.
    int getRef(const std::string& name);

    // False (nothing pushed) until a script or chunk has run.
    bool pushNumber(float value);
    bool pushString(const std::string& value);

    // Registry values under string keys.
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    void setPointer(const std::string& key, const void* value);
    // 0 when absent or not a number; truncated toward zero, saturated to the int range.
    int getInt(const std::string& key);
    // Null when absent or neither string nor number; the text stays valid until the next
    // getString on this host.
    const char* getString(const std::string& key);
    const void* getPointer(const std::string& key);

    lua_State* L = nullptr;
    int status = 0;      // non-zero: an error message waits on top of the stack
    bool loaded = false;  // a script or chunk has run: values can be pushed
    int argCount = 0;    // values pushed for the next call

private:
    void report();
    bool pcall(int base);
    void pushKey(const std::string& key);
    int lookupGlobal(const std::string& name);
    bool run(const std::string& code);

    std::string lastString_;
};
