// A sound whose PCM scripts append block by block (sound/memory_source.h):
// LINEAR plays each block once, CIRCULAR the whole list again and again,
// and refuses appends while it plays.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/memory_source.h"
#include "sound/sound_buffer.h"

class MemorySoundBuffer final : public SoundBuffer {
public:
    explicit MemorySoundBuffer(bool registerWithDevice);
    // A copy of every block: the unread bytes (LINEAR) or all of them
    // (CIRCULAR), the cursor at the first.
    MemorySoundBuffer(const MemorySoundBuffer& source);
    ~MemorySoundBuffer() override;
    SoundBuffer* Copy() const override { return new MemorySoundBuffer(*this); }

    // The format and mode: kAsSndLinear or kAsSndCircular (any mode with the
    // circular bit plays again and again).
    bool SetFormat(int channels, int bits, int rate, int mode);
    // Adds PCM data; pad > 0 silence first, pad < 0 cuts first.
    bool AppendData(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad);

    bool Circular() const { return Kind() == SourceKind::MemoryCircular; }
    // For tests and the natives: the lengths of the blocks.
    std::vector<std::uint32_t> BlockLengths() { return source_.BlockLengths(); }
    // Reads the source directly, as the ring does (tests).
    MemorySource& Source() { return source_; }

private:
    // A CIRCULAR buffer's data grew or shrank while it was stopped: its end
    // cue moves to the new end, and the ring is filled again.
    void FollowChangedData();

    MemorySource source_;
};
