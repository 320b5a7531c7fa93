/*
 * Keeps a fighter's recent events as a history and compares it with the fighter's combos. onEvent
 * appends each change of event code and ignores a repeat of the newest code. When the newest entry
 * ended more than GAP_MS ago, it empties the history first, and it sets newEvent. matchCombos acts
 * only while newEvent is set, records the first full match in matched and empties the history;
 * takeMatch hands the reference over.
 */
#include "gameplay/ComboManager.h"

#include <cstddef>
#include <cstdint>

#include "core/Clock.h"

ComboManager::~ComboManager() {}

void ComboManager::clear() {
    combos.clear();
    matched = nullptr;
    EventListener::clear();
}

void ComboManager::onEvent(const Event* e) {
    if (!e) return;
    const uint32_t now = Clock::ms();
    if (!queue.empty()) {
        Event& last = queue.back();
        // For a non-zero newest code the end becomes now, so the gap test below can only trip when
        // the newest entry has code 0, whose end stays as it was.
        if (last.code != 0) last.end = static_cast<int32_t>(now);
        if (e->code == last.code) return;  // a held state is one entry
        // the clock wraps: only the unsigned distance from the end counts
        if (now - static_cast<uint32_t>(last.end) > GAP_MS) EventListener::clear();
    }
    queue.push_back(*e);
    newEvent = true;
}

void ComboManager::matchCombos() {
    if (!newEvent) return;
    newEvent = false;
    if (queue.empty()) return;
    for (const Combo& combo : combos) {
        if (combo.codes.empty()) continue;
        size_t step = 0;
        for (const Event& e : queue) {
            if (e.code == 0) continue;
            if (combo.codes[step] & e.code) {
                if (++step == combo.codes.size()) {
                    EventListener::clear();
                    matched = &combo;
                    return;
                }
            } else {
                step = 0;  // the entry that broke the sequence is not tried as its start
            }
        }
    }
}

int32_t ComboManager::addCombo(int32_t ref, const std::vector<int32_t>& codes) {
    newEvent = true;
    if (const Combo* bound = findCombo(codes)) return bound->ref == ref ? 0 : ref;
    combos.push_back(Combo{ref, codes});
    return 0;
}

const Combo* ComboManager::findCombo(const std::vector<int32_t>& codes) const {
    for (const Combo& combo : combos)
        if (combo.codes == codes) return &combo;
    return nullptr;
}

int32_t ComboManager::takeMatch() {
    int32_t ref = matched ? matched->ref : 0;
    matched = nullptr;
    return ref;
}
