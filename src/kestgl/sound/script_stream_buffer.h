// A streaming sound fed by the script chunk by chunk while it plays: each
// refill posts the play-buffer message with the chunk's address and length,
// and the machine's thread writes the script's bytes there.
#pragma once

#include <cstdint>

#include "sound/sound_buffer.h"

class ScriptStreamBuffer : public SoundBuffer {
public:
    explicit ScriptStreamBuffer(bool registerWithDevice);
    ~ScriptStreamBuffer() override;

    bool Open(const char* name) override;
    bool OpenNext(const char* name) override;
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Close() override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    // The fourth value: sample frames per chunk.
    bool SetFormat(int channels, int bits, int rate, int frames) override;
    bool AppendData(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad) override;
    bool CheckCompatible(const char* name) override;
    SoundBuffer* Copy() const override;

    // Whether [address, address + n) lies in this buffer's ring: the check a
    // posted address passes before the script's bytes are written there.
    bool RingHolds(std::uint32_t address, std::uint32_t n) const;

private:
    std::atomic<std::uintptr_t> ringBase{0};  // learned by the first refill
};
