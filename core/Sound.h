#pragma once
#include <SDL/SDL_mixer.h>

#include <cstdint>
#include <string>

// Sound files played by name through SDL_mixer. A file is read through the resource
// manager and decoded once; the cache owns every decoded sample and keeps it until clear(),
// or until the process ends when clear() never runs.
// Every play starts the sample once on the first free mixing channel. The two volumes
// are stored for the menus and not applied: everything plays at full loudness.
namespace Sound {

struct Sample {
    std::string name;   // resource name the sample was loaded under
    Mix_Chunk* chunk;   // null when decoding failed
    char* bytes;        // the file, kept until the cache is cleared
    uint32_t size;
};

// Opens the mixer: 44100 Hz, signed 16-bit little-endian, stereo, 2048-frame chunks,
// OGG decoder, `channels` mixing channels. False (with a fail line) when it cannot.
bool init(int channels);
// Frees every sample and stops the mixer library (the device closes with SDL).
void clear();
// Per-frame hook; does nothing.
void update(float dt);

// Plays once on the first free channel; nothing plays when none is free. A name that
// cannot be read logs a fail line (at every try); an undecodable file plays nothing.
// Pass the volume as a float: an int picks the channel form below.
void play(const std::string& name, float volume);
// The same as play().
void playMusic(const std::string& name, float volume);
// Plays once on the given channel.
void play(const std::string& name, int channel);

// Reads, decodes and caches a sound; null (nothing cached) when it cannot be read.
Sample* load(const std::string& name);
// The cached sample of exactly that name, or null.
Sample* find(const std::string& name);

void pause(int channel);
void resume(int channel);
void halt(int channel);
void stop(int channel);
bool isPlaying(int channel);

void setSoundVolume(float volume);
void setMusicVolume(float volume);
float getSoundVolume();
float getMusicVolume();

}  // namespace Sound
