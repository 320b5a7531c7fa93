/*
 * Tests the Lua host wrapper. After init, openFile or doString run script code. pushNumber and
 * pushString queue arguments, which call or callRef consume and whose results they drop. Run
 * errors are logged as "FAIL: Lua.update" lines on standard output, and a run error raised by
 * doString or defineEmpty waits until the next call or function lookup to be reported. Registry
 * values are read and written by string key. A host without a state does nothing and prints
 * nothing. The last tests check the exported Lua API with nm and run state creation in a child
 * process whose heap has been exhausted.
 */
#include "core/Lua.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace testsupport;

namespace {

// Runs a script file through the host in a fresh temporary directory.
struct LuaTest : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the temporary directory
    // outlives the host that reads scripts from it.
    TempDir dir;
    Lua lua;

    void SetUp() override { lua.init(); }

    // The script is opened by a relative name, which is why __PATH__ is expected to read exactly
    // "s.lua".
    bool load(const std::string& source) {
        writeFile("s.lua", source);
        return lua.openFile("s.lua");
    }
    double number(const char* global) {
        // The value is popped again so the stack is left as it was. That way top() measures only
        // what the host itself leaves behind.
        lua_getglobal(lua.L, global);
        double v = lua_tonumber(lua.L, -1);
        lua_pop(lua.L, 1);
        return v;
    }
    int top() { return lua_gettop(lua.L); }
};

// What f prints on standard output; assertions go after it, where their own output shows.
std::string printed(const std::function<void()>& f) {
    StdoutCapture out;
    f();
    return out.text();
}

int nativeSeven(lua_State* L) {
    lua_pushnumber(L, 7);
    return 1;
}

// Keeps the last whitespace-separated word of each output line; for nm output, that is the symbol
// name. Returns an empty set when the command cannot be started.
std::set<std::string> symbols(const std::string& command) {
    std::set<std::string> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::istringstream s(line);
        std::string word, last;
        while (s >> word) last = word;
        if (!last.empty()) out.insert(last);
    }
    pclose(p);
    return out;
}

}  // namespace

TEST_F(LuaTest, OpenFileRunsTheScriptAndRecordsItsPath) {
    ASSERT_TRUE(load("x = 40 + 2\n"));
    EXPECT_TRUE(lua.loaded);
    EXPECT_EQ(number("x"), 42);
    EXPECT_STREQ(lua.getString("__PATH__"), "s.lua");
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, OpenFileFailures) {
    struct Case {
        const char* name;
        std::string path, source;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"syntax error", "s.lua", "x = 1\n\ny = = 2\n",
         {"FAIL: Lua.update: Error: [string \"line\"]:3: unexpected symbol near '='"}},
        {"run error", "s.lua", "x = 1\nerror('boom')\n",
         {"FAIL: Lua.update: Error: [string \"line\"]:2: boom"}},
        {"empty path", "", "", {"FAIL: Lua.openFile: Brak nazwy pliku"}},
        {"missing file", "missing.lua", "", {"FAIL: Lua.openFile: Nie udalo sie wczytac pliku"}},
    };
    for (const Case& c : cases) {
        Lua host;
        host.init();
        if (!c.source.empty()) writeFile(c.path, c.source);
        bool ok = true;
        auto l = lines(printed([&] { ok = host.openFile(c.path); }));
        EXPECT_FALSE(ok) << c.name;
        ASSERT_FALSE(l.empty()) << c.name;
        // A missing file is first reported by the resource manager with its own log line.
        EXPECT_EQ(std::vector<std::string>(l.end() - c.lines.size(), l.end()), c.lines) << c.name;
        if (c.name != std::string("missing file")) {
            EXPECT_EQ(l.size(), c.lines.size()) << c.name;
        }
        // On every failure, loaded stays false, status returns to 0 and the stack is empty.
        // __PATH__ is still recorded for a script that exists but fails.
        EXPECT_FALSE(host.loaded) << c.name;
        EXPECT_EQ(host.status, 0) << c.name;
        EXPECT_EQ(lua_gettop(host.L), 0) << c.name;
        if (!c.source.empty()) {
            EXPECT_STREQ(host.getString("__PATH__"), c.path.c_str()) << c.name;
        }
    }
}

TEST_F(LuaTest, CallPassesPushedValuesInOrder) {
    // Before any script has run, a push returns false and is not counted.
    EXPECT_FALSE(lua.pushNumber(5));  // nothing has run yet
    EXPECT_FALSE(lua.pushString("x"));
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
    ASSERT_TRUE(load("function one(a) got = a end\n"
                     "function two(a, b) first, second = a, b end\n"
                     "function many() return 1, 2, 3, 4, 5 end\n"
                     "function text(s) n = #s end\n"));
    ASSERT_TRUE(lua.pushNumber(5));
    // A successful call takes the pushed values as arguments in push order and resets argCount to
    // 0.
    EXPECT_TRUE(lua.call("one"));
    EXPECT_EQ(number("got"), 5);
    lua.pushNumber(1.5f);
    lua.pushNumber(-2);
    EXPECT_TRUE(lua.call("two"));
    EXPECT_EQ(number("first"), 1.5);
    EXPECT_EQ(number("second"), -2);
    EXPECT_EQ(lua.argCount, 0);
    lua.pushString("four");
    lua.call("text");
    EXPECT_EQ(number("n"), 4);
    // Results are dropped: a frame loop does not grow the stack.
    for (int i = 0; i < 1000; ++i) lua.call("many");
    EXPECT_EQ(top(), 0);
}

// A native function that calls back into the host that is calling it, with its own
// pushed value: the host its script belongs to is found in the registry.
int callBack(lua_State* L) {
    // The host is read from the closure's first upvalue, which is set at 901-902 as light userdata
    // pointing at the fixture's host.
    Lua* host = static_cast<Lua*>(const_cast<void*>(lua_topointer(L, lua_upvalueindex(1))));
    host->pushNumber(static_cast<float>(lua_tonumber(L, 1)) * 2);
    // This call is nested inside the running call to outer, with its own pushed argument.
    host->call("inner");
    host->pushNumber(1);
    host->call("broken");  // an error inside is reported and the outer call goes on
    return 0;
}

// outer(21, 7) calls native(21). That pushes 42 into a nested call of inner, so got is 42. after
// being 7 shows that outer's second argument survived both nested calls, including the failing
// one.
TEST_F(LuaTest, ANativeFunctionCanCallBackIntoTheSameHost) {
    ASSERT_TRUE(load("function inner(v) got = v end\n"
                     "function broken() error('inside') end\n"
                     "function outer(a, b) native(a) after = b end\n"));
    lua_pushlightuserdata(lua.L, &lua);
    lua_pushcclosure(lua.L, callBack, 1);
    lua_setglobal(lua.L, "native");
    lua.pushNumber(21);
    lua.pushNumber(7);
    StdoutCapture out;
    EXPECT_TRUE(lua.call("outer"));
    EXPECT_EQ(number("got"), 42);
    EXPECT_EQ(number("after"), 7);
    EXPECT_TRUE(contains(out.text(), "inside"));
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, CallWithAnEmptyNameKeepsThePushedValues) {
    ASSERT_TRUE(load("function one(a) got = a end\n"));
    lua.pushNumber(9);
    // An empty name returns false but keeps the queued value, so the next call with a real name
    // receives the 9.
    EXPECT_FALSE(lua.call(""));
    EXPECT_EQ(lua.argCount, 1);
    EXPECT_TRUE(lua.call("one"));
    EXPECT_EQ(number("got"), 9);
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, FailedCallsAreReportedAndTheStateGoesOn) {
    ASSERT_TRUE(load("function bad() error('oops') end\n"
                     "function good() calls = (calls or 0) + 1 end\n"
                     "notfn = 3\n"));
    struct Case {
        std::string name, line;
    };
    const Case cases[] = {
        {"bad", "FAIL: Lua.update: Error: [string \"line\"]:1: oops\n"},
        {"undefined", "FAIL: Lua.update: Error: attempt to call a nil value\n"},
        {"notfn", "FAIL: Lua.update: Error: attempt to call a number value\n"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::string text = printed([&] {
            lua.pushNumber(1);
            ok = lua.call(c.name);
        });
        // call returns true even when the function raises, or when the name is nil or a number.
        // The error appears as one log line, and the stack and argument count are left empty.
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(text, c.line) << c.name;
        EXPECT_EQ(lua.status, 0);
        EXPECT_EQ(lua.argCount, 0);
        EXPECT_EQ(top(), 0);
        EXPECT_TRUE(lua.call("good"));
    }
    // good runs after each of the three failures, so calls reaching 3 shows the state stays
    // usable.
    EXPECT_EQ(number("calls"), 3);
}

TEST_F(LuaTest, PendingRunErrorIsReportedByTheNextCallInsteadOfCalling) {
    struct Case {
        const char* name;
        std::function<void(Lua&)> chunk;
        std::string message;
    };
    const Case cases[] = {
        {"doString", [](Lua& l) { EXPECT_TRUE(l.doString("error('late')")); },
         "FAIL: Lua.update: Error: [string \"line\"]:1: late\n"},
        {"defineEmpty", [](Lua& l) { l.defineEmpty("nothere.f"); },
         "FAIL: Lua.update: Error: [string \"line\"]:1: attempt to index global 'nothere' (a nil value)\n"},
    };
    for (const Case& c : cases) {
        Lua host;
        host.init();
        // The first chunk defines f, which the test calls twice: once while a run error is
        // pending, and once after it has been reported.
        ASSERT_TRUE(host.doString("function f() ran = true end"));
        // doString returns true and prints nothing even though its chunk raises. defineEmpty on a
        // path whose parent table is missing likewise stays silent.
        std::string quiet = printed([&] { c.chunk(host); });
        std::string reported = printed([&] {
            host.pushNumber(1);
            host.call("f");
        });
        EXPECT_EQ(quiet, "") << c.name;
        EXPECT_EQ(reported, c.message) << c.name;
        EXPECT_EQ(lua_gettop(host.L), 0) << c.name;
        EXPECT_EQ(host.argCount, 0) << c.name;
        lua_getglobal(host.L, "ran");
        // ran still being nil proves that the call which printed the pending error did not run f.
        EXPECT_TRUE(lua_isnil(host.L, -1)) << c.name << ": the call ran its function";
        lua_pop(host.L, 1);
        EXPECT_TRUE(host.call("f"));
        lua_getglobal(host.L, "ran");
        EXPECT_TRUE(lua_toboolean(host.L, -1)) << c.name;
        lua_pop(host.L, 1);
    }
}

// Looking a function up while a run error is pending reports the error, answers, and leaves
// the host ready: the next call runs.
TEST_F(LuaTest, PendingRunErrorIsReportedByAFunctionLookup) {
    struct Case {
        const char* name;
        std::function<bool(Lua&)> lookup;
    };
    const Case cases[] = {
        {"hasFunction", [](Lua& l) { return l.hasFunction("f"); }},
        {"getRef", [](Lua& l) { return l.getRef("f") != LUA_NOREF; }},
    };
    for (const Case& c : cases) {
        Lua host;
        host.init();
        ASSERT_TRUE(host.doString("function f() ran = true end"));
        // Leaves a run error pending before the lookup, as in the previous test.
        ASSERT_TRUE(host.doString("error('late')"));
        bool found = false;
        std::string reported = printed([&] { found = c.lookup(host); });
        // The lookup prints the pending error, still answers that f exists, and resets status. The
        // next call then runs f and prints nothing.
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(reported, "FAIL: Lua.update: Error: [string \"line\"]:1: late\n") << c.name;
        EXPECT_EQ(host.status, 0) << c.name;
        std::string after = printed([&] { EXPECT_TRUE(host.call("f")) << c.name; });
        EXPECT_EQ(after, "") << c.name;
        lua_getglobal(host.L, "ran");
        EXPECT_TRUE(lua_toboolean(host.L, -1)) << c.name << ": the call after the lookup did not run";
        lua_pop(host.L, 1);
    }
}

TEST_F(LuaTest, DoStringAndDefineEmpty) {
    bool empty = true, bad = true;
    std::string text = printed([&] {
        // An empty chunk returns false without printing, while a syntax error both prints and
        // returns false. loaded turns true only after a successful doString.
        empty = lua.doString("");
        bad = lua.doString("x = = 1");
    });
    EXPECT_FALSE(empty);
    EXPECT_FALSE(bad);
    EXPECT_EQ(text, "FAIL: Lua.update: Error: [string \"line\"]:1: unexpected symbol near '='\n");
    EXPECT_FALSE(lua.loaded);
    EXPECT_TRUE(lua.doString("x = 3"));
    EXPECT_TRUE(lua.loaded);
    EXPECT_EQ(number("x"), 3);
    // This defines a global function with an empty body, which hasFunction then finds.
    lua.defineEmpty("onHit");
    EXPECT_TRUE(lua.hasFunction("onHit"));
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, ReferencesAndFunctionChecks) {
    ASSERT_TRUE(load("function add(a, b) sum = a + b end\nnum = 1\ntab = {}\n"));
    ASSERT_TRUE(lua.regFunc(nativeSeven, "seven"));
    struct Case {
        const char* name;
        bool function;
    };
    // Lua functions, registered native functions and library functions all count as functions. A
    // number, a table or a missing global does not, and getRef gives LUA_NOREF for each of those.
    const Case cases[] = {{"add", true}, {"seven", true}, {"print", true},
                          {"num", false}, {"tab", false}, {"nothing", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(lua.hasFunction(c.name), c.function) << c.name;
        int ref = lua.getRef(c.name);
        EXPECT_EQ(ref != LUA_NOREF, c.function) << c.name;
        EXPECT_EQ(top(), 0) << c.name;
    }
    EXPECT_EQ(lua.getRef("nothing"), -2);

    // Asking whether a function exists, or failing to reference one, empties the stack.
    lua.pushNumber(1);
    EXPECT_TRUE(lua.hasFunction("add"));
    EXPECT_EQ(lua.argCount, 0);
    lua.pushNumber(1);
    EXPECT_EQ(lua.getRef("num"), -2);
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);

    int ref = lua.getRef("add");
    lua.pushNumber(2);
    lua.pushNumber(3);
    // callRef passes the queued values in order: 2 + 3 sets sum to 5.
    EXPECT_TRUE(lua.callRef(ref));
    EXPECT_EQ(number("sum"), 5);
    EXPECT_EQ(top(), 0);

    // Pushed values are consumed by a reference that holds no function.
    lua.pushNumber(1);
    // A reference that holds no function returns false, and it still consumes the queued value.
    EXPECT_FALSE(lua.callRef(LUA_NOREF));
    EXPECT_FALSE(lua.callRef(12345));
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, AReferencedFunctionThatFailsReportsOnceAndGivesFalse) {
    ASSERT_TRUE(load("function bad(x) error('bad ' .. x) end\nfunction good(x) got = x end\n"));
    const int bad = lua.getRef("bad");
    const int good = lua.getRef("good");
    bool result = true;
    std::string text = printed([&] {
        lua.pushNumber(4);
        // Unlike call, callRef returns false when the function raises. It prints one line and
        // leaves status, argCount and the stack at 0.
        result = lua.callRef(bad);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(text, "FAIL: Lua.update: Error: [string \"line\"]:1: bad 4\n");
    EXPECT_EQ(lua.status, 0);
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
    // the state goes on: the next call runs normally
    lua.pushNumber(6);
    EXPECT_TRUE(lua.callRef(good));
    EXPECT_EQ(number("got"), 6);
}

// A common script idiom: reading an undeclared global raises an error. Looking up a missing
// callback must report it (or answer "no such function") instead of ending the program.
TEST_F(LuaTest, GlobalsThatRaiseOnMissingNamesDoNotEndTheProgram) {
    // With this metatable, reading any undeclared global raises "undeclared <name>" at the
    // caller's level.
    ASSERT_TRUE(load("calls = 0\nfunction good() calls = calls + 1 end\n"
                     "setmetatable(_G, {__index = function(t, n) error('undeclared ' .. n, 2) end})\n"));
    bool called = false;
    std::string text = printed([&] {
        EXPECT_FALSE(lua.hasFunction("onSay"));
        EXPECT_EQ(lua.getRef("onSay"), LUA_NOREF);
        lua.pushNumber(1);
        called = lua.call("onSay");
    });
    // Both lookups stay silent and answer "not a function". Only call prints the error and still
    // returns true. Declared globals such as good keep working afterwards.
    EXPECT_TRUE(called);
    EXPECT_EQ(text, "FAIL: Lua.update: Error: undeclared onSay\n");
    EXPECT_EQ(lua.status, 0);
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
    EXPECT_TRUE(lua.hasFunction("good"));
    EXPECT_TRUE(lua.call("good"));
    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, RegFunc) {
    ASSERT_TRUE(lua.regFunc(nativeSeven, "seven"));
    ASSERT_TRUE(lua.doString("v = seven()"));
    EXPECT_EQ(number("v"), 7);
    bool unnamed = true, null = true;
    std::string text = printed([&] {
        // An empty name and a null function each fail with the same "NULL" line. Neither creates a
        // global.
        unnamed = lua.regFunc(nativeSeven, "");
        null = lua.regFunc(nullptr, "none");
    });
    EXPECT_FALSE(unnamed);
    EXPECT_FALSE(null);
    EXPECT_EQ(text, "FAIL: Lua.regFunc: NULL\nFAIL: Lua.regFunc: NULL\n");
    EXPECT_FALSE(lua.hasFunction("none"));
    lua_getglobal(lua.L, "");
    EXPECT_TRUE(lua_isnil(lua.L, -1));
    lua_pop(lua.L, 1);
}

TEST_F(LuaTest, RegistryValuesByStringKey) {
    int object = 0;
    lua.setInt("_rank", 2);
    lua.setString("name", "Ola");
    lua.setPointer("char", &object);
    lua.setPointer("arena", nullptr);
    EXPECT_EQ(lua.getInt("_rank"), 2);
    EXPECT_STREQ(lua.getString("name"), "Ola");
    EXPECT_EQ(lua.getPointer("char"), &object);
    EXPECT_EQ(lua.getPointer("arena"), nullptr);
    // Absent keys and values of another kind.
    EXPECT_EQ(lua.getInt("absent"), 0);
    EXPECT_EQ(lua.getString("absent"), nullptr);
    EXPECT_EQ(lua.getPointer("absent"), nullptr);
    // Reading a value as the wrong kind gives 0 or null. The exception is a number read as a
    // string, which comes back converted ("2").
    EXPECT_EQ(lua.getInt("name"), 0);
    EXPECT_STREQ(lua.getString("_rank"), "2");
    EXPECT_EQ(lua.getString("char"), nullptr);
    // Replacing and converting.
    lua.setInt("_rank", 1);
    EXPECT_EQ(lua.getInt("_rank"), 1);
    // getInt truncates toward zero (-7.9 gives -7) and clamps out-of-range values, so 1e300 gives
    // INT_MAX and -1e300 gives INT_MIN.
    lua.setString("n", "-7.9");
    EXPECT_EQ(lua.getInt("n"), -7);
    lua.setString("n", "1e300");
    EXPECT_EQ(lua.getInt("n"), INT_MAX);
    lua.setString("n", "-1e300");
    EXPECT_EQ(lua.getInt("n"), INT_MIN);
    // Scripts see the same registry.
    ASSERT_TRUE(lua.doString("local r = debug.getregistry(); r.fromScript = r.name .. '!'"));
    EXPECT_STREQ(lua.getString("fromScript"), "Ola!");
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, InitAgainDiscardsEverything) {
    ASSERT_TRUE(load("function f() end\nx = 1\n"));
    lua.setInt("k", 5);
    lua.pushNumber(1);
    // A second init replaces the state, dropping globals, registry keys, queued arguments and the
    // loaded flag.
    lua.init();
    EXPECT_FALSE(lua.hasFunction("f"));
    EXPECT_EQ(lua.getInt("k"), 0);
    EXPECT_FALSE(lua.loaded);
    EXPECT_EQ(lua.argCount, 0);
    EXPECT_EQ(top(), 0);
}

TEST_F(LuaTest, AllStandardLibrariesAreOpen) {
    // One expression probes a member of each library; n becomes 1 only if all of them are present.
    ASSERT_TRUE(load("ok = type(coroutine.create) == 'function' and type(table.concat) == 'function'\n"
                     "  and type(io.open) == 'function' and type(os.time) == 'function'\n"
                     "  and string.format('%d', 3) == '3' and bit32.band(6, 3) == 2\n"
                     "  and math.floor(2.5) == 2 and type(debug.traceback) == 'function'\n"
                     "  and type(package.loaded) == 'table'\n"
                     "n = ok and 1 or 0\n"));
    EXPECT_EQ(number("n"), 1);
}

// lpeg is a native module that does not link liblua: it resolves the Lua API from the
// program that loads it.
TEST_F(LuaTest, NativeModulesLoadAgainstTheProgramsLuaApi) {
    bool ok = false;
    std::string text = printed([&] {
        // The script requires lpeg, builds a comma-separated word list pattern, and stores the
        // joined matches in the registry for the check below.
        ok = load("local lpeg = require 'lpeg'\n"
                     "local word = lpeg.C(lpeg.R('az')^1)\n"
                     "local list = lpeg.Ct(word * (',' * word)^0)\n"
                     "local t = list:match('ala,ma,kota')\n"
                 "debug.getregistry().joined = table.concat(t, '+')\n");
    });
    ASSERT_TRUE(ok) << text;
    EXPECT_STREQ(lua.getString("joined"), "ala+ma+kota");
}

TEST(LuaExports, TheProgramsExportTheWholeLuaApi) {
    // Every lua_, luaL_ and luaopen_ symbol defined by the static Lua library is collected. The
    // count check guards against an empty nm output passing the test vacuously.
    std::set<std::string> api = symbols(std::string("nm -g --defined-only '") + VESMORA_LUA_STATIC + "'");
    std::set<std::string> needed;
    for (const std::string& s : api)
        if (s.rfind("lua_", 0) == 0 || s.rfind("luaL_", 0) == 0 || s.rfind("luaopen_", 0) == 0)
            needed.insert(s);
    ASSERT_GT(needed.size(), 100u);
    std::string exe = VESMORA_EXE;
    // The second program is expected to sit in the same directory as the main executable, and is
    // checked for the same symbols.
    std::string sse41 = exe.substr(0, exe.rfind('/') + 1) + "vesmora-sse41";
    for (const std::string& program : {exe, sse41}) {
        std::set<std::string> exported = symbols("nm -D --defined-only '" + program + "'");
        for (const std::string& s : needed) EXPECT_TRUE(exported.count(s)) << program << " lacks " << s;
    }
}

TEST(LuaWithoutState, EveryOperationIsInert) {
    TempDir dir;
    writeFile("s.lua", "x = 1");
    // Every operation must fail or return an empty value: false, LUA_NOREF, 0 or null. The setters
    // must do nothing, and nothing may be printed.
    Lua lua;  // never initialised: the same as a failed init
    std::vector<bool> results;
    std::vector<long> values;
    std::string text = printed([&] {
        lua.update();
        results = {lua.openFile("s.lua"), lua.regFunc(nativeSeven, "seven"), lua.call("f"),
                   lua.callRef(1), lua.doString("x = 1"), lua.hasFunction("f"),
                   lua.pushNumber(1), lua.pushString("a")};
        lua.defineEmpty("f");
        lua.setInt("a", 1);
        lua.setString("b", "c");
        lua.setPointer("c", &lua);
        values = {lua.getRef("f"), lua.getInt("a"), long(lua.getString("b") != nullptr),
                  long(lua.getPointer("c") != nullptr)};
    });
    EXPECT_EQ(results, std::vector<bool>(8, false));
    EXPECT_EQ(values, (std::vector<long>{LUA_NOREF, 0, 0, 0}));
    EXPECT_EQ(text, "");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUA_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUA_UNDER_ASAN 1
#endif

// With the heap exhausted the state cannot be created: one line, and the host stays inert.
TEST(LuaWithoutState, FailedCreationReportsAndDoesNotCrash) {
#ifdef LUA_UNDER_ASAN
    // The test needs malloc to return null, which this allocator does not do, so it cannot run
    // here.
    GTEST_SKIP() << "the sanitizer's allocator does not return null";
#endif
    int status = -1;
    std::string text;
    {
        StdoutCapture out;
        printf("start\n");  // stdout has its buffer before the heap runs out
        fflush(stdout);
        // Exhausting the heap inside a child keeps the test process healthy. The parent collects
        // the child's output through the capture and checks its exit status.
        pid_t child = fork();
        if (child == 0) {
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            long pages = 0;
            FILE* statm = fopen("/proc/self/statm", "r");
            // Exit codes 10 and 11 mark a failure to set up the memory limit, kept apart from 12,
            // which means the host was not inert.
            if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(10);
            fclose(statm);
            // Caps the address space at the process's current size (the first field of statm, in
            // pages) plus 4 MiB.
            limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + (4 << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(11);
            void* volatile sink = nullptr;
            // Allocates 1 MiB blocks until they fail, then halves the size down to 8 bytes. This
            // leaves no free block large enough for the Lua state.
            for (size_t size = 1 << 20; size >= 8; size /= 2)
                while ((sink = malloc(size)) != nullptr) {
                }
            Lua lua;
            lua.init();
            bool inert = lua.L == nullptr && !lua.doString("x = 1") && !lua.call("f") &&
                         lua.getRef("f") == LUA_NOREF && lua.getString("k") == nullptr;
            lua.setInt("k", 1);
            fflush(stdout);
            // _exit skips the parent's exit handlers and does not flush stdio, hence the fflush
            // just before it.
            _exit(inert ? 0 : 12);
        }
        if (child > 0) waitpid(child, &status, 0);
        text = out.text();
    }
    // If the fork failed, status stays -1, which WIFEXITED rejects, so the test fails instead of
    // passing on no output.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Besides the marker line, creation failure must print exactly one line; the later calls and
    // setInt must print nothing.
    EXPECT_EQ(text, "start\nFAIL: Lua.Lua: Nie udalo sie uruchomic lua\n");
}
