// The menu tree without input devices: cursor steps, sliders, submenus, back and cancel,
// lookups, and lists that are empty or shrank under the cursor.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "graphics/Menu.h"

using namespace testsupport;

namespace {

enum { PLAY = 1, OPTIONS, VOLUME, SOUND, BACK_ID, QUIT };

// Play / Options (Volume slider, Sound submenu (Back), Back) / Quit, built as the screens do.
struct MenuTree : ::testing::Test {
    Menu menu;
    void SetUp() override {
        menu.clear();
        menu.path.push_back(&menu.root);
        menu.root.add(new MenuItem(PLAY, MenuItem::ACTION, "Play"));
        MenuItem* options = new MenuItem(OPTIONS, MenuItem::SUBMENU, "Options");
        menu.root.add(options);
        menu.root.add(new MenuItem(QUIT, MenuItem::ACTION, "Quit"));
        options->setSubmenu(new MenuList());
        MenuItem* volume = new MenuItem(VOLUME, MenuItem::SLIDER, "Volume");
        volume->setSlider(1, 2, 1);
        options->submenu->add(volume);
        MenuItem* sound = new MenuItem(SOUND, MenuItem::SUBMENU, "Sound");
        sound->setSubmenu(new MenuList());
        sound->submenu->add(new MenuItem(BACK_ID + 100, MenuItem::BACK, "Back"));
        options->submenu->add(sound);
        options->submenu->add(new MenuItem(BACK_ID, MenuItem::BACK, "Back"));
    }
    int cursor() { return menu.currentList()->cursor; }
};

}  // namespace

TEST_F(MenuTree, CursorWrapsBothWays) {
    menu.previous();
    EXPECT_EQ(2, cursor());
    menu.next();
    EXPECT_EQ(0, cursor());
    menu.last();
    EXPECT_EQ(2, cursor());
    menu.first();
    EXPECT_EQ(0, cursor());
    MenuList& list = menu.root;
    list.setCursor(7);
    EXPECT_EQ(1, list.cursor);
    list.setCursor(-4);
    EXPECT_EQ(2, list.cursor);
}

TEST_F(MenuTree, SlidersStayInTheirRangeAndOtherItemsIgnoreThem) {
    MenuItem* volume = menu.findItem(VOLUME);
    ASSERT_NE(nullptr, volume);
    EXPECT_FLOAT_EQ(1.5f, volume->value);
    volume->increase();
    EXPECT_FLOAT_EQ(2, volume->value);
    volume->value = 1.5f;
    volume->decrease();
    EXPECT_FLOAT_EQ(1, volume->value);
    volume->decrease();
    EXPECT_FLOAT_EQ(1, volume->value);
    MenuItem* play = menu.findItem(PLAY);
    play->increase();
    EXPECT_FLOAT_EQ(0, play->value);
    EXPECT_FLOAT_EQ(0.125f, play->repeatDelay);
}

TEST_F(MenuTree, SubmenusOpenAtTheirFirstItemAndBackReturnsToTheParent) {
    menu.next();
    menu.activate();  // Options
    ASSERT_EQ(2u, menu.path.size());
    EXPECT_EQ(0, cursor());
    menu.next();
    menu.activate();  // Sound
    ASSERT_EQ(3u, menu.path.size());
    menu.activate();  // its Back item
    EXPECT_EQ(2u, menu.path.size());
    EXPECT_EQ(1, cursor());
    menu.back();
    EXPECT_EQ(1u, menu.path.size());
    EXPECT_EQ(1, cursor());
    menu.activate();
    EXPECT_EQ(0, cursor());  // opened again: at the first item, wherever it was left
    menu.increase();
    EXPECT_FLOAT_EQ(2, menu.findItem(VOLUME)->value);
    EXPECT_FALSE(menu.closed);
    menu.back();
    menu.back();  // at the root: closed and cancelled
    EXPECT_TRUE(menu.closed);
    EXPECT_TRUE(menu.cancelled);
    menu.next();  // a closed menu ignores everything but clear, open and findItem
    EXPECT_EQ(1, cursor());
}

TEST_F(MenuTree, AnActionClosesWithoutCancellingAndOpenTakesInputAgain) {
    menu.last();
    menu.activate();
    EXPECT_TRUE(menu.closed);
    EXPECT_FALSE(menu.cancelled);
    EXPECT_EQ(QUIT, menu.currentItem()->id);
    menu.previous();
    EXPECT_EQ(2, cursor());
    menu.open();
    menu.previous();
    EXPECT_EQ(1, cursor());
}

TEST_F(MenuTree, FindItemSearchesTheWholeTreeAndDumpListsIt) {
    for (int id : {int(PLAY), int(OPTIONS), int(VOLUME), int(SOUND), int(BACK_ID), int(QUIT), BACK_ID + 100})
        EXPECT_NE(nullptr, menu.findItem(id)) << id;
    EXPECT_EQ(nullptr, menu.findItem(99));
    StdoutCapture out;
    menu.dump();
    std::vector<std::string> log = lines(out.text());
    ASSERT_EQ(7u, log.size()) << out.text();
    EXPECT_TRUE(contains(log[0], "INFO: 0: Play [][curr]"));
    EXPECT_TRUE(contains(log[1], "INFO: 1: Options [sub][]"));
    EXPECT_TRUE(contains(log[4], "INFO: 1: Sound [sub][]"));
    EXPECT_TRUE(contains(log[6], "INFO: 0: Back [][curr]"));
}

TEST_F(MenuTree, ClearDeletesTheTreeAndKeepsTheCursor) {
    menu.next();
    menu.back();
    menu.back();
    ASSERT_TRUE(menu.closed);
    menu.clear();
    EXPECT_FALSE(menu.closed);
    EXPECT_FALSE(menu.cancelled);
    EXPECT_TRUE(menu.root.items.empty());
    EXPECT_TRUE(menu.path.empty());
    EXPECT_EQ(1, menu.root.cursor);
    EXPECT_EQ(nullptr, menu.findItem(VOLUME));
}

TEST(MenuEdges, AnEmptyListReadsNoItem) {
    Menu menu;
    menu.path.push_back(&menu.root);
    menu.previous();
    menu.next();
    menu.last();
    menu.increase();
    menu.decrease();
    menu.activate();
    EXPECT_EQ(0, menu.root.cursor);
    EXPECT_EQ(nullptr, menu.currentItem());
    EXPECT_FALSE(menu.closed);
    menu.update(0.1f);  // nothing held: the timer is reset
    EXPECT_EQ(0, menu.repeatTimer);
    Menu unbuilt;  // no list in the path at all
    unbuilt.activate();
    unbuilt.back();
    EXPECT_TRUE(unbuilt.cancelled);
}

TEST(MenuEdges, ACursorPastAListThatShrankSelectsNothingUntilItMoves) {
    MenuList list;
    MenuItem* items[3];
    for (int i = 0; i < 3; ++i) list.add(items[i] = new MenuItem(i, MenuItem::ACTION, "x"));
    list.last();
    list.erase(2);  // the item under the cursor goes; the cursor stays at 2
    delete items[2];
    EXPECT_EQ(2, list.cursor);
    EXPECT_EQ(nullptr, list.current());
    list.erase(5);  // outside the list: nothing
    list.erase(-1);
    EXPECT_EQ(2u, list.items.size());
    list.next();
    EXPECT_EQ(0, list.cursor);
    list.last();
    list.erase(0);  // before the cursor: it follows its item
    delete items[0];
    EXPECT_EQ(0, list.cursor);
    EXPECT_EQ(items[1], list.current());
    list.cursor = 5;
    list.previous();
    EXPECT_EQ(0, list.cursor);
    list.wrapCursor();
    EXPECT_EQ(0, list.cursor);
}

TEST_F(MenuTree, ANewSubmenuLeavesTheOpenListUsableUntilItIsLeft) {
    menu.next();
    menu.activate();  // Options is open
    MenuItem* options = menu.findItem(OPTIONS);
    MenuList* open = options->submenu;
    MenuList* fresh = new MenuList();
    fresh->add(new MenuItem(PLAY + 100, MenuItem::ACTION, "Again"));
    options->setSubmenu(fresh);
    EXPECT_EQ(fresh, options->submenu);
    ASSERT_EQ(open, menu.currentList());  // still shown, items and all
    menu.next();
    EXPECT_EQ(SOUND, menu.currentItem()->id);
    menu.activate();  // its own submenus still open
    menu.back();
    menu.back();
    menu.activate();  // Options again: the new list
    EXPECT_EQ(fresh, menu.currentList());
    EXPECT_EQ(PLAY + 100, menu.currentItem()->id);

    options->setSubmenu(open);  // taken back: one owner each, nothing deleted twice
    options->setSubmenu(nullptr);
    EXPECT_EQ(nullptr, options->submenu);
    menu.clear();  // deletes both lists with the item
    EXPECT_TRUE(menu.path.empty());
}
