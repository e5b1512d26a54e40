// Waiting in tests: a condition checked every few milliseconds until it holds or time runs out.
#pragma once

#include <chrono>
#include <functional>

namespace ui::test {

using Clock = std::chrono::steady_clock;

/// Calls `condition` every `interval` until it holds (true) or `timeout` passes (false). It is
/// called at least once, and once more after the last sleep, so that a zero timeout still looks.
bool waitUntil(const std::function<bool()>& condition, Clock::duration timeout,
    Clock::duration interval = std::chrono::milliseconds(5));

} // namespace ui::test
