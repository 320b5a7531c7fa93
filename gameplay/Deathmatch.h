#pragma once
#include <cstdint>

#include "gameplay/GameMode.h"

namespace GameModes {

// Last fighter standing. Every half second of a round the listed fighters are counted; when
// at most one of two or more is alive the round is over: everyone is DISABLED, one second
// later respawned where they stand (still DISABLED), and about one more second later set
// free for the next round. With fewer than two fighters a round never ends.
//
// Timers (f32 seconds): checkTimer runs from 0 to 0.5 while a round is fought and is -1
// once it is over; endTimer counts the seconds since the round ended and keeps its value
// while the next round is fought.
//
// State block (8 bytes, little-endian):
//   0 f32 checkTimer    4 f32 endTimer
//
// draw shows the arena, then under each listed fighter's feet a health bar (8 pixels high)
// and an air bar (4 pixels) of 96 pixels, in window pixels; nothing at rank 2.
class Deathmatch : public GameMode {
public:
    static const int32_t STATE_SIZE = 8;
    // Seconds of a round between two counts of the living.
    static constexpr float CHECK_INTERVAL = 0.5f;
    // Seconds from the end of a round to the respawn, and to the next round.
    static constexpr float RESPAWN_TIME = 1.0f;
    static constexpr float RESTART_TIME = 2.0f;
    // Width of the bars in pixels.
    static constexpr float BAR_WIDTH = 96.0f;

    Deathmatch() {}

    uint8_t* serialize(int32_t* size) override;
    void deserialize(const uint8_t* block) override;

    // clear, then both timers := 0.
    void init() override;
    void update(float dt) override;
    void draw() override;
    // As GameMode's, and releases the state block.
    void clear() override;
    void start() override { running = true; }
    int32_t getType() override { return 0; }
    int32_t getMinPlayers() override { return 1; }
    int32_t getMaxPlayers() override { return 64; }

    // The filled share of a bar: value / capacity, where a value below 0 counts as 0 and a
    // capacity of 0 or less (or a result that is not a number) gives an empty bar. Not
    // limited to 1.
    static float barShare(float value, float capacity);

    float checkTimer = 0;
    float endTimer = 0;

private:
    void setDisabled(bool disabled);
};

}  // namespace GameModes
