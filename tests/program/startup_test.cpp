// Drives the real program in a copy of the game folder and checks its exit code and log.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "Archive.h"
#include "TestSupport.h"
#include "core/Controller.h"
#include "core/Database.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::regex kFullStamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] .*)");

void copyGameFolder(const std::string& to) {
    for (const char* name : {"data.ini", "vesmora.res", "lang.ini"})
        fs::copy_file(fs::path(gameDir()) / name, fs::path(to) / name, fs::copy_options::overwrite_existing);
}

std::vector<std::string> env(const std::string& display, const std::string& video = "x11") {
    return {"DISPLAY=" + display, "SDL_VIDEODRIVER=" + video, "SDL_AUDIODRIVER=dummy"};
}

// Index of the first log line containing the text, or -1.
int lineOf(const std::vector<std::string>& log, const std::string& text) {
    for (size_t i = 0; i < log.size(); ++i)
        if (contains(log[i], text)) return static_cast<int>(i);
    return -1;
}

// The program started in a copy of the game folder on a display of its own.
// prepare, when given, runs in the folder before the program starts.
struct Game {
    TempDir dir;
    PrivateDisplay display;
    Process process;
    GameWindow window;
    bool ready;  // the window is there and the frame loop runs

    explicit Game(const std::string& audio = "dummy", const std::function<void()>& prepare = nullptr)
        : process((copyGameFolder(dir.path()), prepare ? prepare() : void(),
                   std::vector<std::string>{VESMORA_EXE}),
                  dir.path(),
                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=" + audio}),
          window(display, findGameWindow(display, &process)) {
        // The window opens before the frame loop starts: keys pressed earlier are not seen.
        ready = !window.id().empty() &&
                waitUntil([&] { return contains(readFile(dir.path() + "/log.txt"), "main: init"); },
                          std::chrono::milliseconds(15000 * SLOWDOWN));
    }
    // Holds a key that ends the program until it has ended, and gives the exit code (-1 when
    // it did not end). The first screen ignores a key held when it starts for a while.
    int quitWith(const std::string& keys) {
        ::testing::AssertionResult ended = window.quitWith(keys, process);
        EXPECT_TRUE(ended);
        return ended ? process.wait() : -1;
    }
    std::vector<std::string> log() { return lines(readFile(dir.path() + "/log.txt")); }
};

}  // namespace

TEST(Startup, WithoutTheResourceListExits185BeforeAnyShutdown) {
    TempDir dir;
    Process p({VESMORA_EXE}, dir.path(), env(":0", "dummy"));
    EXPECT_EQ(p.wait(), 185);
    auto log = lines(readFile("log.txt"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_TRUE(std::regex_match(log[0], kFullStamp)) << log[0];
    EXPECT_TRUE(contains(log[0], "INFO: Start"));
    EXPECT_TRUE(std::regex_match(log[1], std::regex(R"(\[[\d:]+\] INFO: Build \w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d)")))
        << log[1];
    EXPECT_TRUE(std::regex_match(log[2], std::regex(R"(\[[\d:]+\] DEBUG INFO: Seed: 0x[0-9A-F]{8})"))) << log[2];
    EXPECT_GE(lineOf(log, "FAIL: Resource.open: Nie udalo sie wczytac pliku listy \"data.ini\""), 3);
    EXPECT_EQ(lineOf(log, "Stop"), -1);
}

TEST(Startup, TheLogGrowsAcrossRunsAndEachRunStartsWithTheFullDate) {
    TempDir dir;
    for (int run = 0; run < 2; ++run) {
        Process p({VESMORA_EXE}, dir.path(), env(":0", "dummy"));
        ASSERT_EQ(p.wait(), 185);
    }
    auto log = lines(readFile("log.txt"));
    std::vector<size_t> starts;
    for (size_t i = 0; i < log.size(); ++i)
        if (contains(log[i], "INFO: Start")) starts.push_back(i);
    ASSERT_EQ(starts.size(), 2u);
    for (size_t i : starts) EXPECT_TRUE(std::regex_match(log[i], kFullStamp)) << log[i];
}

TEST(Startup, WithoutOpenGLExits190) {
    TempDir dir;
    copyGameFolder(dir.path());
    Process p({VESMORA_EXE}, dir.path(), env(":0", "dummy"));  // the dummy video driver has no OpenGL
    EXPECT_EQ(p.wait(), 190);
    auto log = lines(readFile("log.txt"));
    EXPECT_GE(lineOf(log, "INFO: Start"), 0);
    EXPECT_EQ(lineOf(log, "main: init"), -1);
    EXPECT_EQ(lineOf(log, "Stop"), -1);
}

TEST(Startup, OpensTheWindowAndEscapeOnTheFirstScreenEndsWithZero) {
    Game game;
    ASSERT_TRUE(game.ready) << readFile("log.txt");
    std::string geometry = shell("DISPLAY=" + game.display.name() + " xdotool getwindowgeometry " + game.window.id());
    EXPECT_TRUE(contains(geometry, "800x600")) << geometry;
    EXPECT_EQ(game.quitWith("Escape"), 0);
    auto log = game.log();
    int init = lineOf(log, "INFO: main: init ");
    int stop = lineOf(log, "INFO: Stop");
    EXPECT_GT(init, 0);
    EXPECT_GT(stop, init);
    EXPECT_EQ(stop, static_cast<int>(log.size()) - 1);
    EXPECT_TRUE(std::regex_search(log[init], std::regex(R"(main: init \d+ms$)"))) << log[init];
}

TEST(Startup, AltF4QuitsAndF4AloneDoesNothing) {
    Game game;
    ASSERT_TRUE(game.ready);
    ASSERT_TRUE(game.window.press("F4"));
    ASSERT_TRUE(game.window.press("alt"));
    // Keys reach the game in order: two menu steps shown after them mean frames after the
    // one that read them.
    ASSERT_TRUE(game.window.tap("Down"));
    ASSERT_TRUE(game.window.tap("Up"));
    EXPECT_TRUE(game.process.running());
    EXPECT_EQ(game.quitWith("alt+F4"), 0);
    EXPECT_GE(lineOf(game.log(), "INFO: Stop"), 0);
}

// Ctrl+C (SIGINT) and a plain kill (SIGTERM) end the game as closing the window does.
TEST(Startup, AQuitSignalEndsTheLoopAndRunsTheShutdown) {
    for (int sig : {SIGINT, SIGTERM}) {
        Game game;
        ASSERT_TRUE(game.ready);
        ASSERT_EQ(kill(game.process.pid(), sig), 0);
        EXPECT_EQ(game.process.wait(), 0) << sig;
        auto log = game.log();
        int cleared = lineOf(log, "OK  : Resource.clear: Wyczyszczono");
        EXPECT_GT(cleared, lineOf(log, "OK  : Sound.clear: Wyczyszczono")) << sig;
        EXPECT_EQ(lineOf(log, "INFO: Stop"), static_cast<int>(log.size()) - 1) << sig;
        EXPECT_EQ(lineOf(log, "INFO: Stop"), cleared + 1) << sig;
    }
}

TEST(Startup, WithoutSoundTheGameRunsSilently) {
    Game game("nosuchdevice");
    ASSERT_TRUE(game.ready) << readFile("log.txt");
    EXPECT_EQ(game.quitWith("Escape"), 0);
    auto log = game.log();
    int device = lineOf(log, "FAIL: Sound.init: Nie udalo sie uruchomic dzwieku");
    EXPECT_GT(device, 0);
    EXPECT_EQ(lineOf(log, "FAIL: init: Nie udalo sie wystartowac dzwieku"), device + 1);
    int cleared = lineOf(log, "OK  : Sound.clear: Wyczyszczono");
    EXPECT_GT(cleared, lineOf(log, "INFO: main: init "));
    EXPECT_GT(lineOf(log, "INFO: Stop"), cleared);
}

TEST(Startup, WithSoundNoSoundLineButTheClearOne) {
    Game game;
    ASSERT_TRUE(game.ready) << readFile("log.txt");
    EXPECT_EQ(game.quitWith("Escape"), 0);
    auto log = game.log();
    EXPECT_EQ(lineOf(log, "dzwieku"), -1);
    EXPECT_GT(lineOf(log, "OK  : Sound.clear: Wyczyszczono"), lineOf(log, "INFO: main: init "));
}

// An archive that cannot be opened ends the start with 185 right after the resource
// manager's line, which follows the archive reader's own line when it printed one.
TEST(Startup, ABadOrMissingArchiveExits185WithTheReasons) {
    struct Case {
        const char* what;
        std::string list;
        std::string bytes;  // of "bad.res"
        std::vector<std::string> lines;
    } cases[] = {
        {"missing archive", "[list]\n0=missing.res\n", "",
         {"FAIL: Resfile.open: Nie udalo sie otworzyc \"missing.res\" (1)"}},
        {"not an archive", "[list]\n0=bad.res\n", "PNG and other things",
         {"FAIL: Resfile.open: Nieobslugiwana wersja resfile \"bad.res\"",
          "FAIL: Resfile.open: Nie udalo sie otworzyc \"bad.res\" (1)"}},
        {"header only", "[list]\n0=bad.res\n", "CRES",
         {"FAIL: Resfile.open: Brak naglowka \"bad.res\"",
          "FAIL: Resfile.open: Nie udalo sie otworzyc \"bad.res\" (1)"}},
        {"second archive broken", "[list]\n0=vesmora.res\n1=bad.res\n",
         archive::header(13, 1) + archive::record(0, 0, 0, 0, "ab").substr(0, 9) + archive::le32(40) + "abc",
         {"FAIL: Resfile.open: Uszkodzony katalog \"bad.res\" (0)",
          "FAIL: Resfile.open: Nie udalo sie otworzyc \"bad.res\" (2)"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copyGameFolder(dir.path());
        writeFile("data.ini", c.list);
        if (!c.bytes.empty()) writeFile("bad.res", c.bytes);
        Process p({VESMORA_EXE}, dir.path(), env(":0", "dummy"));
        EXPECT_EQ(p.wait(), 185) << c.what;
        auto log = lines(readFile("log.txt"));
        ASSERT_GE(log.size(), 3 + c.lines.size()) << c.what;
        EXPECT_TRUE(contains(log[0], "INFO: Start")) << c.what;
        // The reasons are the last lines: nothing is shut down or logged after them.
        size_t first = log.size() - c.lines.size();
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(contains(log[first + i], c.lines[i])) << c.what << ": " << log[first + i];
        if (c.lines.size() == 2) {
            EXPECT_EQ(log[first], c.lines[0]) << c.what << ": the reader's line has no stamp";
        }
        EXPECT_TRUE(std::regex_match(log.back(), std::regex(R"(\[[\d: -]+\] FAIL: .*)"))) << c.what;
        EXPECT_EQ(lineOf(log, "main: init"), -1) << c.what;
        EXPECT_EQ(lineOf(log, "Stop"), -1) << c.what;
    }
}

// The first start in a folder without "config.nvo": the load failure is reported, the two
// default keyboards are set up, and the run ends without writing the file.
TEST(Startup, AFirstStartWithoutConfigUsesTheDefaultsAndWritesNothing) {
    Game game;
    ASSERT_TRUE(game.ready) << readFile("log.txt");
    EXPECT_EQ(game.quitWith("Escape"), 0);
    auto log = game.log();
    int missing = lineOf(log, "FAIL: Database.load: Nie udalo sie otworzyc pliku \"config.nvo\"");
    int first = lineOf(log, "ControllerManager.init: Prefix: \"ctrl.0.keyboard\"");
    int second = lineOf(log, "ControllerManager.init: Prefix: \"ctrl.1.keyboard\"");
    EXPECT_GE(missing, 0);
    EXPECT_GT(first, missing);
    EXPECT_EQ(second, first + 1);
    EXPECT_LT(second, lineOf(log, "INFO: main: init "));
    EXPECT_EQ(lineOf(log, "INFO: Stop"), static_cast<int>(log.size()) - 1);
    EXPECT_FALSE(fs::exists(game.dir.path() + "/config.nvo"));
}

// A run with the player's own "config.nvo" reads it and leaves it as it was: same bytes,
// same modification time.
TEST(Startup, ARunReadsTheConfigAndWritesNoConfig) {
    std::string before;
    fs::file_time_type written;
    Game game("dummy", [&] {
        Database* db = Database::get("config.nvo");
        db->setVal("ctrl.count", 1);
        db->setStr("ctrl.0", "keyboard");
        const int keys[BUTTON_COUNT] = {SDLK_i, SDLK_k, SDLK_j, SDLK_l, SDLK_o, SDLK_p};
        for (int b = 0; b < BUTTON_COUNT; ++b)
            db->setVal(std::string("ctrl.0.keyboard") + BUTTON_KEY_SUFFIX[b], keys[b]);
        bool saved = db->save("config.nvo");
        Database::clearAll();
        ASSERT_TRUE(saved);
        before = readFile("config.nvo");
        written = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time("config.nvo", written);
    });
    ASSERT_TRUE(game.ready) << readFile("log.txt");
    EXPECT_EQ(game.quitWith("Escape"), 0);
    auto log = game.log();
    EXPECT_EQ(lineOf(log, "Database.load: Nie udalo"), -1);
    EXPECT_GE(lineOf(log, "INFO: Database.load: Wczytano str: 1; val: 7"), 0);
    EXPECT_GE(lineOf(log, "ControllerManager.init: Prefix: \"ctrl.0.keyboard\""), 0);
    EXPECT_EQ(lineOf(log, "ctrl.1."), -1);
    EXPECT_GE(lineOf(log, "INFO: Stop"), 0);
    const std::string config = game.dir.path() + "/config.nvo";
    EXPECT_EQ(readFile(config), before);
    EXPECT_EQ(fs::last_write_time(config), written);
    EXPECT_FALSE(fs::exists(config + ".tmp"));
}
