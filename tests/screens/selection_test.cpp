// The fighter and arena selections with fighters and arenas made by the test: what they
// load from the list file and the folder, the carousel, the choices they hand back to the
// screen below them, and that everything they loaded is freed when they go.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "ScreenFixture.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"
#include "screens/StateArenaSelect.h"
#include "screens/StateCharacterSelect.h"

using namespace screentest;
using testsupport::contains;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// Every script says when its state is closed, that is when its fighter or arena is deleted.
std::string script(const std::string& kind, const std::string& name) {
    std::string s = "keep = setmetatable({}, {__gc = function() print('freed " + name + "') end})\n"
                    "function update() end\n";
    if (kind == "character")
        return s + "function init() setCharacter{name = '" + name + "'} end\n"
                   "function onSay() end\nfunction onDefend() end\nfunction onHit() end\n";
    return s + "function init() end\n";
}

struct Content {
    const char* what;
    bool hasList;
    std::string list;                 // "<kind>/list.txt", in the archive
    std::vector<std::string> packed;  // in the archive
    std::vector<std::string> loose;   // folders under "<kind>" on disk
    std::vector<std::string> plain;   // plain files under "<kind>" on disk
};

struct SelectionTest : ScreenTest {
    void SetUp() override { start(false); }

    // The content in the working directory: an archive "case.res" and loose files. Every
    // fighter or arena has a "desc.txt" of "about <name>", except "mute".
    void install(const Content& c, const std::string& kind) {
        for (const char* folder : {"pack", "character", "arena"}) fs::remove_all(folder);
        auto object = [&](const std::string& root, const std::string& name) {
            writeFile(root + kind + "/" + name + "/init.lua", script(kind, name));
            if (name != "mute") writeFile(root + kind + "/" + name + "/desc.txt", "about " + name);
        };
        for (const std::string& name : c.packed) object("pack/", name);
        if (c.hasList) writeFile("pack/" + kind + "/list.txt", c.list);
        std::string list = "[list]\n";
        if (fs::exists("pack")) {
            int code = -1;
            std::string out = testsupport::shell(std::string(VESMORA_PACK_EXE) + " case.res pack 2>&1", &code);
            ASSERT_EQ(0, code) << out;
            list += "0=case.res\n";
        }
        writeFile("data.ini", list);
        Resource::clear();
        ASSERT_TRUE(Resource::open("data.ini"));
        fs::create_directories(kind);
        for (const std::string& name : c.loose) object("", name);
        for (const std::string& name : c.plain) writeFile(kind + "/" + name, "not a folder");
    }

    // Lines of the log with the text, from an offset on.
    int count(const std::string& text, size_t from = 0) {
        std::string log = logText().substr(from);
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

}  // namespace

// Both selections load by the same procedure: the list file's names in order, then every
// folder (in the platform's order), each fighter or arena whose script loads.
TEST_F(SelectionTest, BothSelectionsLoadTheListFileThenTheFolder) {
    struct Case {
        Content content;
        std::vector<std::string> listed;  // loaded from the list, in this order
        std::vector<std::string> found;   // loaded from the folder, in any order
        const char* fail;                 // the fail line's end, or ""
    } cases[] = {
        {{"CRLF line ends and blank lines", true, "alpha\r\n\r\nmute\r\n\r\n", {"alpha", "mute"}, {}, {}},
         {"alpha", "mute"}, {}, ""},
        {{"blanks and tabs stay in the names", true, " alpha\n\talpha\nalpha \nalpha", {"alpha"}, {}, {}},
         {"alpha"}, {}, ""},
        {{"no list file", false, "", {}, {"gamma"}, {}}, {}, {"gamma"}, "Nie udalo sie wczytac listy"},
        {{"a list without names, a folder with only . and ..", true, "\r\n\n\r\n", {}, {}, {}},
         {}, {}, "Brak"},
        {{"listed and a folder: loaded twice", true, "gamma\n", {}, {"gamma"}, {}}, {"gamma"}, {"gamma"}, ""},
        {{"a name that is no fighter, a plain file in the folder", true, "ghost\nalpha\n", {"alpha"}, {},
          {"notes.txt"}},
         {"alpha"}, {}, ""},
    };
    for (const std::string kind : {"character", "arena"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind + ": " + c.content.what);
            install(c.content, kind);
            const size_t before = logText().size();
            std::vector<std::string> descs, names;
            bool cancelled = false;
            Probe* probe;
            if (kind == "character") {
                StateCharacterSelect* select = new StateCharacterSelect;
                select->setPlayers(1);
                probe = under(select);
                probe->onResume = [&](GameState* top) {
                    cancelled = dynamic_cast<StateCharacterSelect*>(top)->cancelled;
                };
                for (const CharacterEntry& e : select->entries) {
                    descs.push_back(e.desc);
                    names.push_back(e.name);
                }
                ASSERT_EQ(2 + names.size(), select->menu.root.items.size());
                for (size_t i = 0; i < names.size(); ++i) {
                    EXPECT_EQ(names[i], select->menu.root.items[2 + i]->label);
                    EXPECT_EQ(static_cast<int>(i), select->menu.root.items[2 + i]->id);
                }
            } else {
                StateArenaSelect* select = new StateArenaSelect;
                probe = under(select);
                probe->onResume = [&](GameState* top) {
                    cancelled = dynamic_cast<StateArenaSelect*>(top)->cancelled;
                };
                ASSERT_GE(select->entries.size(), 2u);
                for (size_t i = 2; i < select->entries.size(); ++i) {
                    descs.push_back(select->entries[i].desc);
                    names.push_back(select->entries[i].desc.empty() ? "mute" : select->entries[i].desc.substr(6));
                    EXPECT_EQ(static_cast<int>(i), select->menu.root.items[i]->id);
                    EXPECT_EQ("", select->menu.root.items[i]->label);
                }
                ASSERT_EQ(select->entries.size(), select->menu.root.items.size());
            }
            ASSERT_EQ(c.listed.size() + c.found.size(), names.size());
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(names[i] == "mute" ? "" : "about " + names[i], descs[i]);
            EXPECT_EQ(c.listed, std::vector<std::string>(names.begin(), names.begin() + c.listed.size()));
            std::vector<std::string> found(names.begin() + c.listed.size(), names.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(c.found, found);

            std::string log = logText().substr(before);
            const std::string prefix = kind == "character" ? "FAIL: StateCharacterSelect.loadRes: "
                                                           : "FAIL: StateArenaSelect.init: ";
            if (*c.fail) {
                std::string line = std::string(c.fail) == "Brak"
                                       ? (kind == "character" ? "Brak postaci" : "Brak aren")
                                       : c.fail;
                EXPECT_TRUE(contains(log, prefix + line + "\n")) << log;
            } else {
                EXPECT_FALSE(contains(log, prefix)) << log;
            }

            frame();
            if (names.empty()) {
                // random with nothing loaded picks nothing: the screen stays and takes input
                down();
                enter();
                ASSERT_NE(probe, Engine::topState());
                EXPECT_EQ(kind == "character" ? STATE_CHARACTER_SELECT : STATE_ARENA_SELECT,
                          Engine::topState()->getType());
            }
            escape();
            ASSERT_EQ(probe, Engine::topState());
            EXPECT_TRUE(cancelled);
            // every fighter or arena loaded went with the screen
            for (std::string name : {"alpha", "mute", "gamma"}) {
                int loaded = static_cast<int>(std::count(names.begin(), names.end(), name));
                EXPECT_EQ(loaded, count("freed " + name + "\n", before)) << name;
            }
            Engine::popState();
        }
    }
}

// The rows as a carousel: the cursor row on line m/2 in brackets, the others wrapping
// round the ends of the list.
TEST_F(SelectionTest, TheFighterRowsTurnRoundTheCursor) {
    struct Case {
        std::vector<std::string> fighters;
        int downs;
        const char* text;
    } cases[] = {
        {{"a", "b", "c"}, 0, "b\nc\n[Back]\nRandom fighter\na"},
        {{"a", "b"}, 1, "b\nBack\n[Random fighter]\na"},
        {{}, 0, "Random fighter\n[Back]"},
        {{"a", "b", "c"}, 4, "a\nb\n[c]\nBack\nRandom fighter"},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& name : c.fighters) list += name + "\n";
        install({"", true, list, c.fighters, {}, {}}, "character");
        StateCharacterSelect* select = new StateCharacterSelect;
        select->setPlayers(1);
        under(select);
        frame();
        for (int i = 0; i < c.downs; ++i) down();
        EXPECT_EQ(c.text, select->list.text) << c.downs;
        while (Engine::topState()) Engine::popState();
    }
}

// Two players choose in turn; the fighters chosen are handed back in `choice` and freed
// with the others when the screen goes.
TEST_F(SelectionTest, TwoPlayersChooseInTurnAndTheScreenHandsBackTheirFighters) {
    install({"", true, "alpha\nmute\n", {"alpha", "mute"}, {}, {}}, "character");
    StateCharacterSelect* select = new StateCharacterSelect;
    select->setPlayers(2);
    Probe* probe = under(select);
    std::vector<std::string> chosen;
    bool cancelled = true;
    probe->onResume = [&](GameState* top) {
        StateCharacterSelect* s = dynamic_cast<StateCharacterSelect*>(top);
        ASSERT_NE(nullptr, s);
        cancelled = s->cancelled;
        for (Character* c : s->choice) chosen.push_back(c ? c->name : "none");
    };
    frame();
    EXPECT_EQ("Player 1", select->title.text);
    EXPECT_EQ(0, select->player);
    EXPECT_EQ(0, select->description.alpha);  // the back row has no description
    down();
    EXPECT_EQ(0, select->description.alpha);
    down();
    EXPECT_EQ("about alpha", select->description.text);
    EXPECT_EQ(255, select->description.alpha);
    down();
    EXPECT_EQ("", select->description.text);  // "mute" has none
    EXPECT_EQ(255, select->description.alpha);
    up();
    enter();
    ASSERT_EQ(select, Engine::topState());
    EXPECT_EQ("Player 2", select->title.text);
    EXPECT_EQ(1, select->player);
    EXPECT_EQ("alpha", select->choice[0]->name);
    EXPECT_EQ(nullptr, select->choice[1]);
    EXPECT_EQ(0, select->menu.root.cursor);
    down();
    down();
    down();
    enter();
    ASSERT_EQ(probe, Engine::topState());
    EXPECT_FALSE(cancelled);
    EXPECT_EQ((std::vector<std::string>{"alpha", "mute"}), chosen);
    EXPECT_EQ(1, count("freed alpha\n"));
    EXPECT_EQ(1, count("freed mute\n"));
}

// The screen entered again without a leave loads its fighters afresh: those of the first
// entry are freed, and no player's choice points at them any more.
TEST_F(SelectionTest, ASecondInitResetsEveryPlayersChoice) {
    install({"", true, "alpha\nmute\n", {"alpha", "mute"}, {}, {}}, "character");
    ControllerManager::init("config.nvo");  // the two keyboards once more: a controller for a third player
    StateCharacterSelect* select = new StateCharacterSelect;
    select->setPlayers(3);
    Probe* probe = under(select);
    std::vector<std::string> chosen;
    probe->onResume = [&](GameState* top) {
        for (Character* c : dynamic_cast<StateCharacterSelect*>(top)->choice) chosen.push_back(c ? c->name : "none");
    };
    frame();
    for (int player = 0; player < 2; ++player) {
        down();
        down();
        enter();
    }
    ASSERT_EQ(2, select->player);
    ASSERT_NE(nullptr, select->choice[1]);

    select->init();
    EXPECT_EQ(1, count("freed alpha\n"));
    EXPECT_EQ(1, count("freed mute\n"));
    EXPECT_EQ(0, select->player);
    ASSERT_EQ(3u, select->choice.size());
    for (size_t i = 0; i < select->choice.size(); ++i) EXPECT_EQ(nullptr, select->choice[i]) << "player " << i;

    // the screen goes on from the first player, with the fighters loaded again
    frame();
    picture("character_select.entered_again");
    for (int player = 0; player < 3; ++player) {
        for (int i = 0; i < 2 + player % 2; ++i) down();
        enter();
    }
    ASSERT_EQ(probe, Engine::topState());
    EXPECT_EQ((std::vector<std::string>{"alpha", "mute", "alpha"}), chosen);
}

// Random with fighters loaded picks one of them, and a screen pushed without players
// pops after the choice without recording it.
TEST_F(SelectionTest, RandomPicksALoadedFighterAndAScreenWithoutPlayersOnlyPops) {
    install({"", true, "alpha\nmute\n", {"alpha", "mute"}, {}, {}}, "character");
    for (unsigned players : {1u, 0u}) {
        SCOPED_TRACE(players);
        StateCharacterSelect* select = new StateCharacterSelect;
        select->setPlayers(players);
        Probe* probe = under(select);
        std::string chosen = "nothing";
        probe->onResume = [&](GameState* top) {
            StateCharacterSelect* s = dynamic_cast<StateCharacterSelect*>(top);
            if (!s->choice.empty()) chosen = s->choice[0]->name;
            EXPECT_FALSE(s->cancelled);
        };
        frame();
        down();
        enter();
        ASSERT_EQ(probe, Engine::topState());
        if (players)
            EXPECT_TRUE(chosen == "alpha" || chosen == "mute") << chosen;
        else
            EXPECT_EQ("nothing", chosen);
        Engine::popState();
    }
}

// A chosen arena is logged with its row and description and handed back in `chosen`; the
// screen frees every arena when it goes, the chosen one too.
TEST_F(SelectionTest, TheArenaSelectionHandsBackItsChoiceAndFreesEveryArena) {
    install({"", true, "a1\na2\na3\n", {"a1", "a2", "a3"}, {}, {}}, "arena");
    struct Case {
        const char* what;
        int downs;
        bool escape;
        int row;  // 0: cancelled; -1: random
    } cases[] = {
        {"row 3", 3, false, 3},
        {"random", 1, false, -1},
        {"escape", 2, true, 0},
        {"the back row", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = logText().size();
        StateArenaSelect* select = new StateArenaSelect;
        Probe* probe = under(select);
        bool cancelled = false;
        std::string chosen = "none";
        probe->onResume = [&](GameState* top) {
            StateArenaSelect* s = dynamic_cast<StateArenaSelect*>(top);
            ASSERT_NE(nullptr, s);
            cancelled = s->cancelled;
            if (s->chosen) chosen = s->chosen->path;
        };
        frame();
        for (int i = 0; i < c.downs; ++i) down();
        if (c.escape)
            escape();
        else
            enter();
        ASSERT_EQ(probe, Engine::topState());
        std::string log = logText().substr(before);
        std::smatch m;
        const bool logged = std::regex_search(log, m, std::regex(R"(INFO: arena (\d); desc: about (a\d)\n)"));
        if (c.row == 0) {
            EXPECT_TRUE(cancelled);
            EXPECT_EQ("none", chosen);
            EXPECT_FALSE(logged) << log;
        } else {
            EXPECT_FALSE(cancelled);
            ASSERT_TRUE(logged) << log;
            const int row = std::stoi(m[1]);
            if (c.row > 0) {
                EXPECT_EQ(c.row, row);
            }
            EXPECT_GE(row, 2);
            EXPECT_LE(row, 4);
            EXPECT_EQ("a" + std::to_string(row - 1), m[2].str());
            EXPECT_EQ("arena/" + m[2].str() + "/init.lua", chosen);
        }
        for (const char* name : {"a1", "a2", "a3"}) EXPECT_EQ(1, count(std::string("freed ") + name + "\n", before)) << name;
        Engine::popState();
    }
}
