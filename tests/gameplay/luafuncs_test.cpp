// The game's Lua functions, called from small scripts: registration by rank, the registry
// store, include, sounds, and every arena and fighter function with its results, state
// changes and failure lines; finalisers of a state its object closes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <set>

#include "GameplayFixture.h"
#include "core/Sound.h"
#include "gameplay/LuaFuncs.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

// The names expected to be bound to real functions at every rank. The one exception is "dummy",
// which is bound to the inert function itself.
const char* const ALWAYS[] = {"test", "getGlobalVal", "getGlobalStr", "setGlobalVal",
                              "setGlobalStr", "include", "getPath", "dummy"};
// The names bound at ranks 0, 1 and 2 and left undefined at any other rank.
const char* const RANKS_012[] = {"setArena", "setArenaSize", "setArenaBg", "getArenaSize", "getArenaNoise",
                                 "getArenaCharacterCount", "setCharacter", "setName", "setMoveSpeed",
                                 "setVoiceVolume", "setSpeakSpeed", "setLungCapacity", "setAirUsage"};
// The names that are real at ranks 0 and 2 and inert at rank 1.
const char* const RANKS_02[] = {
    "setArenaNoise", "addArenaStartingPosition", "setCharacterPosition", "setCharacterSpeed",
    "setCharacterDirection", "setCharacterState", "setCharacterHp", "setCharacterAir", "setCharacterBlock",
    "setCharacterSpeakBlock", "characterSay", "characterDefend", "characterJump", "setPosition", "setSpeed",
    "setDirection", "setState", "setHp", "setAir", "setBlock", "setSpeakBlock", "say", "defend", "jump",
    "addCombo", "endCombo", "playSound", "playMusic"};
// The names that are real at ranks 0 and 1 and inert at rank 2.
const char* const RANKS_01[] = {"kill", "setSprite", "setShadow", "setSpeech"};
// The names bound to real functions at every rank, including unknown ones.
const char* const SHARED[] = {
    "getCharacterName", "getCharacterMoveSpeed", "getCharacterVoiceVolume", "getCharacterSpeakSpeed",
    "getCharacterLungCapacity", "getCharacterAirUsage", "getCharacterMaxHp", "getCharacterPosition",
    "getCharacterSpeed", "getCharacterDirection", "getCharacterState", "getCharacterHp", "getCharacterAir",
    "getCharacterBlock", "getCharacterSpeakBlock", "getName", "getMoveSpeed", "getVoiceVolume",
    "getSpeakSpeed", "getLungCapacity", "getAirUsage", "getMaxHp", "getPosition", "getSpeed", "getDirection",
    "getState", "getHp", "getAir", "getBlock", "getSpeakBlock", "getID", "setControllerKey",
    "getControllerKey"};

enum Binding { UNDEFINED, DUMMY, REAL };

// Sorts a global into UNDEFINED (anything that is not a C function), DUMMY (LuaFuncs::lDummy) or
// REAL. It pops what it pushed, so the stack is left as it was found.
Binding binding(Lua& lua, const char* name) {
    lua_getglobal(lua.L, name);
    Binding b = !lua_iscfunction(lua.L, -1)                           ? UNDEFINED
                : lua_tocfunction(lua.L, -1) == LuaFuncs::lDummy ? DUMMY
                                                                      : REAL;
    lua_pop(lua.L, 1);
    return b;
}

// What a chunk of script returned, as text, and what it printed.
struct Outcome {
    std::vector<std::string> values;
    std::string out;
};

// Wraps the body in an anonymous function and packs its results with table.pack, so the count n
// keeps trailing nils. Each value is turned into text with luaL_tolstring: nil becomes "nil", an
// integer 2 becomes "2", and infinity becomes "inf". A chunk that raises an error leaves no table,
// so it yields no values.
Outcome eval(Lua& lua, const std::string& body) {
    Outcome o;
    {
        StdoutCapture cap;
        lua.doString("__r = table.pack((function() " + body + " end)())");
        // The chunk's errors come out through Lua.update, as the undefined-name case in
        // NamesAreRealDummyOrUndefinedByRank shows. They are captured together with anything else
        // printed.
        lua.update();
        o.out = cap.text();
    }
    lua_State* L = lua.L;
    lua_getglobal(L, "__r");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "n");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            o.values.push_back(luaL_tolstring(L, -1, nullptr));
            // Pops both the converted string that luaL_tolstring pushed and the table element.
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
    // Clears __r so that a failing later chunk cannot report this chunk's stale results.
    lua.doString("__r = nil");
    return o;
}

// One call: its script, the texts it returns, a line it logs ("" for none from the game's
// functions) and a check of what it changed.
struct Call {
    const char* body;
    std::vector<std::string> values;
    const char* line;
    std::function<void(Arena&, Character&)> check;
};

// When a line is expected, the output must contain it and be exactly one line long. Otherwise no
// "FAIL" may appear anywhere in the output.
void expectOutcome(const Call& k, const Outcome& o) {
    EXPECT_EQ(k.values, o.values) << k.body << "\n" << o.out;
    if (*k.line) {
        EXPECT_TRUE(contains(o.out, k.line)) << k.body << "\n" << o.out;
        EXPECT_EQ(1u, lines(o.out).size()) << k.body << "\n" << o.out;
    } else {
        EXPECT_FALSE(contains(o.out, "FAIL")) << k.body << "\n" << o.out;
    }
}

struct LuaFuncsTest : GameplayTest {
    // An arena script's state with three fighters of hp 10, 20, 30 at (100 * (i + 1), 300).
    void arenaScene(int rank) {
        // Clears the previous case's fighters and controllers before making the new arena, so that
        // indexes 0 to 2 refer to the new fighters.
        fighters.clear();
        controllers.clear();
        makeArena(rank);
        for (int i = 0; i < 3; ++i) {
            Character& c = addFighter();
            c.hp = 10.0f * (i + 1);
            c.position = Vec4(100.0f * (i + 1), 300, 0, 0);
            c.direction = i == 2 ? DIR_LEFT : DIR_RIGHT;
        }
    }
    // A fighter alone, its script's state at the rank.
    Character& fighterAlone(int rank) {
        // Drops the arena, so the fighter's state holds no arena and arena functions called from
        // it fail with "NULL arena".
        fighters.clear();
        controllers.clear();
        arena.reset();
        return addFighter("fighter.lua", rank);
    }
};

}  // namespace

// The five groups hold 86 distinct names. Rank 7 stands for any rank not listed. Registration also
// stores the rank, which is readable both as the global "_rank" and through LuaFuncs::getRank.
TEST_F(LuaFuncsTest, NamesAreRealDummyOrUndefinedByRank) {
    struct Group {
        const char* const* names;
        size_t count;
        Binding byRank[4];  // ranks 0, 1, 2 and any other
    } groups[] = {
        {ALWAYS, 8, {REAL, REAL, REAL, REAL}},
        {RANKS_012, 13, {REAL, REAL, REAL, UNDEFINED}},
        {RANKS_02, 28, {REAL, DUMMY, REAL, UNDEFINED}},
        {RANKS_01, 4, {REAL, REAL, DUMMY, UNDEFINED}},
        {SHARED, 33, {REAL, REAL, REAL, REAL}},
    };
    const int ranks[] = {0, 1, 2, 7};
    for (int r = 0; r < 4; ++r) {
        Lua lua;
        lua.init();
        LuaFuncs::registerFunctions(lua, ranks[r]);
        std::set<std::string> all;
        for (const Group& g : groups)
            for (size_t i = 0; i < g.count; ++i) {
                all.insert(g.names[i]);
                // dummy is the inert function itself
                const Binding want = std::string(g.names[i]) == "dummy" ? DUMMY : g.byRank[r];
                EXPECT_EQ(want, binding(lua, g.names[i])) << g.names[i] << " rank " << ranks[r];
            }
        EXPECT_EQ(86u, all.size());
        EXPECT_EQ(ranks[r], lua.getInt("_rank"));
        EXPECT_EQ(ranks[r], LuaFuncs::getRank(lua.L));
    }
    // the unregistered helpers have no name
    Lua lua;
    lua.init();
    LuaFuncs::registerFunctions(lua, 0);
    // The helpers behind these names exist in C++ but are not registered, even at rank 0.
    for (const char* name : {"setMaxHp", "lCharacterEndCombo", "lAddCharacterCombo", "characterEndCombo"})
        EXPECT_EQ(UNDEFINED, binding(lua, name)) << name;
    // an undefined name is the library's error for calling nil
    Lua other;
    other.init();
    // At rank 7, setHp is undefined, so calling it is the plain Lua error of calling nil, reported
    // by Lua.update.
    LuaFuncs::registerFunctions(other, 7);
    other.doString("x = 1");
    Outcome o = eval(other, "setHp(5)");
    EXPECT_TRUE(contains(o.out, "FAIL: Lua.update: Error:")) << o.out;
    EXPECT_TRUE(contains(o.out, "setHp")) << o.out;
}

// The rank, the script path, and the pointers to the fighter, the arena and the event listener are
// all kept under keys in one store. getGlobalVal reads that same store.
TEST_F(LuaFuncsTest, RegistryKeysOfFightersAndArenas) {
    for (int rank : {0, 1, 2}) {
        Character& c = fighterAlone(rank);
        EXPECT_EQ(std::vector<std::string>{std::to_string(rank)}, eval(c.lua, "return getGlobalVal('_rank')").values);
        EXPECT_EQ(std::vector<std::string>{"fighter.lua"}, eval(c.lua, "return getPath()").values);
        EXPECT_EQ(&c, LuaFuncs::getCharacter(c.lua.L));
        EXPECT_EQ(nullptr, LuaFuncs::getArena(c.lua.L));
        EXPECT_EQ(nullptr, LuaFuncs::getEventListener(c.lua.L));
        // The getters leave nothing on the fighter state's stack.
        EXPECT_EQ(0, lua_gettop(c.lua.L));
    }
    Arena& a = makeArena(RANK_SERVER);
    EXPECT_EQ(&a, LuaFuncs::getArena(a.lua.L));
    EXPECT_EQ(nullptr, LuaFuncs::getCharacter(a.lua.L));
    EventListener server;
    LuaFuncs::setEventListener(a.lua, &server);
    EXPECT_EQ(&server, LuaFuncs::getEventListener(a.lua.L));
    // a key that is not a light userdata is no object
    eval(a.lua, "setGlobalVal('arena', 5)");
    EXPECT_EQ(nullptr, LuaFuncs::getArena(a.lua.L));
}

// Each call runs on a fresh fighter, so stored keys cannot leak from one case to the next.
TEST_F(LuaFuncsTest, TheRegistryStoreIncludeAndTest) {
    writeFile("inc.lua", "included = getPath()\n");
    writeFile("bad.lua", "this is not lua\n");
    writeFile("half.lua", "before = 1\nerror('stop')\nafter = 1\n");
    // Numbers stored with setGlobalVal read back as integers cut toward zero: 2.9 gives 2 and -2.9
    // gives -2. 1e300 and NaN read back as -2147483648. A nil key raises a Lua error, while
    // failures in include are logged and the script continues. The included file still sees the
    // including script's path.
    const Call calls[] = {
        {"setGlobalVal('k', 2.9) return getGlobalVal('k'), getGlobalStr('k')", {"2", "2"}, "", nullptr},
        {"setGlobalVal('k', -2.9) return getGlobalVal('k'), getGlobalStr('k')", {"-2", "-2"}, "", nullptr},
        {"setGlobalVal('k', 1e300) return getGlobalVal('k')", {"-2147483648"}, "", nullptr},
        {"setGlobalVal('k', 0/0) return getGlobalVal('k')", {"-2147483648"}, "", nullptr},
        {"setGlobalStr('s', '12') return getGlobalVal('s'), getGlobalStr('s')", {"12", "12"}, "", nullptr},
        {"setGlobalStr('s', 'x') setGlobalStr('s', {}) return getGlobalStr('s')", {"nil"}, "", nullptr},
        {"return getGlobalVal('never'), getGlobalStr('never')", {"0", "nil"}, "", nullptr},
        {"return getGlobalVal(nil)", {"0"}, "", nullptr},
        {"return getGlobalVal()", {}, "INFO: FAIL: LuaFuncs.getGlobalVal: Za malo argumentow", nullptr},
        {"return getGlobalStr()", {}, "INFO: FAIL: LuaFuncs.getGlobalStr: Za malo argumentow", nullptr},
        {"return setGlobalVal('k')", {}, "INFO: FAIL: LuaFuncs.setGlobalVal: Za malo argumentow", nullptr},
        {"return setGlobalStr('k')", {}, "INFO: FAIL: LuaFuncs.setGlobalStr: Za malo argumentow", nullptr},
        {"setGlobalVal(nil, 1)", {}, "table index is nil", nullptr},
        {"setGlobalStr(nil, 'v')", {}, "table index is nil", nullptr},
        {"include('inc.lua') return included, getPath()", {"fighter.lua", "fighter.lua"}, "", nullptr},
        {"include('missing.lua') return 1", {"1"}, "INFO: FAIL: LuaFuncs.lInclude: Nie znaleziono pliku", nullptr},
        {"include({}) return 1", {"1"}, "INFO: FAIL: LuaFuncs.lInclude: Nie znaleziono pliku", nullptr},
        {"include('bad.lua') return 1", {"1"}, "INFO: FAIL: LuaFuncs.lInclude: Blad przy parsowaniu skryptu", nullptr},
        {"include('half.lua') return before, after", {"1", "nil"}, "Blad przy parsowaniu skryptu", nullptr},
        {"include()", {}, "INFO: FAIL: LuaFuncs.include: Za malo argumentow", nullptr},
        {"test(1, 2)", {}, "INFO: LuaFuncs.lTest", nullptr},
        {"return dummy(1), setControllerKey(1), getControllerKey(1)", {"nil", "nil"}, "", nullptr},
    };
    for (const Call& k : calls) {
        Character& c = fighterAlone(RANK_LOCAL);
        Outcome o = eval(c.lua, k.body);
        // For a missing file, the resource manager logs its own line first. That breaks the
        // one-line rule, so only the containment and the returned values are checked.
        if (std::string(k.body).find("missing") != std::string::npos) {
            // the resource manager names the file first
            EXPECT_TRUE(contains(o.out, k.line)) << o.out;
            EXPECT_TRUE(o.values == k.values);
            continue;
        }
        expectOutcome(k, o);
        // the state goes on after a raised error
        EXPECT_EQ(std::vector<std::string>{"3"}, eval(c.lua, "return 1 + 2").values) << k.body;
    }
}

// Sound calls play and cache samples locally. On a server they become events for the listener. On
// a mirror they do nothing.
TEST_F(LuaFuncsTest, SoundsPlayLocallyAndReachTheServerFromItsScripts) {
    writeFile("beep.ogg", "not really a sound");
    Character& local = fighterAlone(RANK_LOCAL);
    expectOutcome({"playSound('beep.ogg')", {}, "", nullptr}, eval(local.lua, "playSound('beep.ogg')"));
    // A file that exists is cached under its name even though its contents are not audio.
    EXPECT_NE(nullptr, Sound::find("beep.ogg"));
    Outcome missing = eval(local.lua, "playSound('nope.ogg', 0.5)");
    EXPECT_TRUE(contains(missing.out, "Sound.play: Nie udalo sie wczytac dzwieku \"nope.ogg\"")) << missing.out;
    expectOutcome({"playSound()", {}, "LuaFuncs.playSound: Za malo argumentow", nullptr},
                  eval(local.lua, "playSound()"));
    expectOutcome({"playMusic()", {}, "LuaFuncs.playMusic: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
                  eval(local.lua, "playMusic()"));
    expectOutcome({"playSound({})", {}, "", nullptr}, eval(local.lua, "playSound({})"));
    // a local script that calls itself a server gets the server's answers
    Outcome lying = eval(local.lua, "setGlobalVal('_rank', 2) playSound('lie.ogg') playMusic('m.ogg')");
    EXPECT_TRUE(contains(lying.out, "LuaFuncs.playMusic: Sry, nie chce mi sie robic muzyki po stronie serwera >:"));
    EXPECT_EQ(nullptr, Sound::find("lie.ogg"));

    // on the server: nothing while "init" runs (no listener yet), then a sound event per call
    writeFile("loud.lua", std::string(FIGHTER) +
                              "local base = init\n"
                              "function init() base(); playSound('init.ogg') end\n"
                              "n = 0\n"
                              "function update() n = n + 1; if n == 1 then playSound('step.ogg', 0.5) "
                              "else playSound('two.ogg') end end\n");
    // The arena gives frame() something to run the fighter's update in.
    makeArena();
    Character& server = addFighter("loud.lua", RANK_SERVER);
    EventListener host;
    // The listener is attached only after addFighter has run the script's init, so the sound
    // played inside init produces no event.
    LuaFuncs::setEventListener(server.lua, &host);
    const struct {
        const char* name;
        float volume;
    } heard[] = {{"step.ogg", 0.5f}, {"two.ogg", 1.0f}};
    // The first update plays at volume 0.5. The second plays without a volume and arrives as 1.0.
    for (const auto& h : heard) {
        frame();
        ASSERT_EQ(1u, host.queue.size());
        Event e = host.queue.front();  // the server takes it, with its name
        host.queue.pop_front();
        EXPECT_EQ(EVENT_SOUND, e.type);
        EXPECT_EQ(0, e.code);
        EXPECT_EQ(h.volume, e.payload[0].f);
        EXPECT_STREQ(h.name, e.soundName());
        // Each event taken from the queue is released by the test.
        e.release();
    }
    // music is refused on the server at every call
    Outcome music = eval(server.lua, "playMusic('a.ogg') playMusic('b.ogg', 1)");
    // Each playMusic call on the server logs its own refusal, so two calls give two lines.
    EXPECT_EQ(2u, lines(music.out).size()) << music.out;
    // a mirror's sounds are dummies
    Character& mirror = addFighter("fighter.lua", RANK_MIRROR);
    expectOutcome({"", {}, "", nullptr}, eval(mirror.lua, "playSound('mirror.ogg') playMusic('m.ogg')"));
    EXPECT_EQ(nullptr, Sound::find("mirror.ogg"));
    StdoutCapture quiet;
    // The capture hides whatever clearing the sound cache prints. The cache is emptied so later
    // tests start without these samples.
    Sound::clear();  // the samples cached by the plays above
}

// At ranks 0 and 1, kill() ends the program at once from inside init. It is run in a child
// process, whose exit code and log are checked by the parent.
TEST_F(LuaFuncsTest, KillEndsTheProgramAtOnceWithExitCodeZero) {
    for (int rank : {0, 1}) {
        writeFile("killer.lua", "function init() kill() end\n");
        // Buffered output is flushed before fork, so the child does not print the parent's pending
        // text a second time.
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FILE* out = freopen("kill.txt", "w", stdout);
            (void)out;
            Character c;
            c.rank = rank;
            c.init("killer.lua");
            // If kill() returned, the child would exit with 3 and the exit-code check would fail.
            _exit(3);  // not reached
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << rank;
        EXPECT_TRUE(contains(readFile("kill.txt"), "INFO: INFO: LuaFuncs.kill: Zamykanie")) << readFile("kill.txt");
    }
    // a server's script cannot end the program
    Character& server = fighterAlone(RANK_SERVER);
    // At the server rank, kill and setSprite are both inert, so nothing is logged and the state
    // goes on.
    expectOutcome({"kill()", {}, "", nullptr}, eval(server.lua, "kill() setSprite('x.xml')"));
}

// The fighter index is cut toward zero, so 2.7 gives 2 and -0.5 gives 0. Indexes below 0 or beyond
// the last fighter, 1e300 and NaN give "NULL character". A numeric string such as '1' is accepted.
// Setters clamp hp and air at the top but not at the bottom. Any direction other than 'left'
// becomes right. Starting positions from setArena and addArenaStartingPosition are added after the
// arena's two defaults.
TEST_F(LuaFuncsTest, ArenaFunctionsOnFightersByIndex) {
    const Call calls[] = {
        {"return getArenaCharacterCount()", {"3"}, "", nullptr},
        {"return getCharacterHp(3)", {}, "LuaFuncs.getCharacterHp: NULL character", nullptr},
        {"return getCharacterHp(2.7)", {"30"}, "", nullptr},
        {"return getCharacterHp(-1)", {}, "LuaFuncs.getCharacterHp: NULL character", nullptr},
        {"return getCharacterHp(-0.5)", {"10"}, "", nullptr},
        {"return getCharacterHp(1e300)", {}, "LuaFuncs.getCharacterHp: NULL character", nullptr},
        {"return getCharacterHp(0/0)", {}, "LuaFuncs.getCharacterHp: NULL character", nullptr},
        {"return getCharacterHp('1')", {"20"}, "", nullptr},
        {"return getCharacterHp()", {}, "LuaFuncs.getCharacterHp: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"return getCharacterName(0), getCharacterMoveSpeed(0), getCharacterVoiceVolume(0)", {"test", "200", "100"}, "", nullptr},
        {"return getCharacterSpeakSpeed(0), getCharacterLungCapacity(0), getCharacterMaxHp(0)", {"1", "100", "100"}, "", nullptr},
        {"return getCharacterAirUsage(0)", {"25", "0"}, "", nullptr},
        {"return getCharacterPosition(1)", {"200", "300", "0"}, "", nullptr},
        {"return getCharacterDirection(0), getCharacterDirection(2)", {"right", "left"}, "", nullptr},
        {"setCharacterHp(0, 1000) return getCharacterHp(0)", {"100"}, "", nullptr},
        {"setCharacterHp(0, -5) return getCharacterHp(0)", {"-5"}, "", nullptr},
        {"setCharacterAir(0, 1000) return getCharacterAir(0)", {"100"}, "", nullptr},
        {"setCharacterDirection(0, 'left') return getCharacterDirection(0)", {"left"}, "", nullptr},
        {"setCharacterDirection(2, 'Left') return getCharacterDirection(2)", {"right"}, "", nullptr},
        {"setCharacterDirection(2, {}) return getCharacterDirection(2)", {"right"}, "", nullptr},
        {"setCharacterPosition(0, 10, 20, 30) return getCharacterPosition(0)", {"10", "20", "30"}, "",
         [](Arena& a, Character&) { EXPECT_EQ(0, a.characters[0]->position.w); }},
        {"setCharacterPosition(0, 1, 2, 10, 20, 30) return getCharacterPosition(0)", {"10", "20", "30"}, "", nullptr},
        {"setCharacterPosition(0, 10, 20)", {}, "LuaFuncs.setCharacterPosition: Za malo argumentow (otrzymano 3, oczekiwano 4)", nullptr},
        {"setCharacterSpeed(1, 1, 2, 3) return getCharacterSpeed(1)", {"1", "2", "3"}, "", nullptr},
        {"setCharacterState(0, 0x21) return getCharacterState(0)", {"33"}, "", nullptr},
        {"setCharacterState(0, -1) return getCharacterState(0)", {"4294967295"}, "", nullptr},
        {"setCharacterState(0, 1e300) return getCharacterState(0)", {"0"}, "", nullptr},
        {"setCharacterBlock(0, -2) return getCharacterBlock(0)", {"-2"}, "", nullptr},
        {"setCharacterSpeakBlock(0, 0.5) return getCharacterSpeakBlock(0)", {"0.5"}, "", nullptr},
        {"characterJump(2, 120) return getCharacterSpeed(2)", {"0", "0", "120"}, "", nullptr},
        {"characterDefend(1) return getCharacterState(1)", {"32"}, "", nullptr},
        {"characterSay(0, 50) return getCharacterState(0), getCharacterAir(0)", {"128", "25"}, "",
         [](Arena& a, Character&) {
             // the speech went out: fighter 1, 100 pixels behind... in front, was hit
             EXPECT_LT(a.characters[1]->hp, 20);
             EXPECT_EQ(0, GameplayTest::global(a.characters[0]->lua, "says"));
         }},
        {"characterSay(0)", {}, "LuaFuncs.characterSay: Za malo argumentow (otrzymano 1, oczekiwano 2)", nullptr},
        {"return getArenaNoise()", {"0"}, "", nullptr},
        {"setArenaNoise(7) return getArenaNoise()", {"7"}, "", nullptr},
        {"setArenaSize(10, 20, 300, 400) return getArenaSize()", {"10", "20", "300", "400"}, "", nullptr},
        {"setArenaSize(10.9, 20.2, 300.7, 400)", {}, "",
         [](Arena& a, Character&) {
             EXPECT_EQ(10.9f, a.min.x);
             EXPECT_EQ(20.2f, a.min.y);
             EXPECT_EQ(10.9f + 300.7f, a.max.x);
             EXPECT_EQ(20.2f + 400.0f, a.max.y);
         }},
        {"setArenaSize(1, 2, 3)", {}, "LuaFuncs.setArenaSize: Za malo argumentow (otrzymano 3, oczekiwano 4)", nullptr},
        {"setArena{dimension = {10.9, 20.2, 300.7, 400}}", {}, "",
         [](Arena& a, Character&) {
             EXPECT_EQ(10, a.min.x);
             EXPECT_EQ(20, a.min.y);
             EXPECT_EQ(310, a.max.x);
             EXPECT_EQ(420, a.max.y);
         }},
        {"setArena{start = {{100, 200}, {300, 200, 5}}}", {}, "",
         [](Arena& a, Character&) {
             ASSERT_EQ(4u, a.startPositions.size());
             EXPECT_EQ(100, a.startPositions[2].x);
             EXPECT_EQ(0, a.startPositions[2].z);
             EXPECT_EQ(5, a.startPositions[3].z);
         }},
        {"setArena{start = {{1, 2}, nil, {3, 4}}}", {}, "",
         [](Arena& a, Character&) { EXPECT_EQ(3u, a.startPositions.size()); }},
        {"setArena(5)", {}, "attempt to index", nullptr},
        {"setArena{start = {{1, 2}, 5}}", {}, "attempt to index",
         [](Arena& a, Character&) { EXPECT_EQ(3u, a.startPositions.size()); }},
        {"setArena()", {}, "LuaFuncs.setArena: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"addArenaStartingPosition(1)", {}, "LuaFuncs.addArenaStartingPosition: Za malo argumentow (otrzymano 1, oczekiwano 2)", nullptr},
        {"addArenaStartingPosition(5, 6) addArenaStartingPosition(0, 5, 6, 7)", {}, "",
         [](Arena& a, Character&) {
             ASSERT_EQ(4u, a.startPositions.size());
             EXPECT_EQ(5, a.startPositions[2].x);
             EXPECT_EQ(0, a.startPositions[2].z);
             EXPECT_EQ(7, a.startPositions[3].z);
         }},
        {"return getID()", {}, "LuaFuncs.getID: NULL character", nullptr},
        {"return getHp()", {}, "LuaFuncs.getHp: NULL character", nullptr},
        {"setHp()", {}, "LuaFuncs.setHp: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"setArenaBg()", {}, "LuaFuncs.setArenaBg: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
    };
    // Each call gets a fresh three-fighter arena at server rank, and its script runs in the
    // arena's state.
    for (const Call& k : calls) {
        arenaScene(RANK_SERVER);
        Outcome o = eval(arena->lua, k.body);
        expectOutcome(k, o);
        if (k.check) k.check(*arena, *fighters[0]);
    }
}

// The same arena calls behave differently depending on the rank of the state they run in.
TEST_F(LuaFuncsTest, ArenaFunctionsByRank) {
    // a mirror sets its look but no state
    arenaScene(RANK_MIRROR);
    // On the mirror, setArenaNoise, setCharacterHp and characterSay are inert. Noise, fighter 0's
    // hp and its state keep their values, and fighter 1 takes no hit.
    expectOutcome({"", {"0", "10", "0"}, "", nullptr},
                  eval(arena->lua, "setArenaNoise(5) setCharacterHp(0, 1) characterSay(0, 10) "
                                   "return getArenaNoise(), getCharacterHp(0), getCharacterState(0)"));
    EXPECT_EQ(20, fighters[1]->hp);
    // the server skips pictures but takes the starts
    arenaScene(RANK_SERVER);
    writeFile("bg2.xml", "<sprite/>");
    // On the server, the background and the decorations are skipped but the starting position is
    // still added.
    eval(arena->lua, "setArena{background = 'bg2.xml', back = {{1, 2, 'd.xml'}}, start = {{9, 9}}} setArenaBg('bg2.xml')");
    EXPECT_FALSE(arena->background.hasSprite());
    EXPECT_TRUE(arena->decorations.empty());
    EXPECT_EQ(9, arena->startPositions.back().x);
    // locally decorations go to their layers; an element without a sprite name is left out
    arenaScene(RANK_LOCAL);
    StdoutCapture quiet;
    // Loading the sprites logs output, which is silenced. Elements from the back layer get z -1
    // and those from the front layer get z 1. The element with a table for a name is skipped,
    // while the numeric name 9 is kept. That leaves 3 decorations.
    eval(arena->lua, "setArena{back = {{1, 2, 'd.xml'}}, front = {{3, 4, 'e.xml'}, {5, 6, {}}, {7, 8, 9}}}");
    ASSERT_EQ(3u, arena->decorations.size());
    EXPECT_EQ(-1, arena->decorations[0]->position.z);
    EXPECT_EQ(1, arena->decorations[1]->position.z);
    EXPECT_EQ(7, arena->decorations[2]->position.x);
}

// In a fighter's state, arena functions check their argument count before they look for an arena.
TEST_F(LuaFuncsTest, ArenaFunctionsInAFightersScriptHaveNoArena) {
    const Call calls[] = {
        {"return getCharacterHp(0)", {}, "LuaFuncs.getCharacterHp: NULL arena", nullptr},
        {"return getCharacterHp()", {}, "LuaFuncs.getCharacterHp: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"setArenaSize()", {}, "LuaFuncs.setArenaSize: NULL arena", nullptr},
        {"addArenaStartingPosition(1, 2)", {}, "LuaFuncs.addArenaStartingPosition: NULL arena", nullptr},
        {"return getID()", {}, "LuaFuncs.getID: NULL arena", nullptr},
        {"return getArenaCharacterCount()", {}, "LuaFuncs.getArenaCharacterCount: NULL arena", nullptr},
    };
    for (const Call& k : calls) {
        Character& c = fighterAlone(RANK_SERVER);
        expectOutcome(k, eval(c.lua, k.body));
    }
    // a state that holds both keys: the fighter's index, and no starts from a fighter
    makeArena();
    Character& a = addFighter();
    Character& b = addFighter();
    // b's state now holds both an arena and a fighter. getID answers with b's own index in the
    // arena. Adding a starting position is still refused because the call comes from a fighter
    // script.
    b.lua.setPointer("arena", arena.get());
    expectOutcome({"", {"1"}, "", nullptr}, eval(b.lua, "return getID()"));
    expectOutcome({"", {}, "LuaFuncs.addArenaStartingPosition: Wywolanie tej funkcji spod skryptu postaci jest zabronione", nullptr},
                  eval(b.lua, "addArenaStartingPosition(1, 2)"));
    (void)a;
}

// Each call runs on the fighter's own state at server rank. setHp clamps at maxHp (250 gives 100)
// but lets -1e300 fall to -inf. setCharacter{hp = ...} sets maxHp and leaves hp unchanged.
// addCombo keeps only exact known names: move-left 2, move-right 4, say 64, hit-self 512, jump
// 1024, combo 2048. Other entries are dropped. endCombo clears bit 0x100 from the state, so 0x1FF
// becomes 255.
TEST_F(LuaFuncsTest, FighterFunctionsOnTheOwnFighter) {
    const Call calls[] = {
        {"return getHp(), getMaxHp(), getName()", {"100", "100", "test"}, "", nullptr},
        {"setHp(250) return getHp()", {"100"}, "", nullptr},
        {"setHp(-3) return getHp()", {"-3"}, "", nullptr},
        {"setHp(-1e300) return getHp()", {"-inf"}, "", nullptr},
        {"setLungCapacity(50) setAir(80) return getAir(), getLungCapacity()", {"50", "50"}, "", nullptr},
        {"setPosition(10, 20)", {}, "LuaFuncs.setPosition: Za malo argumentow (otrzymano 2, oczekiwano 3)", nullptr},
        {"setPosition(10, 20, 30) return getPosition()", {"10", "20", "30"}, "",
         [](Arena&, Character& c) { EXPECT_EQ(0, c.position.w); }},
        {"setSpeed(1, 2, 3) return getSpeed()", {"1", "2", "3"}, "", nullptr},
        {"setDirection('left') return getDirection()", {"left"}, "", nullptr},
        {"setDirection('left') setDirection('x') return getDirection()", {"right"}, "", nullptr},
        {"setState(0x120) return getState()", {"288"}, "", nullptr},
        {"setState('3') return getState()", {"3"}, "", nullptr},
        {"return getAirUsage()", {"25", "0"}, "", nullptr},
        {"return getMoveSpeed(), getVoiceVolume(), getSpeakSpeed()", {"200", "100", "1"}, "", nullptr},
        {"setCharacter{hp = 120, moveSpeed = 150} return getMaxHp(), getMoveSpeed(), getHp()", {"120", "150", "100"}, "", nullptr},
        {"setCharacter{voiceVolume = 5, speakSpeed = 2, lungCapacity = 3, airUsage = 4, name = 7}"
         " return getVoiceVolume(), getSpeakSpeed(), getLungCapacity(), getAirUsage(), getName()",
         {"5", "2", "3", "4", "7"}, "", nullptr},
        {"setCharacter()", {}, "LuaFuncs.setCharacter: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"setCharacter(5)", {}, "attempt to index", nullptr},
        {"setName('Zbyszek') return getName()", {"Zbyszek"}, "", nullptr},
        {"setName({}) return getName()", {"test"}, "", nullptr},
        {"setMoveSpeed(-5) setVoiceVolume(1e300) return getMoveSpeed(), getVoiceVolume()", {"-5", "inf"}, "", nullptr},
        {"setSpeakSpeed(3) setAirUsage(9) setBlock(0.5) setSpeakBlock(1) return getSpeakSpeed(), getAirUsage(), getBlock(), getSpeakBlock()",
         {"3", "9", "0.5", "1"}, "", nullptr},
        {"jump(100) return getSpeed()", {"0", "0", "100"}, "", nullptr},
        {"defend() return getState()", {"32"}, "", nullptr},
        {"say(10) return getState(), getSpeakBlock(), getAir()", {"128", "1", "25"}, "",
         [](Arena&, Character& c) { EXPECT_EQ(0, GameplayTest::global(c.lua, "says")); }},
        {"say()", {}, "LuaFuncs.say: Za malo argumentow (otrzymano 0, oczekiwano 1)", nullptr},
        {"addCombo(function() end, {'move-left', 'move-right', 'say'})", {}, "",
         [](Arena&, Character& c) {
             ASSERT_EQ(1u, c.comboManager.combos.size());
             EXPECT_EQ((std::vector<int32_t>{2, 4, 64}), c.comboManager.combos.back().codes);
             EXPECT_TRUE(c.comboManager.newEvent);
         }},
        {"addCombo(function() end, {'move-left', 'bogus', 'say', 5, 'Say', {}, 'jump', 'combo', 'hit-self'})", {}, "",
         [](Arena&, Character& c) {
             ASSERT_EQ(1u, c.comboManager.combos.size());
             EXPECT_EQ((std::vector<int32_t>{2, 64, 1024, 2048, 512}), c.comboManager.combos.back().codes);
         }},
        {"addCombo(function() end, {})", {}, "",
         [](Arena&, Character& c) {
             ASSERT_EQ(1u, c.comboManager.combos.size());
             EXPECT_TRUE(c.comboManager.combos.back().codes.empty());
         }},
        {"addCombo(function() end)", {}, "LuaFuncs.addCombo: Za malo argumentow (otrzymano 1, oczekiwano 2)", nullptr},
        {"addCombo('x', {})", {}, "LuaFuncs.addCombo: Pierwszy argument powinien byc funkcja (otrzymano \"string\")", nullptr},
        {"addCombo(function() end, 'x')", {}, "LuaFuncs.addCombo: Drugi argument powinien byc tablica (otrzymano \"string\")", nullptr},
        {"setState(0x1FF) endCombo() return getState()", {"255"}, "",
         [](Arena&, Character& c) { EXPECT_EQ(0, c.comboRef); }},
    };
    for (const Call& k : calls) {
        Character& c = fighterAlone(RANK_SERVER);
        // comboRef and newEvent are preset to the opposite of what endCombo and addCombo leave, so
        // their effect can be seen.
        c.comboRef = 5;  // as if a combo ran
        c.comboManager.newEvent = false;
        expectOutcome(k, eval(c.lua, k.body));
        // The fighter checks ignore the arena, so an empty one is passed.
        Arena none;
        if (k.check) k.check(none, c);
    }
}

// A server fighter loads no sprites. A mirror takes statistics such as moveSpeed but ignores
// setPosition, setHp, say and the combo calls. The unregistered helpers are checked by binding
// them to names for this test only.
TEST_F(LuaFuncsTest, FighterFunctionsByRank) {
    writeFile("pic.xml", "<sprite/>");
    // the server names its fighter but loads no pictures
    Character& server = fighterAlone(RANK_SERVER);
    expectOutcome({"", {"n"}, "", nullptr},
                  eval(server.lua, "setCharacter{sprite = 'pic.xml', speech = 'pic.xml', name = 'n'} setSprite('pic.xml') return getName()"));
    EXPECT_FALSE(server.sprite.hasSprite());
    EXPECT_FALSE(server.speech.hasSprite());
    // a mirror takes its look and statistics but no state, actions or combos
    Character& mirror = fighterAlone(RANK_MIRROR);
    const Vec4 at = mirror.position;
    expectOutcome({"", {"9", "100"}, "", nullptr},
                  eval(mirror.lua, "setCharacter{moveSpeed = 9} setPosition(1, 2, 3) setHp(5) say(1) "
                                   "addCombo(function() end, {'say'}) endCombo() return getMoveSpeed(), getHp()"));
    EXPECT_EQ(at.x, mirror.position.x);
    EXPECT_TRUE(mirror.comboManager.combos.empty());
    EXPECT_EQ(0u, mirror.flags);
    // the helpers without a name, reached here by registering them for the test
    makeArena();
    Character& a = addFighter();
    Character& b = addFighter();
    // addCharacterCombo takes a fighter index before the function and the names. Index 1 is b.
    arena->lua.regFunc(LuaFuncs::lAddCharacterCombo, "addCharacterCombo");
    arena->lua.regFunc(LuaFuncs::lCharacterEndCombo, "characterEndCombo");
    expectOutcome({"", {}, "", nullptr}, eval(arena->lua, "addCharacterCombo(1, function() end, {'say', 'hit'})"));
    ASSERT_EQ(1u, b.comboManager.combos.size());
    EXPECT_EQ((std::vector<int32_t>{64, 256}), b.comboManager.combos.front().codes);
    Outcome wrong = eval(arena->lua, "addCharacterCombo(1, 5, {})");
    EXPECT_TRUE(contains(wrong.out, "LuaFuncs.lAddCharacterCombo: Pierwszy argument powinien byc funkcja (otrzymano \"number\")"));
    // characterEndCombo clears COMBO and keeps DEAD. It also resets the combo reference.
    a.flags = Character::COMBO | Character::DEAD;
    a.comboRef = 4;
    eval(arena->lua, "characterEndCombo(0)");
    EXPECT_EQ(static_cast<uint32_t>(Character::DEAD), a.flags);
    EXPECT_EQ(0, a.comboRef);
    a.lua.regFunc(LuaFuncs::lSetMaxHp, "setMaxHp");
    eval(a.lua, "setMaxHp(77)");
    EXPECT_EQ(77, a.maxHp);
}

// Binding the same sequence every frame replaces the binding instead of adding another. Over 500
// frames the combos stay at two, and the registry grows by at most one slot.
TEST_F(LuaFuncsTest, AddComboFromUpdateKeepsOneBindingPerSequence) {
    // the same function every frame, and a new closure every frame
    writeFile("again.lua", std::string(FIGHTER) +
                               "local function f() endCombo() end\n"
                               "function update()\n"
                               "  addCombo(f, {'say'})\n"
                               "  addCombo(function() endCombo() end, {'hit'})\n"
                               "end\n");
    makeArena();
    Character& c = addFighter("again.lua");
    frame();
    // The registry's length is measured after the first frame, with both bindings already made.
    const size_t registry = lua_rawlen(c.lua.L, LUA_REGISTRYINDEX);
    frames(500);
    EXPECT_EQ(2u, c.comboManager.combos.size());
    EXPECT_LE(lua_rawlen(c.lua.L, LUA_REGISTRYINDEX), registry + 1);
    // the bindings still work: a hit runs the first closure, which ends the combo
    c.hit(1, nullptr);
    EXPECT_TRUE(c.inCombo());
    frame();
    EXPECT_FALSE(c.inCombo());
}

// When a sequence is bound a second time, the first function stays. The later function is not
// referenced from the registry, so it is let go.
TEST_F(LuaFuncsTest, ASequenceBoundTwiceKeepsItsFirstFunctionAndLetsTheLaterOneGo) {
    writeFile("twice.lua", std::string(FIGHTER) +
                               "function first() ran = 1; endCombo() end\n"
                               "function second() ran = 2; endCombo() end\n"
                               "local base = init\n"
                               "function init() base(); addCombo(first, {'hit'}); addCombo(second, {'hit'}) end\n");
    makeArena();
    Character& c = addFighter("twice.lua");
    // how many registry entries hold the script's global function of that name
    auto held = [&c](const char* name) {
        lua_State* L = c.lua.L;
        lua_getglobal(L, name);
        const int fn = lua_gettop(L);
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
            n += lua_rawequal(L, -1, fn);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return n;
    };
    ASSERT_EQ(1u, c.comboManager.combos.size());
    EXPECT_EQ(1, held("first"));
    EXPECT_EQ(0, held("second"));
    c.hit(1, nullptr);
    ASSERT_TRUE(c.inCombo());
    frame();
    EXPECT_EQ(1, global(c.lua, "ran"));
    EXPECT_FALSE(c.inCombo());
}

// The listener is already speaking, so the talker's speech turns back on the talker. The talker's
// onHit runs nested inside its own update, before say returns. getHp after say already shows the
// damage. The large maxHp keeps the talker alive.
TEST_F(LuaFuncsTest, ASpeechFromAScriptThatHitsItsSpeakerCallsBackIntoTheSameScript) {
    // the speaker's "update" speaks; the listener is speaking, so the speaker hits itself and
    // its "onHit" runs inside its own "update"
    writeFile("talker.lua", std::string(FIGHTER) +
                                "function update() say(100); after = getHp() end\n"
                                "function onHit(d, s) hits = hits + 1; lastSelf = s; lastDamage = d end\n");
    makeArena();
    Character& talker = addFighter("talker.lua");
    Character& listener = addFighter();
    talker.position = Vec4(100, 300, 0, 0);
    listener.position = Vec4(150, 300, 0, 0);
    talker.direction = DIR_RIGHT;
    listener.flags = Character::SPEAKING;
    talker.maxHp = talker.hp = 100000;
    StdoutCapture out;
    frame();
    EXPECT_FALSE(contains(out.text(), "FAIL")) << out.text();
    EXPECT_EQ(1, global(talker.lua, "hits"));
    EXPECT_EQ(0, global(talker.lua, "lastSelf"));
    EXPECT_EQ(talker.hp, global(talker.lua, "after"));
    EXPECT_LT(talker.hp, 100000);
    EXPECT_EQ(1, global(listener.lua, "hits"));
    // The nested call leaves the talker's stack balanced.
    EXPECT_EQ(0, lua_gettop(talker.lua.L));
}

// getPath returns exactly one value. A number stored under __PATH__ comes back as text: 7.9 stored
// with setGlobalVal is cut to 7, while a raw 2.5 stays "2.5". A table, true, or a nil stored by
// setGlobalStr gives nil.
TEST_F(LuaFuncsTest, GetPathAnswersOneStringOrNil) {
    const struct {
        const char* store;
        std::vector<std::string> want;  // count, type, value
    } cases[] = {
        {"", {"1", "string", "fighter.lua"}},
        {"setGlobalStr('__PATH__', 'other.lua')", {"1", "string", "other.lua"}},
        {"setGlobalVal('__PATH__', 7.9)", {"1", "string", "7"}},
        {"debug.getregistry().__PATH__ = 2.5", {"1", "string", "2.5"}},
        {"setGlobalStr('__PATH__', {})", {"1", "nil", "nil"}},
        {"debug.getregistry().__PATH__ = {}", {"1", "nil", "nil"}},
        {"debug.getregistry().__PATH__ = true", {"1", "nil", "nil"}},
    };
    for (const auto& k : cases) {
        Character& c = fighterAlone(RANK_LOCAL);
        Outcome o = eval(c.lua, std::string(k.store) + " local r = table.pack(getPath()) return r.n, type(r[1]), r[1]");
        EXPECT_EQ(k.want, o.values) << k.store << "\n" << o.out;
    }
}

namespace {

// A script whose finaliser runs only when its state is closed; seen() writes what the
// finaliser saw into "seen.txt".
std::string withFinaliser(const std::string& init, const std::string& finaliser) {
    // The finaliser lives on a global table, so it runs only when the state is closed or the table
    // is collected.
    return "function seen(s) local f = io.open('seen.txt', 'w') f:write(tostring(s)) f:close() end\n"
           "function init() " + init + " end\n"
           "keep = setmetatable({}, {__gc = function() " + finaliser + " end})\n";
}

}  // namespace

// The finalisers run while the object is still whole. The fighter's long name can still be read,
// and the arena still lists both fighters, which are declared first so that they outlive it.
TEST_F(LuaFuncsTest, AnObjectsFinalisersRunWhileItIsStillWhole) {
    // too long to be kept inside the string object itself
    const std::string longName = "a fighter whose name does not fit in a short string";
    const struct {
        bool arena;
        std::string script;
        std::string seen;
    } cases[] = {
        {false, withFinaliser("setName('" + longName + "')", "seen(getName())"), longName},
        {true, withFinaliser("", "setArena{start = {{1, 2}}} seen(getArenaCharacterCount())"), "2"},
    };
    for (const auto& k : cases) {
        writeFile("object.lua", k.script);
        writeFile("seen.txt", "nothing");
        // one and two are declared before the arena, so they are destroyed after it and are still
        // valid while its state is closed.
        Character one, two;  // listed in the arena, and outliving it
        one.id = 0;
        two.id = 1;
        if (k.arena) {
            // The object is destroyed at the end of this block, which closes its state and runs
            // the finaliser before the file is read.
            std::unique_ptr<Arena> a(new Arena());
            a->rank = RANK_SERVER;
            ASSERT_TRUE(a->init("object.lua"));
            a->addCharacter(&one);
            a->addCharacter(&two);
        } else {
            std::unique_ptr<Character> c(new Character());
            c->rank = RANK_SERVER;
            ASSERT_TRUE(c->init("object.lua"));
        }
        EXPECT_EQ(k.seen, readFile("seen.txt")) << k.script;
    }
}

// Calling init a second time closes the old state, and that runs its finaliser. Whatever the
// finaliser adds does not stay in the re-initialised object: one combo remains, the defend combo
// from the new init, and the arena keeps only its two default starts.
TEST_F(LuaFuncsTest, TheStateANewInitClosesLeavesNothingInTheFreshObject) {
    writeFile("fighter.lua", withFinaliser("addCombo(function() end, {'defend'})",
                                           "addCombo(function() end, {'say'})"));
    Character c;
    c.rank = RANK_SERVER;
    ASSERT_TRUE(c.init("fighter.lua"));
    ASSERT_TRUE(c.init("fighter.lua"));
    ASSERT_EQ(1u, c.comboManager.combos.size());
    EXPECT_EQ(std::vector<int32_t>{Character::CODE_DEFEND}, c.comboManager.combos.front().codes);

    writeFile("arena.lua", withFinaliser("", "setArena{start = {{1, 2}}}"));
    Arena a;
    a.rank = RANK_SERVER;
    ASSERT_TRUE(a.init("arena.lua"));
    ASSERT_TRUE(a.init("arena.lua"));
    ASSERT_EQ(2u, a.startPositions.size());  // the defaults of an arena that sets none
    // The two default starting positions, at x 200 and x 600.
    EXPECT_EQ(200, a.startPositions[0].x);
    EXPECT_EQ(600, a.startPositions[1].x);
}
