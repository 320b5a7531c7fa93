// The network menu on the real engine: its tree and labels, its text over the background,
// the sliders' ranges, and what hosting and joining hand to the states they push. The
// menu is stepped through its own operations (the keys' effects); the host state listens
// on the game's port, the join state is never updated, so it never connects anywhere.
#include <SDL/SDL_image.h>

#include <climits>
#include <map>

#include "NetplayFixture.h"
#include "network/Client.h"
#include "network/DemoClient.h"
#include "network/DemoMenu.h"
#include "network/DemoServer.h"

using namespace testsupport;
using namespace netplaytest;

namespace {

struct DemoMenuTest : NetplayTest {
    DemoMenu* menu = nullptr;

    void start() {
        startEngine();
        menu = new DemoMenu;
        Engine::pushState(menu);
    }
    void stop() {
        while (Engine::topState()) Engine::popState();
        Engine::clear();
        Database::clearAll();
        menu = nullptr;
    }
    static std::string label(const char* key) { return langText("demo_menu", key); }
    MenuItem* item(int id) { return menu->menu.findItem(id); }
    // Selects the item and shows its list, as moving there by keys would.
    void show(int id) {
        ASSERT_TRUE(select(menu->menu, id)) << id;
        menu->buildMenuText();
    }
    // The chosen action closes the menu; the next frame acts on it.
    void choose(int id) {
        show(id);
        menu->menu.activate();
        ASSERT_TRUE(menu->menu.closed);
        Engine::update(0.02f);
    }
};

// The bounding box of the text's white pixels inside the background's dark panel.
struct Box {
    int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
};
Box whiteIn(const Screenshot& s, int x0, int y0, int x1, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgba c = s.at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    return b;
}

}  // namespace

TEST_F(DemoMenuTest, TheTreeHoldsEveryItemInItsListWithItsLabelRangeAndRepeat) {
    start();
    const float slow = 0.125f, fast = 0.05f;
    struct Row {
        int list;  // id of the SUBMENU item that opens it; 0 for the root
        int id;
        int type;
        const char* key;
        float min, max, value, delay;
    } rows[] = {
        {0, 1, MenuItem::SUBMENU, "host", 0, 0, 0, slow},
        {0, 2, MenuItem::SUBMENU, "join", 0, 0, 0, slow},
        {0, 4, MenuItem::BACK, "exit", 0, 0, 0, slow},
        {1, 5, MenuItem::SLIDER, "host_players", 1, 2, 1, slow},
        {1, 6, MenuItem::SLIDER, "host_bots", 0, 8, 0, slow},
        {1, 7, MenuItem::ACTION, "host_start", 0, 0, 0, slow},
        {1, 8, MenuItem::BACK, "host_exit", 0, 0, 0, slow},
        {2, 9, MenuItem::SUBMENU, "join_ip", 0, 0, 0, slow},
        {2, 15, MenuItem::SLIDER, "join_players", 1, 2, 1, slow},
        {2, 16, MenuItem::ACTION, "join_start", 0, 0, 0, slow},
        {2, 17, MenuItem::BACK, "join_exit", 0, 0, 0, slow},
        {9, 10, MenuItem::SLIDER, "join_ip_a", 0, 255, 0, fast},
        {9, 11, MenuItem::SLIDER, "join_ip_b", 0, 255, 0, fast},
        {9, 12, MenuItem::SLIDER, "join_ip_c", 0, 255, 0, fast},
        {9, 13, MenuItem::SLIDER, "join_ip_d", 0, 255, 0, fast},
        {9, 14, MenuItem::BACK, "join_exit", 0, 0, 0, slow},
    };
    std::map<int, std::vector<int>> order;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        order[r.list].push_back(r.id);
        MenuItem* it = item(r.id);
        ASSERT_NE(nullptr, it);
        EXPECT_EQ(r.type, it->type);
        EXPECT_FALSE(label(r.key).empty()) << r.key << " has no text in lang.ini";
        EXPECT_EQ(label(r.key), it->label);
        EXPECT_EQ(r.type == MenuItem::SUBMENU, it->submenu != nullptr);
        EXPECT_FLOAT_EQ(r.min, it->min);
        EXPECT_FLOAT_EQ(r.max, it->max);
        EXPECT_FLOAT_EQ(r.type == MenuItem::SLIDER ? 1 : 0, it->step);
        EXPECT_FLOAT_EQ(r.value, it->value);
        EXPECT_FLOAT_EQ(r.delay, it->repeatDelay);
    }
    for (const auto& list : order) {
        MenuList* l = list.first == 0 ? &menu->menu.root : item(list.first)->submenu;
        std::vector<int> ids;
        for (MenuItem* it : l->items) ids.push_back(it->id);
        EXPECT_EQ(list.second, ids) << "list of " << list.first;
    }
    EXPECT_EQ(nullptr, item(3));
    EXPECT_EQ(STATE_DEMO_MENU, menu->getType());
}

TEST_F(DemoMenuTest, TheFirstTextIsTheRootListCentredOverTheBackground) {
    start();
    EXPECT_EQ("[" + label("host") + "]\n" + label("join") + "\n" + label("exit"), menu->text.text);
    EXPECT_EQ(UI::Text::CENTRE | UI::Text::MIDDLE, menu->text.flags & 0x7f);
    EXPECT_EQ(800, menu->text.width);
    EXPECT_EQ(600, menu->text.height);
    EXPECT_FLOAT_EQ(10.0f, menu->menu.repeatTimer);
    ASSERT_TRUE(menu->background.hasSprite());
    frame();
    Screenshot s = shot();

    // The background at the window's corner, one pixel for one, where no text stands.
    SDL_Surface* raw = IMG_Load((sourceDir() + "/data/bg.jpg").c_str());
    ASSERT_NE(nullptr, raw);
    SDL_Surface* bg = SDL_CreateRGBSurface(SDL_SWSURFACE, raw->w, raw->h, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    SDL_BlitSurface(raw, nullptr, bg, nullptr);
    ASSERT_EQ(800, bg->w);
    ASSERT_EQ(600, bg->h);
    for (auto p : {std::make_pair(5, 5), std::make_pair(400, 80), std::make_pair(120, 480), std::make_pair(790, 590)}) {
        const uint8_t* px = static_cast<uint8_t*>(bg->pixels) + p.second * bg->pitch + p.first * 4;
        EXPECT_TRUE(near(s.at(p.first, p.second), Rgba{px[0], px[1], px[2], 255}, 2))
            << p.first << "," << p.second << ": " << describe(s.at(p.first, p.second));
    }
    SDL_FreeSurface(bg);
    SDL_FreeSurface(raw);

    // Three white lines centred both ways.
    Box b = whiteIn(s, 260, 225, 540, 375);
    ASSERT_GE(b.x1, 0) << "no text in the middle of the window";
    EXPECT_NEAR(400, (b.x0 + b.x1) / 2.0, 3);
    EXPECT_NEAR(300, (b.y0 + b.y1) / 2.0, 4);
    EXPECT_GT(b.y1 - b.y0, 2 * menu->text.lineHeight);
}

TEST_F(DemoMenuTest, WithoutLangIniTheLabelsAreEmptyAndTheMenuStillWorks) {
    std::filesystem::remove("lang.ini");
    start();
    EXPECT_EQ("[]\n\n", menu->text.text);
    show(DemoMenu::ITEM_HOST_PLAYERS);
    EXPECT_EQ("[: 1]\n: 0\n\n", menu->text.text);
    shot();
}

// Each case: the settings stored, the item, the steps (+1 right, -1 left) and the value
// after each step; the text shows the value as the stream prints a float.
TEST_F(DemoMenuTest, SlidersMoveByOneWithinTheirRangesAndShowTheirValue) {
    struct Case {
        int id;
        int stored;  // for the address numbers
        std::vector<int> steps;
        std::vector<float> values;
    } cases[] = {
        {DemoMenu::ITEM_HOST_PLAYERS, 0, {+1, +1, -1, -1}, {2, 2, 1, 1}},
        {DemoMenu::ITEM_JOIN_PLAYERS, 0, {-1, +1, +1}, {1, 2, 2}},
        {DemoMenu::ITEM_HOST_BOTS, 0, {-1, +1, +1, +1, +1, +1, +1, +1, +1, +1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8}},
        {DemoMenu::ITEM_JOIN_IP_A, 300, {+1}, {255}},
        {DemoMenu::ITEM_JOIN_IP_A, 300, {-1, -1}, {299, 298}},
        {DemoMenu::ITEM_JOIN_IP_A + 1, 254, {+1, +1, -1}, {255, 255, 254}},
        {DemoMenu::ITEM_JOIN_IP_A + 2, 1, {-1, -1}, {0, 0}},
        {DemoMenu::ITEM_JOIN_IP_A + 3, -7, {+1, -1, -1}, {-6, 0, 0}},
    };
    const char* keys[] = {"demo_join_a", "demo_join_b", "demo_join_c", "demo_join_d"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.id << " stored " << c.stored);
        bool address = c.id >= DemoMenu::ITEM_JOIN_IP_A && c.id < DemoMenu::ITEM_JOIN_IP_A + 4;
        if (address) writeConfig({{keys[c.id - DemoMenu::ITEM_JOIN_IP_A], c.stored}}, 0);
        start();
        show(c.id);
        MenuItem* it = item(c.id);
        if (address) {
            EXPECT_FLOAT_EQ(static_cast<float>(c.stored), it->value);
            EXPECT_NE(std::string::npos, menu->text.text.find("[" + it->label + ": " + std::to_string(c.stored) + "]"))
                << menu->text.text;
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i] > 0)
                menu->menu.increase();
            else
                menu->menu.decrease();
            menu->menu.changed = true;
            Engine::update(0.02f);
            EXPECT_FLOAT_EQ(c.values[i], it->value) << "step " << i;
        }
        char shown[32];
        snprintf(shown, sizeof shown, "%g", c.values.back());
        EXPECT_NE(std::string::npos, menu->text.text.find("[" + it->label + ": " + shown + "]")) << menu->text.text;
        stop();
    }
}

// Each case: the address stored before the start, the numbers the player sets (none: left as
// they came), the join players; the address handed to the join state and stored.
TEST_F(DemoMenuTest, JoiningStoresTheAddressSavesTheSettingsAndHandsTheAddressOn) {
    struct Case {
        std::vector<int> stored;
        std::vector<float> set;
        int players;
        std::string address;
        std::vector<int> saved;
        std::string shownA;  // the first number in the address list at the next start
    } cases[] = {
        {{}, {10, 0, 0, 7}, 2, "10.0.0.7", {10, 0, 0, 7}, "10"},
        {{192, 168, 0, 5}, {}, 1, "192.168.0.5", {192, 168, 0, 5}, "192"},
        {{300, 0, 0, 1}, {}, 1, "300.0.0.1", {300, 0, 0, 1}, "300"},
        // too large for a float to hold exactly: it comes back as the largest int
        {{INT_MAX, -5, 0, 1}, {}, 1, "2147483647.-5.0.1", {INT_MAX, -5, 0, 1}, "2.14748e+09"},
    };
    const char* keys[] = {"demo_join_a", "demo_join_b", "demo_join_c", "demo_join_d"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<std::pair<std::string, int>> stored;
        for (size_t k = 0; k < c.stored.size(); ++k) stored.push_back({keys[k], c.stored[k]});
        writeConfig(stored, 0);
        start();
        for (size_t k = 0; k < c.set.size(); ++k) item(DemoMenu::ITEM_JOIN_IP_A + static_cast<int>(k))->value = c.set[k];
        item(DemoMenu::ITEM_JOIN_PLAYERS)->value = static_cast<float>(c.players);
        choose(DemoMenu::ITEM_JOIN_START);
        const std::string chosenText = menu->text.text;

        ASSERT_NE(nullptr, Engine::topState());
        ASSERT_EQ(STATE_DEMO_CLIENT, Engine::topState()->getType());
        DemoClient* joined = static_cast<DemoClient*>(Engine::topState());
        EXPECT_EQ(c.address, joined->getAddress());
        ASSERT_EQ(static_cast<size_t>(c.players), joined->getClients().size());

        // The settings file holds the four numbers and the keyboards that were in memory.
        Database file;
        ASSERT_TRUE(file.load("config.nvo"));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c.saved[k], file.getVal(keys[k])) << keys[k];
        EXPECT_EQ(2, file.getVal("ctrl.count"));
        EXPECT_EQ("keyboard", file.getStr("ctrl.1"));
        EXPECT_EQ(SDLK_RSHIFT, file.getVal("ctrl.0.keyboard.a"));

        // The join state ends (never updated: nothing was sent): the menu is back on the
        // join list with the same text, ignoring keys still held.
        Engine::popState();
        ASSERT_EQ(menu, Engine::topState());
        EXPECT_FALSE(menu->menu.closed);
        EXPECT_FLOAT_EQ(10.0f, menu->menu.repeatTimer);
        EXPECT_EQ(DemoMenu::ITEM_JOIN_START, menu->menu.currentItem()->id);
        EXPECT_EQ(chosenText, menu->text.text);
        EXPECT_NE(std::string::npos, chosenText.find("[" + label("join_start") + "]")) << chosenText;
        stop();

        // The next start offers the stored address.
        start();
        show(DemoMenu::ITEM_JOIN_IP_A);
        EXPECT_EQ(0u, menu->text.text.find("[" + label("join_ip_a") + ": " + c.shownA + "]")) << menu->text.text;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(static_cast<float>(c.saved[k]), item(DemoMenu::ITEM_JOIN_IP_A + k)->value);
        stop();
    }
}

TEST_F(DemoMenuTest, HostingHandsPlayersAndBotsToTheHostStateAndComesBack) {
    start();
    item(DemoMenu::ITEM_HOST_PLAYERS)->value = 2;
    item(DemoMenu::ITEM_HOST_BOTS)->value = 3;
    show(DemoMenu::ITEM_HOST_START);
    const std::string hostText = menu->text.text;
    shot(".host");
    choose(DemoMenu::ITEM_HOST_START);
    ASSERT_EQ(STATE_DEMO_SERVER, Engine::topState()->getType());
    DemoServer* hosted = static_cast<DemoServer*>(Engine::topState());
    EXPECT_EQ(2u, hosted->getPlayers().size());
    EXPECT_EQ(3u, hosted->getBots().size());
    EXPECT_TRUE(hosted->getServer().isRunning());
    EXPECT_FALSE(std::filesystem::exists("config.nvo")) << "only a join writes the settings";

    Engine::popState();
    ASSERT_EQ(menu, Engine::topState());
    EXPECT_FALSE(menu->menu.closed);
    EXPECT_EQ(DemoMenu::ITEM_HOST_START, menu->menu.currentItem()->id);
    EXPECT_EQ(hostText, menu->text.text);
    EXPECT_FLOAT_EQ(2, item(DemoMenu::ITEM_HOST_PLAYERS)->value);
    EXPECT_FLOAT_EQ(3, item(DemoMenu::ITEM_HOST_BOTS)->value);
}

TEST_F(DemoMenuTest, ExitAtTheRootPopsTheLastStateAndEndsTheLoop) {
    start();
    show(DemoMenu::ITEM_EXIT);
    menu->menu.activate();
    EXPECT_TRUE(menu->menu.cancelled);
    Engine::update(0.02f);
    EXPECT_EQ(nullptr, Engine::topState());
    EXPECT_FALSE(Engine::isRunning());
    menu = nullptr;
}
