// The source of a memory buffer: PCM that scripts append block by block.
// LINEAR: a queue of sound to play once, each block freed once read.
// CIRCULAR: the blocks are kept and the whole list plays again and again.
// It keeps its buffer's data length (dataBytes) and reads its kind, format
// and `busy` (BufferShared); the buffer kind is MemorySoundBuffer.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "sound/buffer_shared.h"
#include "sound/pcm_source.h"

struct PcmBlock {
    std::vector<std::uint8_t> data;
    std::uint32_t readIndex = 0;  // bytes of it already read
};

class MemorySource final : public PcmSource {
public:
    explicit MemorySource(BufferShared& buffer) : buffer_(buffer), cursor_(blocks_.end()) {}
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    // Takes a copy of every block of `source` (the source of a copy of this
    // buffer, under its `busy`): the unread bytes (LINEAR) or all of them
    // (CIRCULAR), the cursor at the first.
    void CopyBlocksOf(const MemorySource& source);
    // Drops every block: the data is empty.
    void Close();
    // The cursor to the first block (a new mode).
    void Restart() { cursor_ = blocks_.begin(); }
    // Adds count bytes, with pad > 0 bytes of silence first, or pad < 0
    // bytes cut from the end first; false when the data would grow past
    // what a sound may hold. Under `busy`.
    bool Append(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad);
    // The lengths of the blocks (takes `busy`).
    std::vector<std::uint32_t> BlockLengths();

private:
    bool Circular() const { return buffer_.kind == SourceKind::MemoryCircular; }
    void Cut(std::int64_t bytes);

    BufferShared& buffer_;
    std::list<PcmBlock> blocks_;
    // The block being read; blocks.end() when there is none (the data has
    // ended until the next rewind). LINEAR: always the first block.
    std::list<PcmBlock>::iterator cursor_;
};
