// A lock: the one exclusion between a sound buffer's notification thread and
// the machine's thread, and the only lock the module takes. It is an atomic
// owner word taken by compare-and-swap; a thread that finds it held is not
// woken when it is released but sleeps between tries (10 ms on the machine's
// thread, 100 ms on a notification thread: CallerSleepMs), so a native may
// wait up to 10 ms past a refill's end, and a refill 100 ms past a native's.
// The owning thread may take it again (a seek that refills, an end that
// rewinds), so every source operation can hold it. It is held only around
// work on the buffer: never across a call into the machine, and never while
// stopping or waiting for the buffer's thread.
#pragma once

#include <atomic>
#include <cstdint>

class BusyFlag {
public:
    // Natives wait 10 ms between tries, notification threads 100 ms.
    static constexpr std::uint32_t kMachineSleepMs = 10;
    static constexpr std::uint32_t kThreadSleepMs = 100;

    // The calling thread is a notification thread from now on.
    static void OnNotificationThread();
    // The sleep between tries on the calling thread.
    static std::uint32_t CallerSleepMs();

    void Acquire(std::uint32_t sleepMs);
    void Release();
    bool HeldByCaller() const;
    bool Held() const { return owner_.load() != 0; }

private:
    std::atomic<std::uint32_t> owner_{0};
    std::uint32_t depth_ = 0;  // touched only by the owner
};

class BusyGuard {
public:
    explicit BusyGuard(BusyFlag& flag) : BusyGuard(flag, BusyFlag::CallerSleepMs()) {}
    BusyGuard(BusyFlag& flag, std::uint32_t sleepMs) : flag_(flag) { flag_.Acquire(sleepMs); }
    ~BusyGuard() { flag_.Release(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    BusyFlag& flag_;
};
