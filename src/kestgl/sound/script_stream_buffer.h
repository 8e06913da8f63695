// A streaming sound fed by the script chunk by chunk while it plays
// (sound/script_source.h).
#pragma once

#include <cstdint>

#include "sound/script_source.h"
#include "sound/sound_buffer.h"

class ScriptStreamBuffer final : public SoundBuffer {
public:
    explicit ScriptStreamBuffer(bool registerWithDevice);
    ~ScriptStreamBuffer() override;
    // A stream is not copied.
    SoundBuffer* Copy() const override { return nullptr; }

    // The format; the fourth value: sample frames per chunk.
    bool SetFormat(int channels, int bits, int rate, int frames);
    // Whether [address, address + n) lies in this buffer's ring: the check a
    // posted address passes before the script's bytes are written there.
    bool RingHolds(std::uint32_t address, std::uint32_t n) const {
        return source_.RingHolds(address, n);
    }

private:
    ScriptSource source_;
};
