// Waits with a deadline: a test that waits for another thread fails instead
// of hanging when the other side never comes.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::milliseconds kWaitDeadline{10000};

// Polls until done() holds or the deadline passes; answers done().
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds deadline = kWaitDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace testing_support
