// The cost of one script call through the Lua host, as the game makes them every frame:
// a global by name, a global with one pushed number, and a function by registry
// reference; against the floor of the same calls made directly on the Lua C API.
#include <chrono>
#include <cstdio>
#include <functional>

#include "core/Lua.h"

namespace {

const int CALLS = 2000000;
const int ROUNDS = 5;

double bestNsPerCall(const std::function<void()>& one) {
    double best = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < CALLS; ++i) one();
        std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
        if (t.count() / CALLS < best) best = t.count() / CALLS;
    }
    return best;
}

}  // namespace

int main() {
    Lua lua;
    lua.init();
    if (!lua.doString("hp = 100\n"
                      "function update() end\n"
                      "function onHit(d) hp = hp - d end\n")) {
        printf("lua_call: the script did not load\n");
        return 1;
    }
    int ref = lua.getRef("update");
    lua_State* L = lua.L;

    double byName = bestNsPerCall([&] { lua.call("update"); });
    double withArg = bestNsPerCall([&] {
        lua.pushNumber(0.5f);
        lua.call("onHit");
    });
    double byRef = bestNsPerCall([&] { lua.callRef(ref); });

    double rawName = bestNsPerCall([&] {
        lua_getglobal(L, "update");
        lua_pcall(L, 0, 0, 0);
    });
    double rawArg = bestNsPerCall([&] {
        lua_getglobal(L, "onHit");
        lua_pushnumber(L, 0.5);
        lua_pcall(L, 1, 0, 0);
    });
    double rawRef = bestNsPerCall([&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pcall(L, 0, 0, 0);
    });

    printf("Lua host call(\"update\"):            %6.1f ns   floor (lua_getglobal + lua_pcall): %6.1f ns\n",
           byName, rawName);
    printf("Lua host pushNumber + call(\"onHit\"): %6.1f ns   floor (with lua_pushnumber):       %6.1f ns\n",
           withArg, rawArg);
    printf("Lua host callRef:                    %6.1f ns   floor (lua_rawgeti + lua_pcall):   %6.1f ns\n",
           byRef, rawRef);
    return 0;
}
