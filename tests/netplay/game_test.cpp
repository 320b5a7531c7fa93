// The real program twice on one machine, each in its own copy of the game folder and on its
// own display, driven by real key presses (xdotool): one hosts a game with bots from the
// first screen, the other joins 127.0.0.1 through the menu. The test itself watches the
// host's game as one more player that only listens (its fighter stands still), to see the
// joiner's fighter move on the host while the joiner's keys are held.
#include <gtest/gtest.h>
#include <SDL/SDL_net.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "NetplayFixture.h"
#include "core/Serializable.h"
#include "gameplay/Character.h"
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
    GameWindow window;
    std::string name;
    bool ready = false;  // the window is there and the frame loop runs

    Game(const std::string& name, const std::function<void()>& prepare = nullptr)
        : window(display, ""), name(name) {
        for (const char* file : {"data.ini", "vesmora.res", "lang.ini"})
            fs::copy_file(fs::path(gameDir()) / file, fs::path(dir.path()) / file);
        if (prepare) prepare();
        process.reset(new Process({VESMORA_EXE}, dir.path(),
                                  {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}));
        window = GameWindow(display, findGameWindow(display, process.get()));
        // The start-up's last line comes right before the first frame; the menu ignores a key
        // that is already held when it starts.
        ready = !window.id().empty() && waitLog("INFO: main: init ");
    }
    // Hands the keys to the menu one after the other; the last one is taken when taken()
    // holds, if given.
    ::testing::AssertionResult menuKeys(const std::vector<std::string>& keys,
                                        const std::function<bool()>& taken = nullptr) const {
        for (size_t i = 0; i < keys.size(); ++i) {
            ::testing::AssertionResult r = window.tap(keys[i], i + 1 == keys.size() ? taken : nullptr);
            if (!r) return r << " (" << name << ", key " << i + 1 << " of " << keys.size() << ")";
        }
        return ::testing::AssertionSuccess();
    }
    // Holds a key until the program has ended.
    ::testing::AssertionResult quitWith(const std::string& key) const { return window.quitWith(key, *process); }
    std::string log() const { return readFile(dir.path() + "/log.txt"); }
    std::string lastLine() const {
        std::vector<std::string> all = lines(log());
        return all.empty() ? std::string() : all.back();
    }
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
        std::string out = shell("/usr/bin/import -display " + display.name() + " -window " + window.id() + " '" + file +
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
// state that the host sends of every player.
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
    bool hasX(int index) const { return seen.count(index) > 0; }
    float xOf(int index) const { return seen.at(index).x; }
    // Alive and not held still between rounds.
    bool canMove(int index) const {
        auto at = seen.find(index);
        return at != seen.end() && at->second.hp > 0 && !(at->second.flags & Character::DISABLED);
    }
    // From now on the least and the greatest x of each player's states are kept.
    void mark() { range.clear(); }
    float leastX(int index) const { return range.count(index) ? range.at(index).first : xOf(index); }
    float greatestX(int index) const { return range.count(index) ? range.at(index).second : xOf(index); }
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
            Seen& it = seen[s.index];
            it.x = getF32(s.block);
            it.flags = getU32(s.block + 36);
            it.hp = getF32(s.block + 40);
            auto r = range.emplace(s.index, std::make_pair(it.x, it.x)).first;
            r->second.first = std::min(r->second.first, it.x);
            r->second.second = std::max(r->second.second, it.x);
            ++states;
            break;
        }
        default:
            break;
        }
    }

    // The fighter's state block: x at 0, flags at 36, hp at 40.
    struct Seen {
        float x = 0;
        uint32_t flags = 0;
        float hp = 0;
    };
    SocketClient socket;
    int myPid = -1;
    std::map<int, Seen> seen;
    std::map<int, std::pair<float, float>> range;
};

}  // namespace

TEST(NetworkGame, OneHostsWithBotsByKeysAndAnotherJoinsByKeysAndPlays) {
    ASSERT_TRUE(waitPortFree(PORT)) << "port " << PORT << " is taken";

    // The host: host list, two bots, start.
    Game host("host");
    ASSERT_TRUE(host.ready) << host.log();
    ASSERT_TRUE(host.menuKeys({"Return", "Down", "Right", "Right", "Down"})) << host.log();
    const std::string hostMenu = host.window.still();  // also what it shows back from the game
    ASSERT_FALSE(hostMenu.empty());
    ASSERT_TRUE(host.menuKeys({"Return"}, [&] {
        return host.logHas("OK  : SocketServer.init: Serwer wlaczony na porcie 16700");
    })) << host.log();
    ASSERT_TRUE(host.waitLog("INFO: Server.update: Startowanie gamemode")) << host.log();

    // The joiner was last at 127.3.0.1: the join list, the address list, the second number
    // held down to 0 (a held slider steps every 0.05 s and stops at 0: held until the picture
    // stands still at another number), back, down to the join entry and join.
    Game joiner("joiner", [] {
        writeConfig({{"demo_join_a", 127}, {"demo_join_b", 3}, {"demo_join_c", 0}, {"demo_join_d", 1}}, 0);
    });
    ASSERT_TRUE(joiner.ready) << joiner.log();
    ASSERT_TRUE(joiner.menuKeys({"Down", "Return", "Return", "Down"})) << joiner.log();
    const std::string three = joiner.window.still();
    ASSERT_FALSE(three.empty());
    ASSERT_TRUE(joiner.window.holdUntil("Left", [&] {
        std::string now = joiner.window.still();
        return !now.empty() && now != three;
    }, std::chrono::milliseconds(60000 * SLOWDOWN)));
    ASSERT_TRUE(joiner.menuKeys({"Escape", "Down", "Down"})) << joiner.log();
    const std::string joinMenu = joiner.window.still();  // also what it shows back from the game
    ASSERT_FALSE(joinMenu.empty());
    ASSERT_TRUE(joiner.menuKeys({"Return"})) << joiner.log();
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

    // The joiner's fighter, once it can move, walks toward the middle of the ring (x 40 to
    // 760) while the joiner holds that key, as the host's states of it show.
    ASSERT_EQ(0, SDLNet_Init());
    {
        Watcher watcher;
        ASSERT_TRUE(watcher.connect());
        ASSERT_TRUE(waitUntil([&] {
            watcher.pump();
            return watcher.canMove(id);
        }, std::chrono::milliseconds(15000 * SLOWDOWN))) << "no state of the joiner's fighter able to move";
        const float before = watcher.xOf(id);
        const bool right = before < 400;
        watcher.mark();
        EXPECT_TRUE(joiner.window.holdUntil(right ? "Right" : "Left", [&] {
            watcher.pump();
            return right ? watcher.greatestX(id) - before > 60 : before - watcher.leastX(id) > 60;
        }, std::chrono::milliseconds(15000 * SLOWDOWN)))
            << "the joiner's fighter (player " << id << ") did not move " << (right ? "right" : "left") << " from "
            << before << ": it went between " << watcher.leastX(id) << " and " << watcher.greatestX(id);
        EXPECT_GT(watcher.states, 0);
        host.savePicture("");
        joiner.savePicture("");
    }
    SDLNet_Quit();

    // Escape held leaves the game for the menu as it was; the menu ignores it until it is
    // released. Then back to the menu's root, and out (held: the program ends at the first).
    ASSERT_TRUE(joiner.window.holdUntil("Escape", [&] { return joiner.window.capture() == joinMenu; },
                                        std::chrono::milliseconds(20000 * SLOWDOWN)));
    EXPECT_TRUE(host.waitLog(std::string("INFO: Server.parse") + idTag + ": DISCONNECT")) << host.log();
    ASSERT_TRUE(joiner.menuKeys({"Escape"})) << joiner.log();
    ASSERT_TRUE(joiner.quitWith("Escape")) << joiner.log();
    EXPECT_EQ(0, joiner.process->wait()) << joiner.log();
    ASSERT_TRUE(host.window.holdUntil("Escape", [&] { return host.window.capture() == hostMenu; },
                                      std::chrono::milliseconds(20000 * SLOWDOWN)));
    ASSERT_TRUE(host.menuKeys({"Escape"})) << host.log();
    ASSERT_TRUE(host.quitWith("Escape")) << host.log();
    EXPECT_EQ(0, host.process->wait()) << host.log();
    EXPECT_TRUE(contains(joiner.lastLine(), "INFO: Stop")) << joiner.log();
    EXPECT_TRUE(contains(host.lastLine(), "INFO: Stop")) << host.log();
    EXPECT_TRUE(waitPortFree(PORT)) << "port " << PORT << " still taken after the games ended";
}
