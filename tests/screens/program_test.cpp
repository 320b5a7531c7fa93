// The programs that start the local flow and the sandbox, run in a copy of the game folder
// on a display of their own, driven with real key presses; each screen they reach is
// grabbed from the window and saved as a PNG, and their log is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Screen.h"
#include "TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Picture;  // RGBA, 800 x 600, top row first

struct Program {
    TempDir dir;
    PrivateDisplay display;
    std::unique_ptr<Process> process;
    GameWindow window;

    std::string logFile;

    // The game's log is "log.txt"; a program that logs to standard output has it written to
    // "stdout.txt".
    explicit Program(const std::string& exe, bool logsToStdout = false)
        : window(display, ""), logFile(logsToStdout ? "stdout.txt" : "log.txt") {
        for (const char* name : {"data.ini", "vesmora.res", "lang.ini"})
            fs::copy_file(fs::path(gameDir()) / name, fs::path(dir.path()) / name);
        std::vector<std::string> argv = {exe};
        if (logsToStdout) argv = {"/bin/sh", "-c", "exec \"$0\" >stdout.txt 2>&1", exe};
        process.reset(new Process(argv, dir.path(),
                                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}));
        window = GameWindow(display, findGameWindow(display, process.get()));
    }

    std::string log() { return readFile(dir.path() + "/" + logFile); }
    bool logHas(const std::string& text) { return contains(log(), text); }

    // True once the frame loop runs and has drawn something over the black of a new window.
    bool drawn() {
        if (window.id().empty() || !waitUntil([&] { return logHas("INFO: main: init "); },
                                              std::chrono::milliseconds(20000 * SLOWDOWN)))
            return false;
        return waitUntil([&] {
            std::string now = window.capture();
            for (size_t i = 0; i + 3 < now.size(); i += 4)
                if (now[i] || now[i + 1] || now[i + 2]) return true;
            return false;
        }, std::chrono::milliseconds(20000 * SLOWDOWN));
    }
    // The picture once the window stands still.
    Picture still() {
        std::string bytes = window.still();
        return Picture(bytes.begin(), bytes.end());
    }
    static void save(const Picture& picture, const std::string& name) {
        const char* dir = getenv("VESMORA_ARTIFACTS");
        std::string folder = dir && *dir ? dir : "test-artifacts";
        fs::create_directories(folder);
        if (picture.size() == 800u * 600 * 4) writePng(folder + "/screens.program." + name + ".png", 800, 600, picture);
    }
    // Holds a key until the program has ended.
    ::testing::AssertionResult quitWith(const std::string& key) { return window.quitWith(key, *process); }
};

}  // namespace

// vesmora-intro: the main menu, Play, Duel, a random arena, a fighter selection left with
// Escape, and back out to the intro's fade, which ends the program.
TEST(IntroProgram, WalksTheLocalFlowAndEndsAfterTheFade) {
    Program game(VESMORA_INTRO_EXE);
    ASSERT_TRUE(game.drawn()) << game.log();
    Picture menu = game.still();
    ASSERT_EQ(800u * 600 * 4, menu.size());
    Program::save(menu, "menu");
    ASSERT_TRUE(game.window.tap("Return"));
    ASSERT_TRUE(game.window.tap("Return"));
    Program::save(game.still(), "duel_prepare");
    ASSERT_TRUE(game.window.tap("Down"));
    ASSERT_TRUE(game.window.tap("Return"));
    Program::save(game.still(), "arena_select");
    ASSERT_TRUE(game.window.tap("Down"));
    ASSERT_TRUE(game.window.tap("Return", [&] { return game.logHas("INFO: arena 2; desc: Osmiornica"); }))
        << game.log();
    ASSERT_TRUE(game.window.tap("Down"));
    ASSERT_TRUE(game.window.tap("Return"));
    Program::save(game.still(), "character_select");
    ASSERT_TRUE(game.window.tap("Escape", [&] {
        return game.logHas("INFO: StateDuelPrepare.resume: Wybor postaci przerwany");
    })) << game.log();
    ASSERT_TRUE(game.window.tap("Escape"));
    ASSERT_TRUE(game.window.tap("Escape"));
    // At the root: the main menu goes, the intro fades out and stops the program.
    ASSERT_TRUE(game.quitWith("Escape")) << game.log();
    EXPECT_EQ(0, game.process->wait());
    auto log = lines(game.log());
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "INFO: Stop"));
    EXPECT_TRUE(contains(game.log(), "INFO: main: init "));
    EXPECT_FALSE(contains(game.log(), "Wybor areny przerwany"));
    EXPECT_FALSE(contains(game.log(), "Skopane"));
}

// vesmora-sandbox: the fight runs until Escape, or Alt+F4 (F4 alone does nothing), and the
// program ends with 0 after "Stop". It logs to standard output and does not seed the random
// generator, so its bot starts with the same temper in every run.
TEST(SandboxProgram, RunsTheFightUntilTheKeysThatQuit) {
    struct Case {
        const char* keys;  // pressed in turn; only the last one quits
        std::vector<std::string> presses;
    } cases[] = {
        {"Escape", {"Escape"}},
        {"F4, then right Alt with F4", {"F4", "Alt_R+F4"}},
    };
    std::vector<std::string> tempers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Program game(VESMORA_SANDBOX_EXE, true);
        ASSERT_TRUE(game.drawn()) << game.log();
        if (tempers.empty()) {
            std::string fight = game.window.capture();
            Program::save(Picture(fight.begin(), fight.end()), "sandbox");
        }
        for (size_t i = 0; i < c.presses.size(); ++i) {
            ASSERT_TRUE(game.window.press(c.presses[i]));
            if (i + 1 < c.presses.size()) {
                EXPECT_FALSE(waitUntil([&] { return !game.process->running(); }, std::chrono::milliseconds(1000)));
            }
        }
        EXPECT_EQ(0, game.process->wait());
        std::string log = game.log();
        auto all = lines(log);
        ASSERT_FALSE(all.empty());
        EXPECT_TRUE(contains(all.back(), "INFO: Stop")) << log;
        EXPECT_TRUE(contains(log, "INFO: main: init "));
        EXPECT_FALSE(contains(log, "Seed:"));
        EXPECT_FALSE(fs::exists(game.dir.path() + "/log.txt"));
        size_t at = log.find("INFO: Bot.init: aggro: ");
        ASSERT_NE(std::string::npos, at) << log;
        tempers.push_back(log.substr(at, log.find('\n', at) - at));
    }
    EXPECT_EQ(tempers[0], tempers[1]);
}
