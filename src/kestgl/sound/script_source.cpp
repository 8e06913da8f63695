/*
 * Feeds a playing ring by asking the script for each chunk, and answers the full length at once,
 * before the bytes arrive.
 */
#include "sound/script_source.h"

#include <cstring>

#include "sound/pcm.h"
#include "win32/message.h"

int ScriptSource::Read(std::uint8_t* dest, std::uint32_t n) {
    std::uint32_t offset = 0;
    if (buffer_.OffsetInLock(dest, &offset)) {
        // The destination less its offset in the lock is the ring's start, which RingHolds checks
        // addresses against.
        ringBase_ = reinterpret_cast<std::uintptr_t>(dest) - offset;
    }
    if (buffer_.IsPlaying()) {
        win::postMessage(buffer_.post.window, buffer_.post.playBuffer, PostWord(dest),
                         static_cast<std::int32_t>(n));
    } else {
        std::memset(dest, SilenceByte(buffer_.format), n);
    }
    return static_cast<int>(n);
}

bool ScriptSource::RingHolds(std::uint32_t address, std::uint32_t n) const {
    const std::uintptr_t base = ringBase_;
    if (!base || !buffer_.dsBuffer) return false;
    // The sum is taken in 64 bits, so a large n cannot wrap past the check.
    const std::uint64_t a = address;
    return a >= base && a + n <= static_cast<std::uint64_t>(base) + buffer_.dsBytes;
}
