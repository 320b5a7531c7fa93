/*
 * Plays sounds by name: every play form goes through playOn, which takes the cached sample or
 * loads it, then starts its chunk once. load reads the file through Resource, decodes it from
 * memory and caches the sample even when decoding fails, so a broken file is decoded only once and
 * then stays silent. clear frees every sample and calls Mix_Quit at most once per process.
 */
#include "core/Sound.h"

#include <memory>
#include <vector>

#include "core/Log.h"
#include "core/Resource.h"

namespace Sound {

namespace {

// Frees a sample with the file and the decoded chunk it holds.
struct FreeSample {
    void operator()(Sample* sample) const {
        delete[] sample->bytes;
        if (sample->chunk) Mix_FreeChunk(sample->chunk);
        delete sample;
    }
};
using OwnedSample = std::unique_ptr<Sample, FreeSample>;

// Owns its samples: what clear() has not freed goes when the process ends.
std::vector<OwnedSample> cache;
float soundVolume = 1.0f;
float musicVolume = 1.0f;
// SDL_mixer 1.2.12 frees the same block again on a second Mix_Quit in one process.
bool mixerQuit = false;

void playOn(const std::string& name, int channel) {
    Sample* sample = find(name);
    if (!sample) sample = load(name);
    if (!sample) {
        Log::fail("Sound.play: Nie udalo sie wczytac dzwieku \"%s\"", name.c_str());
        return;
    }
    // Zero loops plays once, -1 ticks sets no time limit, and channel -1 takes the first free
    // channel.
    if (sample->chunk) Mix_PlayChannelTimed(channel, sample->chunk, 0, -1);
}

}  // namespace

bool init(int channels) {
    if (!(Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG)) {
        Log::fail("Sound.init: Nie udalo sie uruchomic dekodera ogg");
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) < 0) {
        Log::fail("Sound.init: Nie udalo sie uruchomic dzwieku");
        return false;
    }
    if (Mix_AllocateChannels(channels) < channels) {
        Log::fail("Sound.init: Nie udalo sie zaalokowac kanalow (%d)", channels);
        return false;
    }
    return true;
}

void clear() {
    cache.clear();
    if (!mixerQuit) {
        Mix_Quit();
        mixerQuit = true;
    }
    Log::ok("Sound.clear: Wyczyszczono");
}

void update(float) {}

void play(const std::string& name, float) { playOn(name, -1); }

void playMusic(const std::string& name, float) { playOn(name, -1); }

void play(const std::string& name, int channel) { playOn(name, channel); }

Sample* load(const std::string& name) {
    // Owned from the start, so returning on a failed read frees the sample through FreeSample.
    OwnedSample sample(new Sample{name, nullptr, nullptr, 0});
    sample->bytes = Resource::read(name);
    sample->size = Resource::lastSize();
    if (!sample->bytes) return nullptr;
    // The RWops reads the kept bytes in place and is freed by the mixer after decoding (freesrc
    // 1).
    sample->chunk = Mix_LoadWAV_RW(SDL_RWFromMem(sample->bytes, static_cast<int>(sample->size)), 1);
    cache.push_back(std::move(sample));
    return cache.back().get();
}

Sample* find(const std::string& name) {
    for (const OwnedSample& sample : cache)
        if (sample->name == name) return sample.get();
    return nullptr;
}

void pause(int channel) { Mix_Pause(channel); }
void resume(int channel) { Mix_Resume(channel); }
void halt(int channel) { Mix_HaltChannel(channel); }

void stop(int channel) {
    Mix_HaltChannel(channel);
    Mix_Resume(channel);
}

bool isPlaying(int channel) { return Mix_Playing(channel) != 0; }

void setSoundVolume(float volume) { soundVolume = volume; }
void setMusicVolume(float volume) { musicVolume = volume; }
float getSoundVolume() { return soundVolume; }
float getMusicVolume() { return musicVolume; }

}  // namespace Sound
