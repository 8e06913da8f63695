// The one exclusion between a sound buffer's notification thread and the
// machine's thread: an atomic owner word taken by test-and-set, waited on
// with short sleeps. The owning thread may take it again (a seek that
// refills, an end that rewinds), so every source operation can hold it.
#pragma once

#include <atomic>
#include <cstdint>

class BusyFlag {
public:
    // Natives wait 10 ms between tries, notification threads 100 ms.
    static constexpr std::uint32_t MACHINE_SLEEP_MS = 10;
    static constexpr std::uint32_t THREAD_SLEEP_MS = 100;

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
    BusyGuard(BusyFlag& flag, std::uint32_t sleepMs) : flag_(flag) { flag_.Acquire(sleepMs); }
    ~BusyGuard() { flag_.Release(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    BusyFlag& flag_;
};
