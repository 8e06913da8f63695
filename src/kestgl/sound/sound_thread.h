// The base of the sound subsystem's worker threads: one thread per object,
// started and stopped from the machine's thread, told to end by a quit
// message in its queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/sync.h"

class SoundThread {
public:
    SoundThread() = default;
    // Subclasses call Stop in their own destructors: the thread runs their Run.
    virtual ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // True when started; false when already running, or the thread could
    // not be made.
    bool Start();
    // Asks the thread to quit until it has, then joins it. At once when it
    // never started.
    void Stop();
    bool IsRunning() const { return running.load() != 0; }

protected:
    // The thread's body; answers its exit code. Waits on its events together
    // with the thread's queue and calls TakeQueuedMessages on queue input.
    virtual std::uint32_t Run() = 0;
    // Removes every queued message; a quit message clears `running`.
    void TakeQueuedMessages();

    std::atomic<std::uint8_t> running{0};

private:
    static std::uint32_t ThreadProc(void* param);

    kern::Handle threadHandle = 0;
    std::atomic<std::uint32_t> threadId{0};  // read by the thread itself
};
