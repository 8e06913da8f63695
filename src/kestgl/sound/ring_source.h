// The source of a stream ring as the ring reads it (sound/stream_ring.h):
// the position read in the current data, and the bytes read from the
// source that the ring does not hold yet (a loop's new pass put in its
// places stops at a chunk's start), which the next read gives first. The
// file source, when the ring plays a file, is the same source: only a file
// switches to a follow-on file. Called under the buffer's busy flag, as the
// ring calls it.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/buffer_shared.h"
#include "sound/pcm.h"
#include "sound/pcm_source.h"

class RingSource {
public:
    // The source read, and the same as a file source when it is a file
    // (null otherwise).
    void Set(PcmSource* source, FileSource* file) {
        source_ = source;
        file_ = file;
    }
    FileSource* File() const { return file_; }

    // Up to n bytes, the carried ones first: the count, or negative on a
    // read error; none once drained.
    int Read(std::uint8_t* dest, std::uint32_t n);
    // Reads into the run from byte `from` on, stopping at the first short
    // read: the bytes read, or -1 on an error.
    std::int64_t ReadInto(const PcmRun& run, std::uint32_t from);
    // The source to the start of its data, or to byte `offset`; false when
    // it cannot move.
    bool Rewind();
    bool Seek(std::int64_t offset);
    // The file source switched to the follow-on file, in the buffer's format
    // when it has one; a buffer without takes the file's.
    bool OpenNext(const SoundName& name, BufferShared& buffer);
    // The source has moved to byte `at` of its data: nothing carried, and
    // its reads give what it holds.
    void Moved(std::int64_t at);

    // Bytes of the current data read so far.
    std::int64_t Position() const { return position_; }
    // The reads taken as having reached byte `at` of the data (the end
    // after which the ring writes again what follows it).
    void SetPosition(std::int64_t at) { position_ = at; }
    // The bytes [first, last), read last, which the ring does not hold:
    // the next reads give them first, in place of any carried before, and
    // the position goes back by their count.
    void Unread(const std::uint8_t* first, const std::uint8_t* last);
    // The data has ended with silence after it in the ring: reads give
    // nothing until the source moves (a loop left after the refills had
    // read on into its next pass).
    void Drain() { drained_ = true; }

private:
    PcmSource* source_ = nullptr;
    FileSource* file_ = nullptr;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> carry_;
    bool drained_ = false;
};
