#pragma once
#include <cstdint>

// The role of a game object (fighter, arena, game mode), set by its owner right after
// construction and before init:
//   0 local object            everything runs: script "update", graphics, drawing
//   1 client-side mirror      the script's "update" is never called
//   2 server-side authority   nothing is drawn; a fighter loads no sprites
// Scripts read it from the registry key "_rank"; it decides which game functions they get.
enum Rank { RANK_LOCAL = 0, RANK_MIRROR = 1, RANK_SERVER = 2 };

class ObjectType {
public:
    int32_t rank = RANK_LOCAL;
};
