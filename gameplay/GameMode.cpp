/*
 * Fighter-list handling shared by game modes: clearing and destruction drop only the pointers, and
 * addCharacter keeps ids unique.
 */
#include "gameplay/GameMode.h"

#include "gameplay/Character.h"

GameMode::~GameMode() {
    characters.clear();
    arena = nullptr;
    running = false;
}

void GameMode::clear() {
    characters.clear();
    arena = nullptr;
    running = false;
}

void GameMode::addCharacter(Character* c) {
    if (!c) return;
    for (const Character* listed : characters)
        if (listed->id == c->id) return;
    characters.push_back(c);
}
