#include "core/Sound.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Log.h"
#include "core/Resource.h"

using namespace testsupport;

namespace {

const char* const HIT = "sound/hit.ogg";      // 0.22 s
const char* const SHOUT = "sound/say_shout.ogg";  // 0.62 s

struct SoundTest : ::testing::Test {
    TempDir dir;
    size_t readFrom = 0;  // bytes of the disk output already looked at

    void SetUp() override {
        for (const char* name : {HIT, SHOUT})
            writeFile(name, readFile(sourceDir() + "/data/" + name));
    }
    void TearDown() override {
        Sound::clear();
        SDL_Quit();
    }

    // The disk driver writes the mixed output to a file, about 40 times faster than real time.
    void useDiskAudio() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir.path() + "/out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }

    // Waits until every channel is free, then for one more mixed buffer, and gives the
    // 16-bit samples written since the last call.
    std::vector<int16_t> outputOfPlay() {
        EXPECT_TRUE(waitUntil([] { return Mix_Playing(-1) == 0; }));
        size_t size = readFile("out.raw").size();
        EXPECT_TRUE(waitUntil([&] { return readFile("out.raw").size() > size + 16384; }));
        std::string raw = readFile("out.raw");
        std::vector<int16_t> samples((raw.size() - readFrom) / 2);
        memcpy(samples.data(), raw.data() + readFrom, samples.size() * 2);
        readFrom = raw.size();
        return samples;
    }
};

struct Span {
    size_t frames = 0;  // stereo frames from the first to the last non-zero sample
    int peak = 0;
};

Span soundIn(const std::vector<int16_t>& samples) {
    Span span;
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) continue;
        if (first == samples.size()) first = i;
        last = i;
        span.peak = std::max(span.peak, std::abs(static_cast<int>(samples[i])));
    }
    if (first < samples.size()) span.frames = (last - first) / 2 + 1;
    return span;
}

}  // namespace

TEST_F(SoundTest, InitOpensStereo44kWith32Channels) {
    useDiskAudio();
    ASSERT_TRUE(Sound::init(32));
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
    EXPECT_EQ(freq, 44100);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(Mix_AllocateChannels(-1), 32);
}

TEST_F(SoundTest, WithoutAudioDeviceTheGameGoesOnSilently) {
    setenv("SDL_AUDIODRIVER", "nosuchdevice", 1);
    StdoutCapture out;
    EXPECT_FALSE(Sound::init(32));
    EXPECT_TRUE(contains(out.text(), "FAIL: Sound.init: Nie udalo sie uruchomic dzwieku\n"));
    Sound::play(HIT, 1.0f);
    Sound::playMusic(SHOUT, 1.0f);
    EXPECT_FALSE(Sound::isPlaying(-1));
    Sound::clear();
    EXPECT_TRUE(contains(out.text(), "OK  : Sound.clear: Wyczyszczono\n"));
    // A second clear (here from TearDown) must not take the mixer library down twice.
}

TEST_F(SoundTest, PlayMixesTheFileOnceIntoTheOutput) {
    useDiskAudio();
    ASSERT_TRUE(Sound::init(32));
    Span silence = soundIn(outputOfPlay());
    EXPECT_EQ(silence.frames, 0u);

    Sound::play(HIT, 1.0f);
    Span hit = soundIn(outputOfPlay());
    EXPECT_NEAR(static_cast<double>(hit.frames), 0.22 * 44100, 0.02 * 44100);
    EXPECT_GT(hit.peak, 8000);

    // Music is played the same way: once, not looped.
    Sound::playMusic(SHOUT, 1.0f);
    Span shout = soundIn(outputOfPlay());
    EXPECT_NEAR(static_cast<double>(shout.frames), 0.62 * 44100, 0.02 * 44100);
}

TEST_F(SoundTest, VolumesAreStoredButNotApplied) {
    useDiskAudio();
    ASSERT_TRUE(Sound::init(32));
    EXPECT_EQ(Sound::getSoundVolume(), 1.0f);
    EXPECT_EQ(Sound::getMusicVolume(), 1.0f);
    Sound::setSoundVolume(0.5f);
    Sound::setMusicVolume(0.25f);
    EXPECT_EQ(Sound::getSoundVolume(), 0.5f);
    EXPECT_EQ(Sound::getMusicVolume(), 0.25f);

    outputOfPlay();
    Sound::play(HIT, 1.0f);
    int loud = soundIn(outputOfPlay()).peak;
    Sound::play(HIT, 0.1f);
    int quiet = soundIn(outputOfPlay()).peak;
    EXPECT_GT(loud, 8000);
    EXPECT_EQ(quiet, loud);
}

TEST_F(SoundTest, SameNameIsDecodedOnceAndPlaysOnTheNextFreeChannel) {
    ASSERT_TRUE(Sound::init(32));
    // The dummy driver plays in real time: held still, no channel ends whatever the pace.
    SDL_PauseAudio(1);
    StdoutCapture out;
    Sound::play(SHOUT, 1.0f);
    Sound::Sample* first = Sound::find(SHOUT);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->chunk, nullptr);
    EXPECT_EQ(first->size, readFile(SHOUT).size());

    // From the cache: the file is no longer needed.
    std::remove(SHOUT);
    Sound::play(SHOUT, 1.0f);
    EXPECT_EQ(Sound::find(SHOUT), first);
    EXPECT_TRUE(Sound::isPlaying(0));
    EXPECT_TRUE(Sound::isPlaying(1));
    EXPECT_FALSE(Sound::isPlaying(2));
    EXPECT_FALSE(contains(out.text(), "FAIL"));
}

TEST_F(SoundTest, NoFreeChannelPlaysNothing) {
    ASSERT_TRUE(Sound::init(2));
    SDL_PauseAudio(1);  // no channel ends meanwhile
    StdoutCapture out;
    for (int i = 0; i < 3; ++i) Sound::play(SHOUT, 1.0f);
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_FALSE(contains(out.text(), "FAIL"));
}

TEST_F(SoundTest, UnreadableNamesAreReportedAtEveryPlayAndNotCached) {
    ASSERT_TRUE(Sound::init(32));
    for (std::string name : {"sound/none.ogg", ""}) {
        SCOPED_TRACE(name);
        StdoutCapture out;
        Sound::play(name, 1.0f);
        Sound::playMusic(name, 1.0f);
        std::string text = out.text();
        size_t resourceLines = 0, soundLines = 0;
        for (const std::string& line : lines(text)) {
            if (contains(line, "FAIL: Resource.")) ++resourceLines;
            if (contains(line, "FAIL: Sound.play: Nie udalo sie wczytac dzwieku \"" + name + "\"")) ++soundLines;
        }
        EXPECT_EQ(resourceLines, 2u) << text;
        EXPECT_EQ(soundLines, 2u) << text;
        EXPECT_EQ(Sound::find(name), nullptr);
    }
}

TEST_F(SoundTest, UndecodableFileIsCachedSilently) {
    ASSERT_TRUE(Sound::init(32));
    writeFile("sound/bad.ogg", "OggS but not really");
    StdoutCapture out;
    Sound::play("sound/bad.ogg", 1.0f);
    Sound::Sample* sample = Sound::find("sound/bad.ogg");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->chunk, nullptr);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(out.text(), "");
}

TEST_F(SoundTest, GameSoundsDecodeFromTheArchive) {
    std::remove(HIT);
    std::remove(SHOUT);
    for (const char* file : {"data.ini", "vesmora.res"}) writeFile(file, readFile(gameDir() + "/" + file));
    ASSERT_TRUE(Resource::open("data.ini"));
    ASSERT_TRUE(Sound::init(32));
    const char* names[] = {"sound/say_ha.ogg", "sound/say_hey.ogg", "sound/say_shout.ogg",
                           "sound/say_mumble.ogg", "sound/hit.ogg", "sound/defend.ogg",
                           "sound/jump.ogg", "sound/breath.ogg", "sound/menu_move.ogg",
                           "sound/menu_select.ogg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Sound::Sample* sample = Sound::load(name);
        ASSERT_NE(sample, nullptr);
        EXPECT_NE(sample->chunk, nullptr);
        EXPECT_LT(sample->size, 8000u);
    }
    Resource::clear();
}

// The cache owns its samples: whatever it holds when a process ends without Sound::clear goes
// with it. The sanitizer build runs the body again in a child process with leak detection on
// (the suite itself runs without it).
TEST(SoundCacheTest, SamplesLeftInTheCacheAreFreedWhenTheProcessEnds) {
#ifndef VESMORA_SANITIZED
    GTEST_SKIP() << "leaks are seen by the sanitizer build";
#else
    if (ranInLeakCheckedChild()) return;
    TempDir dir;
    writeFile(HIT, readFile(sourceDir() + "/data/" + HIT));
    writeFile("sound/bad.ogg", "OggS but not really");
    ASSERT_TRUE(Sound::init(32));
    Sound::play(HIT, 1.0f);
    Sound::play("sound/bad.ogg", 1.0f);
    ASSERT_NE(Sound::find(HIT), nullptr);
    EXPECT_NE(Sound::find(HIT)->chunk, nullptr);
    EXPECT_NE(Sound::find("sound/bad.ogg"), nullptr);
    // No Sound::clear, and the mixer is left open: the process ends as one that never reached
    // its shutdown.
#endif
}
