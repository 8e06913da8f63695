// A sound whose PCM scripts append block by block. LINEAR: a queue of sound
// to play once, each block freed once read. CIRCULAR: the blocks are kept and
// the whole list plays again and again; appends are refused while it plays.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "sound/sound_buffer.h"

struct PcmBlock {
    std::vector<std::uint8_t> data;
    std::uint32_t readIndex = 0;  // bytes of it already read
};

class MemorySoundBuffer : public SoundBuffer {
public:
    explicit MemorySoundBuffer(bool registerWithDevice);
    // A copy of every block: the unread bytes (LINEAR) or all of them
    // (CIRCULAR), the cursor at the first.
    MemorySoundBuffer(const MemorySoundBuffer& source);
    ~MemorySoundBuffer() override;

    std::uint32_t GetPlayedBytes() override;
    bool Open(const char* name) override;
    bool OpenNext(const char* name) override;
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Close() override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    bool SetFormat(int channels, int bits, int rate, int mode) override;
    bool AppendData(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad) override;
    bool CheckCompatible(const char* name) override;
    SoundBuffer* Copy() const override;

    bool Circular() const { return Kind() == SourceKind::MemoryCircular; }
    // For tests and the natives, under `busy`: the lengths of the blocks.
    std::vector<std::uint32_t> BlockLengths();

private:
    void Cut(std::int64_t bytes);
    // A CIRCULAR buffer's data grew or shrank while it was stopped: its end
    // cue moves to the new end, and the ring is filled again.
    void FollowChangedData();

    std::list<PcmBlock> blocks;
    // The block being read; blocks.end() when there is none (the data has
    // ended until the next rewind). LINEAR: always the first block.
    std::list<PcmBlock>::iterator cursor;
};
