// What feeds a sound buffer: a source of PCM bytes, read in order from the
// start of its data. The stream ring reads one (sound/stream_ring.h); the
// buffer kinds own theirs. A file source adds the file it plays: opened by
// name, with the format, length and chunk size the file gives, and the
// switch to a follow-on file. The memory and script sources play what the
// script gives in the format it names: the blocks it appends
// (sound/memory_source.h), or the bytes it writes into the ring as it plays
// (sound/script_source.h).
//
// Threads. A source is read on the thread that holds its buffer's `busy`
// (the refills of the notification thread, or the machine's thread); the
// machine's thread opens it before the device buffer's thread runs.
#pragma once

#include <cstdint>
#include <string>

#include "dsound/dsound.h"
#include "sound/sound_name.h"

class PcmSource {
public:
    virtual ~PcmSource() = default;

    // Up to n PCM bytes into dest: the count (less at the end of the data),
    // or -1 on an error.
    virtual int Read(std::uint8_t* dest, std::uint32_t n) = 0;
    // Back to the first byte of the data.
    virtual bool Rewind() = 0;
    // To a data offset; false for offsets outside the data.
    virtual bool Seek(std::int64_t offset) = 0;
};

// What a file held when it was opened, to tell later whether it still
// does: its format, where its data starts and its PCM length, the file's
// size, and a hash of the bytes that head its data (what each kind needs).
struct FileMark {
    ds::WaveFormat format{};
    std::int64_t dataOffset = 0;
    std::uint32_t dataBytes = 0;
    std::int64_t fileBytes = 0;
    std::uint32_t headHash = 0;
};

class FileSource : public PcmSource {
public:
    // Opens the file or resource, closing what was open; the name is kept
    // even when it cannot be played (false).
    virtual bool Open(const SoundName& name) = 0;
    // Switches to the follow-on file, whose sample layout must be that of
    // `keep` (the device buffer's; any when null). On failure the current
    // file is left as it was (the refill then ends the data).
    virtual bool OpenNext(const SoundName& name, const ds::WaveFormat* keep) = 0;
    // The format the file would play in; false when it is not a file of
    // this kind.
    virtual bool FormatOf(const SoundName& name, ds::WaveFormat* out) = 0;
    // The named file still holds what the mark was taken of: it opens as a
    // file of this kind with the same format and the same data, all of it
    // there. False for a file truncated or rewritten in place since.
    virtual bool StillHolds(const SoundName& name, const FileMark& mark) = 0;

    // The file read now (a switch changes it).
    const SoundName& Name() const { return name_; }
    bool HasFormat() const { return hasFormat_; }
    const ds::WaveFormat& Format() const { return format_; }
    // The PCM length of the file's data, and its length in milliseconds as
    // the kind times it.
    std::uint32_t DataBytes() const { return dataBytes_; }
    virtual std::uint32_t DurationMs() const;
    // The chunk of a streaming ring for this file (kStreamChunks make the ring).
    std::uint32_t ChunkBytes() const { return chunkBytes_; }
    // The file read now as it was when it was opened.
    const FileMark& Mark() const { return mark_; }

protected:
    FileSource() = default;
    // What a copy of a playing sound keeps of its file: the name and the
    // facts, no open file.
    FileSource(const FileSource&) = default;

    void SetFormat(const ds::WaveFormat& f) {
        format_ = f;
        format_.extraSize = 0;
        hasFormat_ = true;
    }

    SoundName name_;
    ds::WaveFormat format_{};
    bool hasFormat_ = false;
    std::uint32_t dataBytes_ = 0;
    std::uint32_t chunkBytes_ = 0;
    FileMark mark_;
};

inline std::uint32_t FileSource::DurationMs() const {
    if (!hasFormat_ || format_.avgBytesPerSec == 0) return 0;
    return static_cast<std::uint32_t>(std::uint64_t{dataBytes_} * 1000 / format_.avgBytesPerSec);
}
