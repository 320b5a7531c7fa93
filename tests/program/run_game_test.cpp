// The start script as a player uses it from a terminal, with a display and without one.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The pid in an X server's lock file, or 0 when the display has none.
int xServerOf(const std::string& display) {
    std::ifstream lock("/tmp/.X" + display.substr(1) + "-lock");
    int pid = 0;
    lock >> pid;
    return pid;
}

}  // namespace

// Ctrl+C in a terminal sends SIGINT to the whole foreground process group: the script and
// the game. The game must take it as a quit and shut down in order, and the script's Xvfb
// must outlive the game and go away after it.
TEST(RunGame, CtrlCWithoutADisplayEndsTheGameThroughItsQuit) {
    TempDir dir;
    for (const char* name : {"data.ini", "vesmora.res", "lang.ini"})
        fs::copy_file(fs::path(gameDir()) / name, fs::path(dir.path()) / name);
    const std::string play = sourceDir() + "/tools/play.sh";
    // A session of its own, as a terminal gives a command line: the process id is the group's.
    Process script({"/usr/bin/setsid", "/bin/bash", "-c", "exec \"$0\" \"$1\" \"$2\" >run.txt 2>&1", play,
                    dir.path(), VESMORA_EXE},
                   dir.path(), {"DISPLAY=", "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"});
    std::string display;
    bool started = waitUntil([&] {
        std::smatch m;
        std::string run = readFile("run.txt");
        if (std::regex_search(run, m, std::regex(R"(under Xvfb on (:\d+))"))) display = m[1];
        return !display.empty() && contains(readFile("log.txt"), "INFO: main: init ");
    }, std::chrono::milliseconds(20000 * SLOWDOWN));
    if (started) {
        ASSERT_EQ(kill(-script.pid(), SIGINT), 0);
        EXPECT_EQ(script.wait(), 0) << readFile("run.txt");
    }
    if (script.running()) kill(-script.pid(), SIGKILL);
    bool xGone = !display.empty() && waitUntil([&] { return xServerOf(display) == 0; });
    if (!display.empty() && !xGone && xServerOf(display) > 0) kill(xServerOf(display), SIGTERM);
    ASSERT_TRUE(started) << readFile("run.txt") << readFile("log.txt");

    auto log = lines(readFile("log.txt"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "INFO: Stop")) << readFile("log.txt");
    EXPECT_TRUE(contains(readFile("run.txt"), "the game ended with exit code 0")) << readFile("run.txt");
    EXPECT_TRUE(xGone) << "the script's Xvfb on " << display << " was left running";
}

// The script's closing line names where the program's log went, and the log is there to the
// end: "log.txt" in the game folder for the game and the local flow, the terminal above it
// for the sandbox.
TEST(RunGame, TheClosingLineNamesWhereTheLogWent) {
    struct Case {
        const char* exe;
        bool toTerminal;  // the program logs to its standard output
    } cases[] = {
        {VESMORA_EXE, false},
        {VESMORA_INTRO_EXE, false},
        {VESMORA_SANDBOX_EXE, true},
    };
    PrivateDisplay display;
    const std::string play = sourceDir() + "/tools/play.sh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        TempDir dir;
        for (const char* name : {"data.ini", "vesmora.res", "lang.ini"})
            fs::copy_file(fs::path(gameDir()) / name, fs::path(dir.path()) / name);
        const std::string terminal = dir.path() + "/run.txt", file = dir.path() + "/log.txt";
        const std::string& log = c.toTerminal ? terminal : file;
        Process script({"/usr/bin/setsid", "/bin/bash", "-c", "exec \"$0\" \"$1\" \"$2\" >\"$3\" 2>&1", play,
                        dir.path(), c.exe, terminal},
                       "/", {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"});
        bool started = waitUntil([&] { return contains(readFile(log), "INFO: main: init "); },
                                 std::chrono::milliseconds(20000 * SLOWDOWN));
        if (started) {
            ASSERT_EQ(kill(-script.pid(), SIGINT), 0);
            EXPECT_EQ(script.wait(), 0) << readFile(terminal);
        }
        if (script.running()) kill(-script.pid(), SIGKILL);
        ASSERT_TRUE(started) << readFile(terminal) << readFile(file);

        auto run = lines(readFile(terminal));
        ASSERT_FALSE(run.empty());
        const std::string closing = run.back();
        EXPECT_TRUE(contains(closing, "the game ended with exit code 0")) << closing;
        if (c.toTerminal) {
            EXPECT_TRUE(contains(closing, "its log is above in the terminal")) << closing;
            EXPECT_FALSE(contains(closing, "log.txt")) << closing;
            ASSERT_GE(run.size(), 2u);
            EXPECT_TRUE(contains(run[run.size() - 2], "INFO: Stop")) << readFile(terminal);
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_TRUE(contains(closing, "(see " + dir.path() + "/log.txt)")) << closing;
            auto written = lines(readFile(file));
            ASSERT_FALSE(written.empty());
            EXPECT_TRUE(contains(written.back(), "INFO: Stop")) << readFile(file);
        }
    }
}
