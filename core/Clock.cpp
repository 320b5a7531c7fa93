/*
 * Hands out milliseconds from a swappable source, falling back to a steady clock counted from its
 * first reading.
 */
#include "core/Clock.h"

#include <atomic>
#include <chrono>

namespace {

uint32_t monotonicMs() {
    static const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The uint32_t cast wraps after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::atomic<Clock::Source> source{nullptr};

}  // namespace

uint32_t Clock::ms() {
    Source s = source.load(std::memory_order_acquire);
    return s ? s() : monotonicMs();
}

void Clock::setSource(Source s) { source.store(s, std::memory_order_release); }
