// The real program twice on one machine, each in its own copy of the game folder and on its
// own display, driven by real key presses (xdotool): one hosts a game with bots from the
// first screen, the other joins 127.0.0.1 through the menu. The test itself watches the
// host's game as one more player that only listens (its fighter stands still), to see the
// joiner's fighter move on the host while the joiner's keys are held.
#include <gtest/gtest.h>
#include <SDL/SDL_net.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "NetplayFixture.h"
#include "network/Protocol.h"
#include "network/Socket.h"

using namespace testsupport;
using namespace netplaytest;
namespace fs = std::filesystem;

namespace {

// The program started in a copy of the game folder on a display of its own.
struct Game {
    TempDir dir;
    PrivateDisplay display;
    std::unique_ptr<Process> process;
    std::string window;
    std::string name;

    Game(const std::string& name, const std::function<void()>& prepare = nullptr) : name(name) {
        for (const char* file : {"data.ini", "vesmora.res", "lang.ini"})
            fs::copy_file(fs::path(gameDir()) / file, fs::path(dir.path()) / file);
        if (prepare) prepare();
        process.reset(new Process({VESMORA_EXE}, dir.path(),
                                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}));
        window = findGameWindow(display, process.get());
        // The start-up's last line comes right before the first frame; the menu ignores a key
        // that is already held when it starts.
        waitLog("INFO: main: init ");
    }
    std::string xdotool() const { return "DISPLAY=" + display.name() + " xdotool "; }
    bool focus() const {
        // Focusing can fail with a passing X error on a loaded machine: try again.
        int code = 1;
        for (int attempt = 0; attempt < 3 && code != 0; ++attempt)
            shell(xdotool() + "windowfocus --sync " + window + " 2>&1", &code);
        return code == 0;
    }
    // The window's pixels as the X server has them.
    std::string capture() const {
        return shell("/usr/bin/import -display " + display.name() + " -window " + window + " rgb:- 2>/dev/null");
    }
    // Presses each key in turn until the menu shows that it took it: a menu's picture changes
    // with every key it acts on and stands still otherwise. A tap falls between two frames
    // when they are slow (the sanitizer build on a loaded machine); a held key would repeat.
    void menuKeys(const std::vector<std::string>& keys) {
        // A screen that just came up (the menu back from a game) may not be drawn yet.
        std::string last = capture();
        ASSERT_TRUE(waitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string now = capture();
            bool still = now == last;
            last = now;
            return still;
        }, std::chrono::milliseconds(10000 * SLOWDOWN))) << name << ": the window never stands still";
        for (const std::string& key : keys) {
            const std::string before = capture();
            ASSERT_FALSE(before.empty()) << name;
            bool taken = false;
            for (int attempt = 0; attempt < 4 && !taken; ++attempt) {
                ASSERT_TRUE(focus()) << name;
                int code = 1;
                std::string out = shell(xdotool() + "keydown " + key + " sleep 0.2 keyup " + key + " 2>&1", &code);
                ASSERT_EQ(0, code) << name << ": " << out;
                taken = waitUntil([&] { return capture() != before; }, std::chrono::milliseconds(3000 * SLOWDOWN));
            }
            ASSERT_TRUE(taken) << name << ": the menu did not take " << key;
        }
    }
    void hold(const std::string& key, double seconds) {
        ASSERT_TRUE(focus()) << name;
        int code = 1;
        std::string out = shell(xdotool() + "keydown " + key + " sleep " + std::to_string(seconds) + " keyup " + key +
                                " 2>&1", &code);
        ASSERT_EQ(0, code) << name << ": " << out;
    }
    std::string log() const { return readFile(dir.path() + "/log.txt"); }
    bool logHas(const std::string& text) const { return contains(log(), text); }
    bool waitLog(const std::string& text, int seconds = 20) const {
        return waitUntil([&] { return logHas(text); }, std::chrono::milliseconds(seconds * 1000 * SLOWDOWN));
    }
    // A PNG of the window for a person to look at, under the test artifacts.
    void savePicture(const std::string& suffix) const {
        const char* root = std::getenv("VESMORA_ARTIFACTS");
        std::string folder = root ? root : "test-artifacts";
        fs::create_directories(folder);
        std::string file = folder + "/NetworkGame." + name + suffix + ".png";
        int code = 1;
        std::string out = shell("/usr/bin/import -display " + display.name() + " -window " + window + " '" + file +
                                "' 2>&1", &code);
        EXPECT_EQ(0, code) << out;
        EXPECT_TRUE(fs::exists(file)) << file;
    }
};

// The lines of the log in order: each one's index after the one before, or -1.
std::vector<int> inOrder(const std::string& log, const std::vector<std::string>& wanted) {
    std::vector<std::string> ls = lines(log);
    std::vector<int> at;
    size_t from = 0;
    for (const std::string& w : wanted) {
        int found = -1;
        for (size_t i = from; i < ls.size(); ++i)
            if (contains(ls[i], w)) {
                found = static_cast<int>(i);
                from = i + 1;
                break;
            }
        at.push_back(found);
    }
    return at;
}

#define EXPECT_IN_ORDER(log, ...)                                                      \
    do {                                                                              \
        std::vector<std::string> wanted = __VA_ARGS__;                                \
        std::vector<int> at = inOrder(log, wanted);                                   \
        for (size_t i = 0; i < wanted.size(); ++i)                                    \
            EXPECT_GE(at[i], 0) << "missing or out of order: \"" << wanted[i] << "\"\n" << log; \
    } while (0)

// One more player of the host's game, spoken to with the game's messages over its own
// socket: it asks for the default fighter, never presses a button, and keeps the latest
// position that the host sends of every player.
class Watcher {
public:
    bool connect() {
        if (!socket.init("127.0.0.1", PORT)) return false;
        if (!waitUntil([&] { return socket.poll() != SocketClient::CONNECTING; },
                       std::chrono::milliseconds(6000 * SLOWDOWN)))
            return false;
        if (!socket.isConnected()) return false;
        socket.send(Protocol::handshake());
        return true;
    }
    void pump() {
        socket.update();
        while (Packet* p = socket.take()) {
            handle(*p);
            delete p;
        }
    }
    // Pumps for a while of real time.
    void pumpFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool hasX(int index) const { return x.count(index) > 0; }
    float xOf(int index) const { return x.at(index); }
    int states = 0;
    int myId = -1;

private:
    void handle(const Packet& p) {
        switch (p.type) {
        case HANDSHAKE:
            socket.send(Protocol::connect(-1, myPid));
            break;
        case CONNECT: {
            Protocol::Connect c;
            if (!Protocol::readConnect(p, c)) break;
            if (c.index < 0)
                myPid = c.pid;
            else if (c.pid == myPid)
                myId = c.index;
            break;
        }
        case SERVER_INFO:
            socket.send(Protocol::characterInfo(-1, "character/default/init.lua"));
            break;
        case CHARACTER_STATE: {
            Protocol::CharacterState s;
            if (!Protocol::readCharacterState(p, s)) break;
            float px;
            std::memcpy(&px, s.block, sizeof px);  // the block starts with position x
            x[s.index] = px;
            ++states;
            break;
        }
        default:
            break;
        }
    }

    SocketClient socket;
    int myPid = -1;
    std::map<int, float> x;
};

}  // namespace

TEST(NetworkGame, OneHostsWithBotsByKeysAndAnotherJoinsByKeysAndPlays) {
    ASSERT_TRUE(waitPortFree(PORT)) << "port " << PORT << " is taken";

    // The host: host list, two bots, start.
    Game host("host");
    ASSERT_FALSE(host.window.empty()) << host.log();
    host.menuKeys({"Return", "Down", "Right", "Right", "Down", "Return"});
    ASSERT_TRUE(host.waitLog("OK  : SocketServer.init: Serwer wlaczony na porcie 16700")) << host.log();
    ASSERT_TRUE(host.waitLog("INFO: Server.update: Startowanie gamemode")) << host.log();

    // The joiner was last at 127.3.0.1: the join list, the address list, the second number
    // held down to 0 (a held slider steps every 0.05 s and stops at 0), back, down to the join
    // entry and join.
    Game joiner("joiner", [] {
        writeConfig({{"demo_join_a", 127}, {"demo_join_b", 3}, {"demo_join_c", 0}, {"demo_join_d", 1}}, 0);
    });
    ASSERT_FALSE(joiner.window.empty()) << joiner.log();
    joiner.menuKeys({"Down", "Return", "Return", "Down"});
    joiner.hold("Left", 2.0);
    joiner.menuKeys({"Escape", "Down", "Down", "Return"});
    ASSERT_TRUE(joiner.waitLog("INFO: Client.parse: GAME_START")) << joiner.log();
    {
        Database saved;
        ASSERT_TRUE(saved.load(joiner.dir.path() + "/config.nvo"));
        EXPECT_EQ(127, saved.getVal("demo_join_a"));
        EXPECT_EQ(0, saved.getVal("demo_join_b"));
        EXPECT_EQ(0, saved.getVal("demo_join_c"));
        EXPECT_EQ(1, saved.getVal("demo_join_d"));
    }

    // The joiner's side of the connection sequence, and its player index.
    std::smatch m;
    std::string joinLog = joiner.log();
    ASSERT_TRUE(std::regex_search(joinLog, m, std::regex(R"(Client\.parse: CONNECT; my id: (\d+))"))) << joinLog;
    const int id = std::stoi(m[1]);
    char idTag[16];
    snprintf(idTag, sizeof idTag, "[%02d]", id);
    EXPECT_IN_ORDER(joinLog, {"OK  : SocketClient.init: Polaczono z 127.0.0.1 na porcie 16700",
                              "INFO: Client.parse: HANDSHAKE", "INFO: Client.parse: CONNECT; new pid: ",
                              "INFO: Client.parse: CONNECT; my id: " + std::to_string(id),
                              "INFO: Client.parse: SERVER_INFO; max_clients: 64; gamemode: 0",
                              "INFO: Client.parse: ARENA_INFO; path: \"arena/osmiornica/init.lua\"",
                              "INFO: Client.parse: GAME_START"});
    EXPECT_TRUE(joiner.waitLog("INFO: Client.parse: CHARACTER_INFO; id: " + std::to_string(id) +
                               "; path: \"character/default/init.lua\""))
        << joiner.log();
    // The host's side: its own three players first (the local one and two bots), then the joiner.
    EXPECT_TRUE(host.waitLog(std::string("Server.parse") + idTag + ": CHARACTER_INFO: Wczytano postac"));
    std::string hostLog = host.log();
    EXPECT_GE(id, 3);
    EXPECT_IN_ORDER(hostLog, {"OK  : SocketServer.init: Serwer wlaczony na porcie 16700",
                              "INFO: Server.update: Startowanie gamemode",
                              "SocketServer.updateJoin: Polaczono z 127.0.0.1; Klient " + std::to_string(id),
                              std::string("INFO: Server.parse") + idTag + ": HANDSHAKE",
                              std::string("INFO: Server.parse") + idTag + ": CONNECT",
                              std::string("INFO: Server.parse") + idTag +
                                  ": CHARACTER_INFO: path: \"character/default/init.lua\"",
                              std::string("OK  : Server.parse") + idTag +
                                  ": CHARACTER_INFO: Wczytano postac \"character/default/init.lua\""});
    for (int i = 0; i < 3; ++i) {
        char tag[16];
        snprintf(tag, sizeof tag, "[%02d]", i);
        EXPECT_TRUE(contains(hostLog, std::string("Server.parse") + tag + ": CHARACTER_INFO: Wczytano postac"))
            << "player " << i;
    }

    // The joiner's fighter moves on the host while its keys are held (right, or left when
    // it stands at the right edge; it may also be down between rounds: then try again).
    ASSERT_EQ(0, SDLNet_Init());
    {
        Watcher watcher;
        ASSERT_TRUE(watcher.connect());
        ASSERT_TRUE(waitUntil([&] {
            watcher.pump();
            return watcher.hasX(id);
        }, std::chrono::milliseconds(15000 * SLOWDOWN))) << "no state of the joiner's fighter";
        bool moved = false;
        std::string tries;
        for (int attempt = 0; attempt < 6 && !moved; ++attempt) {
            const bool right = attempt % 2 == 0;
            watcher.pumpFor(0.6);
            const float before = watcher.xOf(id);
            joiner.hold(right ? "Right" : "Left", 1.0);
            watcher.pumpFor(0.6);
            const float after = watcher.xOf(id);
            tries += (right ? " right: " : " left: ") + std::to_string(before) + " -> " + std::to_string(after);
            moved = right ? after - before > 60 : before - after > 60;
        }
        EXPECT_TRUE(moved) << "the joiner's fighter (player " << id << ") did not move:" << tries;
        EXPECT_GT(watcher.states, 0);
        host.savePicture("");
        joiner.savePicture("");
    }
    SDLNet_Quit();

    // Escape held leaves the game for the menu at once; the menu ignores it until it is
    // released. Then back to the menu's root, and out (held: the program ends at the first).
    joiner.hold("Escape", 1.0);
    EXPECT_TRUE(host.waitLog(std::string("INFO: Server.parse") + idTag + ": DISCONNECT")) << host.log();
    joiner.menuKeys({"Escape"});
    joiner.hold("Escape", 1.0);
    EXPECT_EQ(0, joiner.process->wait(std::chrono::milliseconds(15000 * SLOWDOWN))) << joiner.log();
    host.hold("Escape", 1.0);
    host.menuKeys({"Escape"});
    host.hold("Escape", 1.0);
    EXPECT_EQ(0, host.process->wait(std::chrono::milliseconds(15000 * SLOWDOWN))) << host.log();
    EXPECT_TRUE(contains(lines(joiner.log()).back(), "INFO: Stop")) << joiner.log();
    EXPECT_TRUE(contains(lines(host.log()).back(), "INFO: Stop")) << host.log();
    EXPECT_TRUE(waitPortFree(PORT)) << "port " << PORT << " still taken after the games ended";
}
