/*
 * Builds the two-level host and join menu and turns a chosen start item into a DemoServer or
 * DemoClient state pushed over this one. It also stores the joined address in the settings
 * database. init builds the tree and the text, update feeds input to the menu and acts once the
 * menu closes on an item, and resume reopens the menu when the pushed state ends.
 */
#include "network/DemoMenu.h"

#include <climits>
#include <string>

#include "core/Database.h"
#include "core/Engine.h"
#include "core/IniSection.h"
#include "graphics/Render.h"
#include "network/DemoClient.h"
#include "network/DemoServer.h"

const char* const DemoMenu::FONT = "font/font_02.xml";
const char* const DemoMenu::BACKGROUND = "bg.jpg";
const char* const DemoMenu::SETTINGS = "config.nvo";
const char* const DemoMenu::ADDRESS_KEYS[4] = {"demo_join_a", "demo_join_b", "demo_join_c", "demo_join_d"};

namespace {

const float HELD_KEY_WAIT = 10.0f;
const float ADDRESS_REPEAT = 0.05f;

// A value as the standard stream prints a float by default: 1, 192, 2.5, 2.14748e+09.
// A slider's value truncated toward zero; values beyond the int range (a stored setting can
// hold anything) stop at its ends.
int truncated(float value) {
    // NaN compares unequal to itself and gives 0. 2147483648.0f is 2^31, so 3e9 gives INT_MAX,
    // while 2.9 gives 2 and -1.5 gives -1.
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

MenuItem* add(MenuList* list, int id, int type, IniSection& lang, const char* key) {
    MenuItem* item = new MenuItem(id, type, lang.get(key));
    list->add(item);
    return item;
}

MenuList* addSubmenu(MenuList* list, int id, IniSection& lang, const char* key) {
    MenuItem* item = add(list, id, MenuItem::SUBMENU, lang, key);
    item->setSubmenu(new MenuList);
    return item->submenu;
}

void slider(MenuItem* item, float min, float max, float value) {
    item->setSlider(min, max, 1);
    item->value = value;
}

}  // namespace

DemoMenu::DemoMenu() {}

DemoMenu::~DemoMenu() {}

void DemoMenu::init() {
    IniSection lang;
    lang.load("lang.ini", "demo_menu");
    Database* settings = Database::get(SETTINGS);

    menu.clear();
    // After clear, the root list is pushed as the first entry of the path, so it is the list the
    // menu starts on.
    menu.path.push_back(&menu.root);
    MenuList* hostList = addSubmenu(&menu.root, ITEM_HOST, lang, "host");
    slider(add(hostList, ITEM_HOST_PLAYERS, MenuItem::SLIDER, lang, "host_players"), 1, 2, 1);
    slider(add(hostList, ITEM_HOST_BOTS, MenuItem::SLIDER, lang, "host_bots"), 0, 8, 0);
    add(hostList, ITEM_HOST_START, MenuItem::ACTION, lang, "host_start");
    add(hostList, ITEM_HOST_EXIT, MenuItem::BACK, lang, "host_exit");

    MenuList* joinList = addSubmenu(&menu.root, ITEM_JOIN, lang, "join");
    MenuList* addressList = addSubmenu(joinList, ITEM_JOIN_IP, lang, "join_ip");
    const char* labels[4] = {"join_ip_a", "join_ip_b", "join_ip_c", "join_ip_d"};
    for (int k = 0; k < 4; ++k) {
        MenuItem* item = add(addressList, ITEM_JOIN_IP_A + k, MenuItem::SLIDER, lang, labels[k]);
        // Each address slider starts at the number last stored under its settings key, so the
        // previous address is offered again.
        slider(item, 0, 255, static_cast<float>(settings->getVal(ADDRESS_KEYS[k])));
        item->repeatDelay = ADDRESS_REPEAT;
    }
    add(addressList, ITEM_JOIN_IP_EXIT, MenuItem::BACK, lang, "join_exit");
    slider(add(joinList, ITEM_JOIN_PLAYERS, MenuItem::SLIDER, lang, "join_players"), 1, 2, 1);
    add(joinList, ITEM_JOIN_START, MenuItem::ACTION, lang, "join_start");
    add(joinList, ITEM_JOIN_EXIT, MenuItem::BACK, lang, "join_exit");

    add(&menu.root, ITEM_EXIT, MenuItem::BACK, lang, "exit");
    // Starting the repeat timer at the long wait keeps a key held on entry from repeating at once.
    menu.repeatTimer = HELD_KEY_WAIT;

    text.init(FONT, "", Render::getWidth(), Render::getHeight(), -1, -1, -1);
    text.dirty = true;
    // The low flag bits are cleared before CENTRE and MIDDLE are set, so the menu text sits in the
    // middle of the full render size.
    text.flags = (text.flags & ~0x7f) | UI::Text::CENTRE | UI::Text::MIDDLE;
    background.setSprite(BACKGROUND);
    buildMenuText();
    lang.clear();
}

void DemoMenu::buildMenuText() {
    text.setText(menu.currentList()->text());
    text.update();
}

void DemoMenu::update(float dt) {
    if (!menu.closed) menu.update(dt);
    // The text is rebuilt only when the menu reports a change, and the flag is reset so the next
    // frame does not rebuild it again.
    if (menu.changed) {
        menu.changed = false;
        buildMenuText();
    }
    if (menu.cancelled) {
        Engine::popState();
        return;
    }
    // Nothing is acted on while the menu is open; once it closes, the item under the cursor
    // decides, and only the two start items start a game.
    if (!menu.closed) return;
    MenuItem* item = menu.currentItem();
    if (!item) return;
    if (item->id == ITEM_HOST_START)
        host();
    else if (item->id == ITEM_JOIN_START)
        join();
}

void DemoMenu::host() {
    MenuItem* players = menu.findItem(ITEM_HOST_PLAYERS);
    MenuItem* bots = menu.findItem(ITEM_HOST_BOTS);
    DemoServer* state = new DemoServer;
    // Slider values are floats; for example players 2.0 and bots 3.0 become setup(2, 3).
    state->setup(truncated(players->value), truncated(bots->value));
    Engine::pushState(state);
}

void DemoMenu::join() {
    int numbers[4];
    for (int k = 0; k < 4; ++k) numbers[k] = truncated(menu.findItem(ITEM_JOIN_IP_A + k)->value);
    Database* settings = Database::get(SETTINGS);
    // The numbers are stored and saved before the state is built, so the address is remembered
    // whether or not the join later connects.
    for (int k = 0; k < 4; ++k) settings->setVal(ADDRESS_KEYS[k], numbers[k]);
    settings->save(SETTINGS);
    std::string address;
    for (int k = 0; k < 4; ++k) address += (k ? "." : "") + std::to_string(numbers[k]);
    DemoClient* state = new DemoClient;
    state->setup(truncated(menu.findItem(ITEM_JOIN_PLAYERS)->value), address);
    Engine::pushState(state);
}

void DemoMenu::draw() {
    Render::drawSprite(&background, 0, 0, 0, 0);
    text.draw(0, 0, 0, 255);
}

void DemoMenu::leave() { menu.clear(); }

void DemoMenu::pause() {}

void DemoMenu::resume() {
    menu.open();
    menu.repeatTimer = HELD_KEY_WAIT;
}

int DemoMenu::getType() { return STATE_DEMO_MENU; }
