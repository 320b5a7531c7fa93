// What the default fighter's description tells a player about its shout, checked against
// the game: the fighter and the arena it names, from the game folder's own scripts, and a
// full shout charged through the fighter's controller.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "core/Resource.h"

using namespace gameplaytest;
using namespace testsupport;

namespace {

std::string resourceText(const std::string& name) {
    char* bytes = Resource::read(name);
    if (!bytes) return std::string();
    std::string text(bytes);
    delete[] bytes;
    return text;
}

// The volume of every speech the arena carries.
struct Voices : EventListener {
    void onEvent(const Event* e) override {
        if (e->type == EVENT_NOISE && e->payload[4].p) volumes.push_back(e->payload[3].f);
    }
    std::vector<float> volumes;
};

// The game's output is kept and shown when the test fails.
struct ShoutReach : ::testing::Test {
    std::unique_ptr<GameFolder> folder;
    std::unique_ptr<StdoutCapture> output;
    void SetUp() override {
        output.reset(new StdoutCapture);
        folder.reset(new GameFolder);
        ASSERT_TRUE(folder->ok());
        fakeNow() = 100000;
        Clock::setSource(fakeClock);
    }
    void TearDown() override {
        Clock::setSource(nullptr);
        folder.reset();
        std::string text = output->text();
        output.reset();
        if (HasFailure()) std::printf("--- the game's output ---\n%s", text.c_str());
    }
};

}  // namespace

// "in <arena>, ... a full shout carries <reach> of its <width> pixels": a speaker at the
// left wall shouts at full charge; a listener a pixel short of the reach is hurt, one at the
// reach is hit for nothing, one a pixel beyond is not hit at all.
TEST_F(ShoutReach, TheDefaultFightersDescriptionSaysHowFarAFullShoutCarries) {
    const std::string desc = resourceText("character/default/desc.txt");
    ASSERT_FALSE(desc.empty());
    EXPECT_FALSE(contains(desc, "across any arena")) << desc;
    std::smatch claim;
    ASSERT_TRUE(std::regex_search(desc, claim,
                                  std::regex(R"(in ([A-Z][a-z]+)\b[^.:]*a full shout carries (\d+) of its (\d+) pixels)")))
        << desc;
    const std::string name = claim[1];
    const int reach = std::stoi(claim[2]), width = std::stoi(claim[3]);
    std::string folderName;
    for (char ch : name) folderName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // the arena as the game shows it: its description begins with that name
    EXPECT_EQ(0u, resourceText("arena/" + folderName + "/desc.txt").find(name + ","));

    Arena arena;
    arena.rank = RANK_SERVER;
    ASSERT_TRUE(arena.init("arena/" + folderName + "/init.lua"));
    Voices voices;
    arena.addListener(&voices);
    EXPECT_EQ(static_cast<float>(width), arena.max.x - arena.min.x);

    // the speaker, then the listeners at reach - 1, reach, reach + 1 on the same line
    std::vector<std::unique_ptr<ControllerDummy>> pads;
    std::vector<std::unique_ptr<Recorder>> heard;
    std::vector<std::unique_ptr<Character>> fighters;  // gone before their controllers
    const float y = (arena.min.y + arena.max.y) / 2;
    for (int i = 0; i < 4; ++i) {
        fighters.emplace_back(new Character());
        pads.emplace_back(new ControllerDummy());
        heard.emplace_back(new Recorder());
        Character& c = *fighters.back();
        c.rank = RANK_SERVER;
        ASSERT_TRUE(c.init("character/default/init.lua"));
        c.id = i;
        c.controller = pads.back().get();
        arena.addCharacter(&c);
        c.respawn();  // full lungs
        c.position = Vec4(arena.min.x + (i == 0 ? 0 : reach - 2 + i), y, 0, 0);
        c.direction = DIR_RIGHT;
        c.addListener(heard.back().get());
    }
    Character& speaker = *fighters[0];

    pads[0]->buttons[BUTTON_A] = true;  // held until the charge is full and goes out by itself
    for (int n = 0; n < 100 && voices.volumes.empty(); ++n) {
        fakeNow() += 20;
        arena.update(0.02f);
    }
    ASSERT_EQ(1u, voices.volumes.size());
    EXPECT_EQ(speaker.voiceVolume, voices.volumes[0]);

    auto wasHit = [&](int i) {
        for (const Event& e : heard[i]->events)
            if (e.type == EVENT_CHARACTER && e.code == 256) return true;
        return false;
    };
    EXPECT_TRUE(wasHit(1));
    EXPECT_LT(fighters[1]->hp, fighters[1]->maxHp);
    EXPECT_TRUE(wasHit(2));
    EXPECT_EQ(fighters[2]->maxHp, fighters[2]->hp);
    EXPECT_FALSE(wasHit(3));
    EXPECT_EQ(fighters[3]->maxHp, fighters[3]->hp);
}
