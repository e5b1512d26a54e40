// Waiting in tests: a condition checked every few milliseconds until it holds or time runs out.
#include "tests/support/wait_until.h"

#include <thread>

namespace ui::test {

bool waitUntil(
    const std::function<bool()>& condition, Clock::duration timeout, Clock::duration interval)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

} // namespace ui::test
