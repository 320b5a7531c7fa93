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
    std::string window;

    std::string logFile;

    // The game's log is "log.txt"; a program that logs to standard output has it written to
    // "stdout.txt".
    explicit Program(const std::string& exe, bool logsToStdout = false)
        : logFile(logsToStdout ? "stdout.txt" : "log.txt") {
        for (const char* name : {"data.ini", "vesmora.res", "lang.ini"})
            fs::copy_file(fs::path(gameDir()) / name, fs::path(dir.path()) / name);
        std::vector<std::string> argv = {exe};
        if (logsToStdout) argv = {"/bin/sh", "-c", "exec \"$0\" >stdout.txt 2>&1", exe};
        process.reset(new Process(argv, dir.path(),
                                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}));
        window = findGameWindow(display, process.get());
    }

    std::string log() { return readFile(dir.path() + "/" + logFile); }

    // The window's pixels as the X server shows them.
    Picture grab() {
        const std::string file = dir.path() + "/grab.rgba";
        shell("DISPLAY=" + display.name() + " timeout 10 import -window " + window + " -depth 8 rgba:" + file);
        std::string bytes = readFile(file);
        return Picture(bytes.begin(), bytes.end());
    }
    // Waits until the window shows something other than the picture given.
    Picture changedFrom(const Picture& before) {
        Picture now;
        waitUntil([&] {
            now = grab();
            return now.size() == 800u * 600 * 4 && now != before;
        }, std::chrono::milliseconds(10000));
        return now;
    }
    static void save(const Picture& picture, const std::string& name) {
        const char* dir = getenv("VESMORA_ARTIFACTS");
        std::string folder = dir && *dir ? dir : "test-artifacts";
        fs::create_directories(folder);
        if (picture.size() == 800u * 600 * 4) writePng(folder + "/screens.program." + name + ".png", 800, 600, picture);
    }

    // Holds the keys (xdotool names, e.g. "Alt_R+F4") long enough for a frame to see them.
    void hold(const std::string& keys) { EXPECT_TRUE(holdKeys(display, window, keys)) << keys; }
    // A key press, then the window's next picture.
    Picture press(const std::string& key, const Picture& before) {
        hold(key);
        return changedFrom(before);
    }
};

}  // namespace

// vesmora-intro: the main menu, Play, Duel, a random arena, a fighter selection left with
// Escape, and back out to the intro's fade, which ends the program.
TEST(IntroProgram, WalksTheLocalFlowAndEndsAfterTheFade) {
    Program game(VESMORA_INTRO_EXE);
    ASSERT_FALSE(game.window.empty()) << game.log();
    Picture blank(800u * 600 * 4, 0);
    Picture menu = game.changedFrom(blank);
    Program::save(menu, "menu");
    Picture start = game.press("Return", menu);
    Picture prepare = game.press("Return", start);
    Program::save(prepare, "duel_prepare");
    Picture onArena = game.press("Down", prepare);
    Picture arenas = game.press("Return", onArena);
    Program::save(arenas, "arena_select");
    Picture onRandom = game.press("Down", arenas);
    game.press("Return", onRandom);
    EXPECT_TRUE(waitUntil([&] { return contains(game.log(), "INFO: arena 2; desc: Osmiornica"); })) << game.log();
    Picture back = game.grab();
    Picture onFighter = game.press("Down", back);
    Picture fighters = game.press("Return", onFighter);
    Program::save(fighters, "character_select");
    Picture prepareAgain = game.press("Escape", fighters);
    EXPECT_TRUE(waitUntil([&] { return contains(game.log(), "INFO: StateDuelPrepare.resume: Wybor postaci przerwany"); }));
    Picture startList = game.press("Escape", prepareAgain);
    game.press("Escape", startList);
    game.hold("Escape");  // at the root: the main menu goes, the intro fades out and stops the program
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
        ASSERT_FALSE(game.window.empty()) << game.log();
        Picture fight = game.changedFrom(Picture(800u * 600 * 4, 0));
        if (tempers.empty()) Program::save(fight, "sandbox");
        for (size_t i = 0; i < c.presses.size(); ++i) {
            game.hold(c.presses[i]);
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
