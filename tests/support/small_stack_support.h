// Runs a piece of a test on a thread with a small stack, so that a walk that
// recursed once per node would overflow it with a chain of a few thousand
// nodes: a test of "no recursion" need not build a chain long enough to
// overflow the machine's own stack. The machine is used by this one thread
// while the caller waits.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testing_support {

// Runs body on a new thread with stackBytes of stack and waits for it;
// false when the thread could not be started.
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
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace testing_support
