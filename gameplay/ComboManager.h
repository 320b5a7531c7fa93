#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "core/Event.h"

// One combo: a script function (a registry reference of the fighter's script state) and
// the steps that call it, one mask of event-code bits per step. A step matches an event
// whose code shares a bit with its mask.
struct Combo {
    int32_t ref = 0;
    std::vector<int32_t> codes;
};

// Watches one fighter's events (it is the fighter's first listener) and compares their
// recent history with the fighter's combos. The history is the listener's queue, oldest
// first. A held code is one entry; a code-0 entry (a pause) ends the sequence: the next
// event with another code starts a new history once the clock is past the gap.
//
// A successful comparison is recorded in `matched`; the fighter takes it at once
// (takeMatch), which starts the combo function, so a match is never held beyond the
// pass that made it.
class ComboManager : public EventListener {
public:
    // Milliseconds after the end of the newest entry past which a new event starts afresh.
    static const uint32_t GAP_MS = 400;

    ComboManager() {}
    ~ComboManager() override;

    // Drops every combo, the match and the history; newEvent keeps its value.
    void clear() override;
    void onEvent(const Event* e) override;

    // Compares the history with the combos when something arrived since the last
    // comparison; the first combo (in the order added) that matches is recorded in
    // `matched` and the history is emptied.
    void matchCombos();

    // Binds a sequence of masks to a function reference and sets newEvent. One binding per
    // sequence, the first: for a sequence that is bound already the reference is not kept
    // and is given back (0 when it was kept) so that the caller can release it.
    int32_t addCombo(int32_t ref, const std::vector<int32_t>& codes);
    // The combo bound to exactly that sequence, or null.
    const Combo* findCombo(const std::vector<int32_t>& codes) const;

    // Releases the recorded match and gives its function reference (0 when there is none).
    int32_t takeMatch();

    std::list<Event>& history() { return queue; }

    bool newEvent = false;
    std::list<Combo> combos;
    const Combo* matched = nullptr;
};
