// Waiting in tests for what another thread or process does: a test tries the
// condition it needs until it holds, and never sleeps a fixed time for the
// order of events. The bound is only where it gives up: generous, since a
// loaded machine (several suites at once) can lag by seconds, and a test
// that passes waits no longer than its condition takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace awtest {

// How long a condition is given by default before the test fails (ms).
inline constexpr int kPatienceMs = 30000;

// Tries done() until it holds: true as soon as it does, false when it still
// does not after timeoutMs. Between tries it calls between (a test with an
// event loop dispatches its events there), or else sleeps 5 ms.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs = kPatienceMs,
                       const std::function<void()>& between = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        if (between) {
            between();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

}  // namespace awtest
