// The local flow with the game's own content: intro, main menu, duel preparation and the
// two selection screens, driven by real key presses; what each screen shows, logs and
// hands back to the screen below it.
#include "ScreenFixture.h"
#include "core/Sound.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "screens/StateArenaSelect.h"
#include "screens/StateCharacterSelect.h"
#include "screens/StateDuelPrepare.h"
#include "screens/StateIntro.h"
#include "screens/StateMenu.h"

using namespace screentest;
using testsupport::contains;
using testsupport::near;
using testsupport::Rgba;

namespace {

const Rgba CLEAR = {0, 128, 255, 255};  // the window's clear colour
const Rgba BLACK = {0, 0, 0, 255};

struct FlowTest : ScreenTest {
    void SetUp() override { start(); }

    int count(const std::string& text) {
        std::string log = logText();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

}  // namespace

// Escape at the root list and the exit entry both pop the main menu; the intro then fades
// to black in half a second and stops the game in the first frame with negative time left.
TEST_F(FlowTest, TheIntroOpensTheMenuAndFadesOutWhenTheMenuIsLeft) {
    for (bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "exit entry" : "escape");
        ControllerManager::clear();
        Engine::init();
        StateIntro* intro = new StateIntro;
        Engine::pushState(intro);
        frame();
        ASSERT_NE(nullptr, top<StateMenu>());
        frame();  // the menu's first frame, nothing held
        EXPECT_TRUE(intro->pending);
        if (byExit) up();  // from the first row round to "Exit"
        hold(byExit ? "Return" : "Escape", {byExit ? SDLK_RETURN : SDLK_ESCAPE});
        frame(0.05f);
        release(byExit ? "Return" : "Escape");
        ASSERT_EQ(intro, Engine::topState());
        EXPECT_FALSE(intro->pending);
        EXPECT_FLOAT_EQ(0.5f, intro->timer);

        // alpha 0 with 0.5 s left, 127 with 0.25 s, 255 at 0
        EXPECT_TRUE(near(CLEAR, picture("intro.start").at(400, 300), 2));
        Engine::update(0.25f);
        testsupport::Screenshot half = picture("intro");
        EXPECT_TRUE(near({0, 64, 128, 255}, half.at(400, 300), 2)) << describe(half.at(400, 300));
        Engine::update(0.25f);
        EXPECT_TRUE(near(BLACK, picture("intro.end").at(10, 590), 1));
        EXPECT_TRUE(Engine::isRunning());
        Engine::update(0.01f);
        picture("intro.stopped");
        EXPECT_FALSE(Engine::isRunning());
        Engine::popState();
    }
}

TEST_F(FlowTest, TheMainMenuShowsItsListsAndItsSlidersSetTheVolumes) {
    Sound::setSoundVolume(1);
    Sound::setMusicVolume(1);
    StateMenu* menu = new StateMenu;
    under(menu);
    frame();
    EXPECT_EQ("[Play]\nOptions\nExit", menu->text.text);
    picture("menu");

    down();
    enter();
    EXPECT_EQ("[Controls]\nSound volume: 100\nMusic volume: 100\nBack", menu->text.text);
    down();
    left();
    EXPECT_EQ("Controls\n[Sound volume: 99]\nMusic volume: 100\nBack", menu->text.text);
    EXPECT_FLOAT_EQ(0.99f, Sound::getSoundVolume());
    // held, the slider steps in every frame of 1/32 s and stops at its ends
    hold("Left", {SDLK_LEFT});
    for (int i = 0; i < 120; ++i) frame(0.03125f);
    release("Left");
    frame();
    EXPECT_EQ(0.0f, Sound::getSoundVolume());
    down();
    hold("Right", {SDLK_RIGHT});
    for (int i = 0; i < 10; ++i) frame(0.03125f);
    release("Right");
    frame();
    EXPECT_FLOAT_EQ(1.0f, Sound::getMusicVolume());
    EXPECT_EQ("Controls\nSound volume: 0\n[Music volume: 100]\nBack", menu->text.text);
    picture("menu.options");

    // the controller entries only log and take input again
    up();
    up();
    enter();
    EXPECT_EQ("[Player 1]\nPlayer 2\nPlayer 3\nPlayer 4\nBack", menu->text.text);
    down();
    enter();
    EXPECT_TRUE(contains(logText(), "INFO: StateMenu.update: Zmiana sterowania nie jest gotowa (gracz 1).\n"));
    EXPECT_TRUE(contains(logText(), "INFO: StateMenu.update: Pamietaj o: SDL_GetKeyName()\n"));
    EXPECT_FALSE(menu->menu.closed);
    escape();
    escape();
    EXPECT_EQ("Play\n[Options]\nExit", menu->text.text);
    EXPECT_EQ(menu, Engine::topState());
}

// Play, Duel: the duel preparation, its sliders and its start entry; going back reopens the
// main menu, which ignores a key still held from the screen before.
TEST_F(FlowTest, TheDuelPreparationOpensFromTheMenuAndLeadsBackToIt) {
    StateMenu* menu = new StateMenu;
    under(menu);
    frame();
    enter();
    enter();
    StateDuelPrepare* prepare = top<StateDuelPrepare>();
    ASSERT_NE(nullptr, prepare);
    EXPECT_TRUE(menu->menu.closed);
    EXPECT_EQ("\n[Start the duel (not ready yet)]\nChoose the arena\nFighter of player 1\n"
              "Fighter of player 2\nRounds: 3\nRound time: 45\nBack",
              prepare->text.text);
    picture("duel_prepare");

    enter();  // the start entry does nothing but take input again
    EXPECT_EQ(prepare, Engine::topState());
    EXPECT_FALSE(prepare->menu.closed);

    for (int i = 0; i < 4; ++i) down();
    hold("Left", {SDLK_LEFT});  // one step every 0.25 s, down to 1
    for (int i = 0; i < 4; ++i) frame(0.25f);
    release("Left");
    frame();
    EXPECT_FLOAT_EQ(1, prepare->menu.findItem(StateDuelPrepare::ITEM_ROUNDS)->value);
    hold("Right", {SDLK_RIGHT});
    for (int i = 0; i < 49; ++i) frame(0.25f);
    EXPECT_FLOAT_EQ(50, prepare->menu.findItem(StateDuelPrepare::ITEM_ROUNDS)->value);
    frame(0.25f);
    release("Right");
    frame();
    EXPECT_FLOAT_EQ(50, prepare->menu.findItem(StateDuelPrepare::ITEM_ROUNDS)->value);
    down();
    hold("Right", {SDLK_RIGHT});  // one step every 1/16 s, up to 90
    for (int i = 0; i < 46; ++i) frame(0.0625f);
    release("Right");
    frame();
    EXPECT_TRUE(contains(prepare->text.text, "\nRounds: 50\n[Round time: 90]\n"));
    EXPECT_FALSE(contains(logText(), "Nieznana akcja"));

    hold("Escape", {SDLK_ESCAPE});
    frame();
    ASSERT_EQ(menu, Engine::topState());
    EXPECT_EQ("[Duel]\nBack", menu->text.text);
    frame();
    frame();
    EXPECT_EQ(menu, Engine::topState());  // Escape still held: the menu waits for its release
    EXPECT_GT(menu->menu.repeatTimer, 9.0f);
    release("Escape");
    frame();
    EXPECT_EQ(0, menu->menu.repeatTimer);
    escape();
    EXPECT_EQ("[Play]\nOptions\nExit", menu->text.text);  // back at the root, still open
}

// The selection screens from the duel preparation: a cancelled choice is reported in its
// resume, a completed one is not, and every selection loads the game's own content.
TEST_F(FlowTest, TheDuelPreparationOpensBothSelectionsAndReportsACancelledChoice) {
    StateDuelPrepare* prepare = new StateDuelPrepare;
    under(prepare);
    frame();
    for (int i = 0; i < 3; ++i) down();  // the second player's fighter
    enter();
    StateCharacterSelect* fighters = top<StateCharacterSelect>();
    ASSERT_NE(nullptr, fighters);
    EXPECT_EQ(StateDuelPrepare::PENDING_CHARACTER_2, prepare->pending);
    EXPECT_EQ(1u, fighters->choice.size());
    ASSERT_EQ(1u, fighters->entries.size());
    EXPECT_EQ("Krzykacz", fighters->entries[0].name);
    EXPECT_EQ("Choose your fighter", fighters->title.text);
    EXPECT_EQ("Krzykacz\n[Back]\nRandom fighter", fighters->list.text);
    EXPECT_EQ(0, fighters->description.alpha);
    escape();
    EXPECT_EQ(prepare, Engine::topState());
    EXPECT_EQ(1, count("INFO: StateDuelPrepare.resume: Wybor postaci przerwany\n"));

    enter();
    fighters = top<StateCharacterSelect>();
    ASSERT_NE(nullptr, fighters);
    down();
    down();
    EXPECT_EQ("Random fighter\n[Krzykacz]\nBack", fighters->list.text);
    EXPECT_EQ(255, fighters->description.alpha);
    EXPECT_TRUE(contains(fighters->description.text, "Krzykacz, the Shouter"));
    testsupport::Screenshot shot = picture("character_select");
    EXPECT_TRUE(near(CLEAR, shot.at(10, 590), 1));
    enter();
    EXPECT_EQ(prepare, Engine::topState());
    EXPECT_EQ(1, count("Wybor postaci przerwany"));

    up();
    up();  // the arena
    enter();
    StateArenaSelect* arenas = top<StateArenaSelect>();
    ASSERT_NE(nullptr, arenas);
    EXPECT_EQ(StateDuelPrepare::PENDING_ARENA, prepare->pending);
    ASSERT_EQ(3u, arenas->entries.size());
    // over black, the back row's label at the top left, 32 pixels in
    EXPECT_EQ("Back to the duel preparation", arenas->description.text);
    shot = picture("arena_select.back");
    EXPECT_TRUE(near(BLACK, shot.at(20, 20), 1));
    EXPECT_TRUE(near(BLACK, shot.at(400, 500), 1));
    bool textAtCorner = false;
    for (int y = 32; y < 56; ++y)
        for (int x = 32; x < 60; ++x) textAtCorner |= shot.at(x, y).r > 128;
    EXPECT_TRUE(textAtCorner);
    escape();
    EXPECT_EQ(1, count("INFO: StateDuelPrepare.resume: Wybor areny przerwany\n"));

    enter();
    arenas = top<StateArenaSelect>();
    ASSERT_NE(nullptr, arenas);
    down();
    down();  // osmiornica fades in behind its description
    for (int i = 0; i < 10; ++i) frame(0.05f);
    EXPECT_FLOAT_EQ(255, arenas->entries[2].fade);
    EXPECT_TRUE(contains(arenas->description.text, "Osmiornica, the sunken hall"));
    shot = picture("arena_select");
    EXPECT_FALSE(near(BLACK, shot.at(400, 500), 20));
    up();  // random, with one arena
    enter();
    EXPECT_EQ(prepare, Engine::topState());
    EXPECT_TRUE(contains(logText(), "INFO: arena 2; desc: Osmiornica, the sunken hall\n"));
    EXPECT_EQ(1, count("Wybor areny przerwany"));
    EXPECT_FALSE(contains(logText(), "Skopane state"));
}

// A screen of another type finishing above the duel preparation is reported, not read.
TEST_F(FlowTest, TheDuelPreparationReportsAScreenOfTheWrongType) {
    struct Case {
        int pending;
        const char* line;
    } cases[] = {
        {StateDuelPrepare::PENDING_CHARACTER_1,
         "FAIL: StateDuelPrepare.resume: Skopane state, oczekiwano STATE_CHARACTER_SELECT, otrzymano cos innego\n"},
        {StateDuelPrepare::PENDING_ARENA,
         "FAIL: StateDuelPrepare.resume: Skopane state, oczekiwano STATE_ARENA_SELECT, otrzymano cos innego\n"},
    };
    StateDuelPrepare* prepare = new StateDuelPrepare;
    under(prepare);
    for (const Case& c : cases) {
        prepare->pending = c.pending;
        prepare->menu.closed = true;
        Engine::pushState(new Probe);
        Engine::popState();
        EXPECT_TRUE(contains(logText(), c.line));
        EXPECT_FALSE(prepare->menu.closed);
        EXPECT_EQ(10.0f, prepare->menu.repeatTimer);
    }
}

TEST_F(FlowTest, TheDuelStubLogsAndEndsOnItsFirstUpdate) {
    Probe* probe = under(new StateDuel);
    EXPECT_TRUE(contains(logText(),
                         "DEBUG INFO: StateDuel.init: Mam nadzieje, ze w tym momencie wszystkie zmienne "
                         "gamemode sa juz ustawione\n"));
    EXPECT_EQ(STATE_DUEL, Engine::topState()->getType());
    frame();
    EXPECT_EQ(probe, Engine::topState());
    EXPECT_EQ(1, probe->resumed);
}

// Without "lang.ini" every label is empty: the literal "Duel" and the players' numbers stay.
TEST_F(FlowTest, WithoutInterfaceTextsTheLabelsAreEmpty) {
    ASSERT_EQ(0, unlink("lang.ini"));
    StateMenu* menu = new StateMenu;
    under(menu);
    EXPECT_EQ("[]\n\n", menu->text.text);
    EXPECT_EQ("Duel", menu->menu.findItem(StateMenu::ITEM_DUEL)->label);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(" " + std::to_string(i + 1), menu->menu.findItem(StateMenu::ITEM_PLAYER_1 + i)->label);
    StateDuelPrepare* prepare = new StateDuelPrepare;
    Engine::pushState(prepare);
    EXPECT_EQ("\n[]\n\n\n\n: 3\n: 45\n", prepare->text.text);
}
