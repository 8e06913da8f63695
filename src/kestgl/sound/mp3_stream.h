// What an MP3 file holds, found before any decoding: where the first frame
// lies, the stream's rate and channels, its length in bytes and in
// milliseconds, and the Xing seek table of a VBR stream. The parse reads
// through a ByteSource, so a file and a block of memory go the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/mp3_tags.h"

// Random-access reading of a source of bytes (64-bit positions).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t Size() = 0;
    // Bytes copied from position `at` (fewer at the end, 0 past it), or -1.
    virtual std::int64_t ReadAt(std::int64_t at, void* out, std::size_t n) = 0;
};

// A block of memory the caller keeps alive.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const std::uint8_t* bytes, std::size_t length)
        : bytes_(bytes), length_(length) {}
    std::int64_t Size() override { return static_cast<std::int64_t>(length_); }
    std::int64_t ReadAt(std::int64_t at, void* out, std::size_t n) override;

private:
    const std::uint8_t* bytes_;
    std::size_t length_;
};

struct Mp3StreamInfo {
    std::int64_t streamBytes = 0;  // MPEG data bytes (or the Xing byte count)
    int rate = 0;
    int channels = 0;
    std::int64_t firstFrameOffset = 0;
    // The first frame with sound: after the first when that is a Xing or
    // Info frame.
    std::int64_t audioOffset = 0;
    int vbr = 0;
    int lsf = 0;
    int bitrate = 0;  // bits per second
    std::int64_t durationMs = 0;
};

// How far the first frame is looked for after the ID3v2 tag: a stream
// whose first frame lies further in is refused.
inline constexpr int kMp3ScanBytes = 65536;
// How much of a stream without a usable Xing header its frames are counted
// in (headers only, past damage); the length of the rest is taken at the
// mean frame size of those counted.
inline constexpr std::int64_t kMp3CountBytes = std::int64_t{16} << 20;

// Finds the stream's first frame and its length. The first frame is the
// first Layer III header within kMp3ScanBytes of the start (after the ID3v2
// tag) that is followed by another header of the stream or by the end of
// the data (before the tags at the end). A first frame with a Xing or Info
// header holds no sound. False when there is none, when a stream of another layer or a
// free-format one comes first, or when the length cannot be found. tag
// receives the last 128 bytes of the source (zeros when shorter).
bool ParseMp3File(ByteSource& source, Mp3StreamInfo* info, std::uint8_t tag[kId3v1TagBytes],
                  XingHeader* xing);

// The offset of the first header at or after `from` (within kMp3ScanBytes)
// that is playable with these channels and rate and is followed by another
// such header where its frame ends (or by the end of the data), or -1.
std::int64_t FindMatchingMp3Header(ByteSource& source, std::int64_t from, int channels, int rate);

// The last header at or before `target` (and not before `floor`) that is
// playable with these channels and rate, found from a header followed by
// the next one within kMp3ScanBytes before the target and walked frame by
// frame from there: where a seek past the last header lands. -1 when none.
std::int64_t FindMp3HeaderAtOrBefore(ByteSource& source, std::int64_t target, std::int64_t floor,
                                     int channels, int rate);

// How far before a frame the frames whose main data its bit reservoir holds
// are looked for: the reservoir reaches back 511 bytes of main data in
// MPEG-1 and 255 in MPEG-2, past frames of a few main data bytes each.
inline constexpr std::int64_t kMp3ReservoirReach = 16384;
// Frames before a seek's landing decoded in full: those whose overlap and
// synthesis history the landing frame's first samples take.
inline constexpr int kMp3PrimingFrames = 2;

// Where decoding starts so that the frame at `landing` decodes as it does
// in the whole stream: the frames before it are walked back (to `floor` at
// most, within kMp3ReservoirReach), the kMp3PrimingFrames before it and
// then as many as hold the main data the first of those takes from the bit
// reservoir. *frames: how many frames lie from there to the landing, whose
// output is not heard. The landing itself (0 frames) when no frame of the
// stream ends where it begins.
std::int64_t Mp3DecodeStart(ByteSource& source, std::int64_t landing, std::int64_t floor,
                            int channels, int rate, int* frames);

// The stream position a seek to PCM byte `offset` of `dataBytes` starts
// looking for a frame at: through the Xing table of a VBR stream that has
// one; in a constant-bitrate stream inside the frame before the one that
// holds the offset, whose frames lie at the bitrate's mean frame size; else
// in proportion.
std::int64_t Mp3SeekTarget(const Mp3StreamInfo& info, const XingHeader& xing, std::int64_t offset,
                           std::int64_t dataBytes);
