// Runs a piece of a test on a thread with a small stack, so that a walk that
// recursed once per node would overflow it with a chain of a few thousand
// nodes: a test of "no recursion" need not build a chain long enough to
// overflow the machine's own stack. The machine is used by this one thread
// while the caller waits.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace testing_support {

// Generous even for a deep walk under the sanitizers and emulation.
inline constexpr std::chrono::seconds kSmallStackDeadline{300};

// Runs body on a new thread with stackBytes of stack and waits for it;
// false when the thread could not be started. A thread that outlives the
// deadline fails the test and ends the program: it runs on a stack and a
// body this frame owns, and cannot be left behind.
inline bool RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    pthread_t thread;
    const bool started =
        pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);  // the clock pthread_timedjoin_np reads
    until.tv_sec += static_cast<std::time_t>(kSmallStackDeadline.count());
    if (pthread_timedjoin_np(thread, nullptr, &until) != 0) {
        ADD_FAILURE() << "the small-stack thread did not end within " << kSmallStackDeadline.count()
                      << " s";
        std::fflush(stdout);
        std::fprintf(stderr, "RunOnSmallStack: the thread still runs on its stack; aborting\n");
        std::abort();
    }
    return true;
}

}  // namespace testing_support
