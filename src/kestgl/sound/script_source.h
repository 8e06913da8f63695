// The source of a streaming sound fed by the script chunk by chunk while it
// plays: each read posts the play-buffer message with the chunk's address
// and length, and the machine's thread writes the script's bytes there. It
// reads its buffer's lock, state and format (BufferShared); the buffer kind
// is ScriptStreamBuffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/buffer_shared.h"
#include "sound/pcm_source.h"

class ScriptSource final : public PcmSource {
public:
    explicit ScriptSource(const BufferShared& buffer) : buffer_(buffer) {}

    // Asks for the bytes while the sound plays, silence while it does not;
    // the stream never ends by itself.
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Rewind() override { return true; }
    // A stream has no places to go to.
    bool Seek(std::int64_t) override { return false; }

    // Whether [address, address + n) lies in the buffer's ring: the check a
    // posted address passes before the script's bytes are written there.
    bool RingHolds(std::uint32_t address, std::uint32_t n) const;

private:
    const BufferShared& buffer_;
    std::atomic<std::uintptr_t> ringBase_{0};  // learned by the first refill
};
