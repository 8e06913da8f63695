/*
 * Implements a recursive lock keyed by thread id, with owner word 0 meaning free and a per-thread
 * flag choosing the wait between tries.
 */
#include "sound/busy_flag.h"

#include "kernel/sync.h"
#include "win32/message.h"

namespace {

thread_local bool gOnNotificationThread = false;

}  // namespace

void BusyFlag::OnNotificationThread() { gOnNotificationThread = true; }

std::uint32_t BusyFlag::CallerSleepMs() {
    return gOnNotificationThread ? kThreadSleepMs : kMachineSleepMs;
}

void BusyFlag::Acquire(std::uint32_t sleepMs) {
    const std::uint32_t me = win::currentThreadId();
    if (owner_.load(std::memory_order_acquire) == me) {
        depth_++;
        return;
    }
    std::uint32_t expected = 0;
    while (!owner_.compare_exchange_strong(expected, me, std::memory_order_acquire)) {
        // A failed exchange writes the current owner into expected; without this reset the next
        // try could take the lock from that owner.
        expected = 0;
        kern::sleep(sleepMs);
    }
    depth_ = 1;
}

void BusyFlag::Release() {
    if (--depth_ == 0) owner_.store(0, std::memory_order_release);
}

bool BusyFlag::HeldByCaller() const {
    return owner_.load(std::memory_order_acquire) == win::currentThreadId();
}
