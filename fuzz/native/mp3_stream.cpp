// The MP3 reader alone: every frame header and Xing header in the bytes,
// the tags, the frame-info scan, the stream parse on the bytes in memory
// with its resynchronisation and seek targets, the same parse on them as a
// file (which must agree), and the decoder fed in pieces into a small
// output room.
#include "sound/mp3_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "sound/mp3_decoder.h"
#include "sound/mp3_frame_info.h"
#include "sound/mp3_header.h"
#include "sound/mp3_tags.h"
#include "sound/sound_file.h"
#include "support/fuzz_files.h"

namespace {

// No input of the run's largest size decodes to more than this: beyond it
// a reader would be making sound out of nothing.
constexpr std::size_t kMostPcm = 32u << 20;
// What the MP3 source hands the decoder at a time.
constexpr std::size_t kReadBytes = 2048;

void everyHeader(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; i++) {
        if (data[i] != 0xFF) continue;
        const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(data + i));
        if (IsMpegAudioHeader(h)) MpegFrameBytes(h);
        if (!IsLayer3Frame(h)) continue;
        IsPlayableMp3Frame(h);
        Mp3FrameBytes(h);
        Mp3PcmBytesPerFrame(h);
        XingHeader x;
        ParseXingHeader(&x, data + i, size - i);
    }
}

bool sameXing(const XingHeader& a, const XingHeader& b) {
    return a.mpeg1 == b.mpeg1 && a.rate == b.rate && a.flags == b.flags && a.frames == b.frames &&
           a.bytes == b.bytes && a.scale == b.scale && a.constantBitrate == b.constantBitrate &&
           std::memcmp(a.toc, b.toc, sizeof a.toc) == 0;
}

bool sameInfo(const Mp3StreamInfo& a, const Mp3StreamInfo& b) {
    return a.streamBytes == b.streamBytes && a.rate == b.rate && a.channels == b.channels &&
           a.firstFrameOffset == b.firstFrameOffset && a.vbr == b.vbr && a.lsf == b.lsf &&
           a.bitrate == b.bitrate && a.durationMs == b.durationMs;
}

// The parse of the bytes through a source (false when refused), then frame
// by frame from the first as far as the headers chain, resynchronising, and
// the seek targets of a few offsets.
bool parseStream(ByteSource& source, std::int64_t size, Mp3StreamInfo* parsed, XingHeader* xing,
                 std::uint8_t tag[kId3v1TagBytes]) {
    Mp3StreamInfo info;
    if (!ParseMp3File(source, &info, tag, xing)) return false;
    *parsed = info;
    if (info.firstFrameOffset < 0 || info.firstFrameOffset >= size) __builtin_trap();
    std::int64_t at = info.firstFrameOffset;
    std::uint8_t word[4];
    while (at >= 0 && at + 4 <= size) {
        if (source.ReadAt(at, word, 4) != 4) __builtin_trap();
        const std::uint32_t w = Mp3HeaderWord(word);
        if (!Mp3HeaderMatches(w, info.channels, info.rate)) {
            const std::int64_t next =
                FindMatchingMp3Header(source, at + 1, info.channels, info.rate);
            if (next >= 0 && next <= at) __builtin_trap();
            at = next;
            continue;
        }
        const int bytes = Mp3FrameBytes(DecodeMp3Header(w));
        if (bytes <= 0) __builtin_trap();
        at += bytes;
    }
    const std::int64_t pcm = std::max<std::int64_t>(info.streamBytes, 1) * 11;
    for (std::int64_t offset : {std::int64_t{0}, pcm / 3, pcm - 1, pcm, pcm + 1}) {
        const std::int64_t target = Mp3SeekTarget(info, *xing, offset, pcm);
        FindMatchingMp3Header(source, target, info.channels, info.rate);
    }
    return true;
}

// The decoder alone: input in the source's read pieces, output into a room
// smaller than a frame, so frames are handed out in parts.
void decode(const std::uint8_t* data, std::size_t size) {
    Mp3Decoder d;
    if (!d.Init()) return;
    std::uint8_t room[1000];
    std::size_t fed = 0, made = 0;
    // As the file buffer does: a decoder that asks for more is always fed.
    bool wantsInput = true;
    for (int errors = 0; errors < 5 && made <= kMostPcm;) {
        const std::size_t piece = wantsInput || d.BufferedInput() <= Mp3Decoder::kFrameBytes
                                      ? std::min<std::size_t>(kReadBytes, size - fed)
                                      : 0;
        std::size_t done = 0;
        const Mp3Decoder::Result r =
            d.Decode(piece ? data + fed : nullptr, piece, room, sizeof room, &done);
        fed += piece;
        made += done;
        if (done > sizeof room) __builtin_trap();
        if (r == Mp3Decoder::kDecodeError) errors++;
        wantsInput = r == Mp3Decoder::kNeedMore;
        if (r == Mp3Decoder::kNeedMore && fed == size) break;
    }
    if (made > kMostPcm) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    everyHeader(data, size);
    if (Id3v2TagEnd(data, size) < 0) __builtin_trap();
    if (size >= kId3v1TagBytes) IsId3v1Tag(data + size - kId3v1TagBytes, kId3v1TagBytes);
    Mp3FrameInfo frame;
    ParseMp3FrameInfo(data, size, &frame);

    const std::int64_t length = static_cast<std::int64_t>(size);
    MemoryByteSource memory(data, size);
    Mp3StreamInfo info;
    XingHeader xing;
    std::uint8_t tag[kId3v1TagBytes];
    const bool parsed = parseStream(memory, length, &info, &xing, tag);

    // The file must parse as the memory did.
    SoundFile file;
    if (!file.Open(FileSound(WriteFile("sound.mp3", Bytes(data, size))))) __builtin_trap();
    if (file.Size() != length) __builtin_trap();
    Mp3StreamInfo fileInfo;
    XingHeader fileXing;
    std::uint8_t fileTag[kId3v1TagBytes];
    if (parseStream(file, length, &fileInfo, &fileXing, fileTag) != parsed) __builtin_trap();
    if (parsed && (!sameInfo(info, fileInfo) || std::memcmp(tag, fileTag, sizeof tag) != 0 ||
                   !sameXing(xing, fileXing)))
        __builtin_trap();
    if (parsed) {
        // Sequential reading from the first frame, as the decode loop does.
        if (!file.SeekTo(info.firstFrameOffset)) __builtin_trap();
        std::uint8_t piece[kReadBytes];
        std::int64_t got, total = info.firstFrameOffset;
        while ((got = file.Read(piece, sizeof piece)) > 0) {
            if (std::memcmp(piece, data + total, static_cast<std::size_t>(got)) != 0)
                __builtin_trap();
            total += got;
        }
        if (got < 0 || total != length) __builtin_trap();
    }
    decode(data, size);
    return 0;
}
