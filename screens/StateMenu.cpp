/*
 * Builds and runs the local main menu. init assembles a tree of a start list, an options list with
 * a nested controls list, and an exit item, seeding the two volume sliders from the current Sound
 * volumes. update drives the menu each frame and writes both slider values back to Sound. It then
 * acts on the item that closed the menu. Exit or a cancelled menu pops the screen. The duel item
 * pushes the duel preparation and leaves the menu closed until resume reopens it.
 */
#include "screens/StateMenu.h"

#include <string>

#include "core/Engine.h"
#include "core/IniSection.h"
#include "core/Log.h"
#include "core/Sound.h"
#include "graphics/Render.h"
#include "screens/ScreenText.h"
#include "screens/StateDuelPrepare.h"

StateMenu::StateMenu() {}

StateMenu::~StateMenu() {}

void StateMenu::init() {
    // The ini section is local: its labels are copied into the items here and not kept past init.
    IniSection lang;
    lang.load("lang.ini", "menu_main");
    menu.clear();
    menu.path.push_back(&menu.root);

    MenuItem* start = new MenuItem(ITEM_START, MenuItem::SUBMENU, lang.get("start"));
    menu.root.add(start);
    start->setSubmenu(new MenuList);
    // The duel label is fixed text, not read from the language file.
    start->submenu->add(new MenuItem(ITEM_DUEL, MenuItem::ACTION, "Duel"));
    start->submenu->add(new MenuItem(ITEM_RETURN, MenuItem::BACK, lang.get("return")));

    MenuItem* options = new MenuItem(ITEM_OPTIONS, MenuItem::SUBMENU, lang.get("options"));
    menu.root.add(options);
    options->setSubmenu(new MenuList);
    MenuItem* controls = new MenuItem(ITEM_CONTROLS, MenuItem::SUBMENU, lang.get("options_controls"));
    options->submenu->add(controls);
    controls->setSubmenu(new MenuList);
    // Four entries with ids ITEM_PLAYER_1 to ITEM_PLAYER_1 + 3. For i = 2 that is id 13, labelled
    // with the "options_player" text followed by " 3".
    for (int i = 0; i < 4; ++i)
        controls->submenu->add(new MenuItem(ITEM_PLAYER_1 + i, MenuItem::ACTION,
                                            lang.get("options_player") + " " + std::to_string(i + 1)));
    controls->submenu->add(new MenuItem(ITEM_OPTIONS_RETURN, MenuItem::BACK, lang.get("return")));

    options->submenu->add(new MenuItem(ITEM_SOUND, MenuItem::SLIDER, lang.get("options_sound")));
    // findItem reaches this slider although it sits in the options submenu, not the root; update
    // relies on the same search.
    MenuItem* sound = menu.findItem(ITEM_SOUND);
    sound->setSlider(0, 100, 1);
    // The volume is scaled by 100 onto the slider, and update divides the slider value by 100 on
    // the way back.
    sound->value = Sound::getSoundVolume() * 100;
    sound->repeatDelay = 0.03125f;
    options->submenu->add(new MenuItem(ITEM_MUSIC, MenuItem::SLIDER, lang.get("options_music")));
    MenuItem* music = menu.findItem(ITEM_MUSIC);
    music->setSlider(0, 100, 1);
    music->value = Sound::getMusicVolume() * 100;
    music->repeatDelay = 0.03125f;
    // This BACK item shares ITEM_OPTIONS_RETURN with the one in the controls list.
    options->submenu->add(new MenuItem(ITEM_OPTIONS_RETURN, MenuItem::BACK, lang.get("return")));

    menu.root.add(new MenuItem(ITEM_EXIT, MenuItem::ACTION, lang.get("exit")));
    menu.repeatTimer = 10.0f;

    text.init(ScreenText::FONT, "", Render::getWidth(), Render::getHeight(), -1, -1, -1);
    text.dirty = true;
    text.flags = (text.flags & ~0x7f) | UI::Text::CENTRE | UI::Text::MIDDLE;
    buildMenuText();
}

void StateMenu::buildMenuText() {
    // The whole display is the current list's own text, so it changes with the open submenu.
    text.setText(menu.currentList()->text());
    text.update();
}

void StateMenu::update(float dt) {
    if (!menu.closed) menu.update(dt);
    if (menu.changed) {
        menu.changed = false;
        buildMenuText();
    }
    // Both volumes are written to Sound on every frame, moved or not, and before a cancel can pop
    // the screen.
    if (MenuItem* sound = menu.findItem(ITEM_SOUND)) Sound::setSoundVolume(sound->value / 100);
    if (MenuItem* music = menu.findItem(ITEM_MUSIC)) Sound::setMusicVolume(music->value / 100);
    if (menu.cancelled) {
        Engine::popState();
        return;
    }
    if (!menu.closed) return;

    MenuItem* item = menu.currentItem();
    const int id = item ? item->id : -1;
    // Exit pops the screen just as a cancelled menu does.
    if (id == ITEM_EXIT) {
        Engine::popState();
    } else if (id == ITEM_DUEL) {
        // The menu stays closed until the duel preparation is popped.
        Engine::pushState(new StateDuelPrepare);
    } else if (id >= ITEM_PLAYER_1 && id < ITEM_PLAYER_1 + 4) {
        // The logged number is zero-based: id 13 logs 2 for the item labelled 3.
        Log::info("StateMenu.update: Zmiana sterowania nie jest gotowa (gracz %d).", id - ITEM_PLAYER_1);
        Log::info("StateMenu.update: Pamietaj o: SDL_GetKeyName()");
        menu.open();
    } else {
        Log::info("StateMenu.update: Nieznana akcja (%d)", id);
        menu.open();
    }
}

void StateMenu::draw() { text.draw(0, 0, 0, 255); }

// The menu tree is emptied when the screen leaves the stack; init builds it again.
void StateMenu::leave() { menu.clear(); }

void StateMenu::pause() {}

void StateMenu::resume() {
    // The duel item left the menu closed, and this reopens it once the duel preparation has
    // popped.
    menu.open();
    menu.repeatTimer = 10.0f;
}

int StateMenu::getType() { return STATE_MENU; }
