// The MP3 reader on bytes: every frame header and Xing header in them, the
// tags, the frame-info scan, the stream parse on a memory source with its
// resynchronisation and seek targets, the decoder fed in pieces into a
// small output room, and the MP3 sound source on them as a file: opened,
// read to the end, seeked, rewound, checked (its format, and whether it
// still holds what it held), queued as its own follow-on and as the
// follow-on of another stream.
#include "sound/mp3_stream.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sound/file_sound_buffer.h"
#include "sound/mp3_decoder.h"
#include "sound/mp3_frame_info.h"
#include "sound/mp3_header.h"
#include "sound/mp3_tags.h"
#include "support/fuzz_machine.h"

namespace {

// No input of the run's largest size decodes to more than this: beyond it
// a reader would be making sound out of nothing.
constexpr std::size_t kMostPcm = 32u << 20;

void everyHeader(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; i++) {
        if (data[i] != 0xFF) continue;
        const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(data + i));
        if (!IsLayer3Frame(h)) continue;
        IsPlayableMp3Frame(h);
        Mp3FrameBytes(h);
        Mp3PcmBytesPerFrame(h);
        XingHeader x;
        ParseXingHeader(&x, data + i, size - i);
    }
}

// The parse of the bytes in memory (false when refused).
bool parseStream(const std::uint8_t* data, std::size_t size, Mp3StreamInfo* parsed) {
    MemoryByteSource source(data, size);
    Mp3StreamInfo info;
    XingHeader xing;
    std::uint8_t tag[kId3v1TagBytes];
    if (!ParseMp3File(source, &info, tag, &xing)) return false;
    *parsed = info;
    // Frame by frame from the first, as far as the headers chain.
    std::int64_t at = info.firstFrameOffset;
    while (at >= 0 && at + 4 <= static_cast<std::int64_t>(size)) {
        const std::uint32_t word = Mp3HeaderWord(data + at);
        if (!Mp3HeaderMatches(word, info.channels, info.rate)) {
            at = FindMatchingMp3Header(source, at + 1, info.channels, info.rate);
            continue;
        }
        at += Mp3FrameBytes(DecodeMp3Header(word));
    }
    const std::int64_t pcm = std::max<std::int64_t>(info.streamBytes, 1) * 11;
    for (std::int64_t offset : {std::int64_t{0}, pcm / 3, pcm - 1, pcm, pcm + 1}) {
        const std::int64_t target = Mp3SeekTarget(info, xing, offset, pcm);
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
    for (int errors = 0; errors < 5 && made <= kMostPcm;) {
        const std::size_t piece = d.BufferedInput() <= Mp3Decoder::kFrameBytes
                                      ? std::min<std::size_t>(Mp3FileSource::kReadBytes, size - fed)
                                      : 0;
        std::size_t done = 0;
        const Mp3Decoder::Result r =
            d.Decode(piece ? data + fed : nullptr, piece, room, sizeof room, &done);
        fed += piece;
        made += done;
        if (done > sizeof room) __builtin_trap();
        if (r == Mp3Decoder::kDecodeError) errors++;
        if (r == Mp3Decoder::kNeedMore && fed == size) break;
    }
    if (made > kMostPcm) __builtin_trap();
}

// Reads until the source ends or `most` bytes came out.
std::size_t readUpTo(Mp3FileSource& b, std::uint32_t piece, std::size_t most) {
    std::vector<std::uint8_t> buf(piece);
    std::size_t total = 0;
    while (total < most) {
        const int got = b.Read(buf.data(), piece);
        if (got <= 0) break;
        if (static_cast<std::uint32_t>(got) > piece) __builtin_trap();
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// A file of another stream, 44100 Hz stereo: the one a follow-on file is
// queued after.
const std::string& otherFile() {
    static const std::string path = [] {
        std::string frames;
        for (int i = 0; i < 4; i++) {
            std::string frame(417, '\0');
            frame.replace(0, 4, "\xff\xfb\x90\x00", 4);
            frames += frame;
        }
        return fuzz_support::WriteFile("other.mp3", frames);
    }();
    return path;
}

// The bytes as a follow-on file, of a buffer playing another stream and of
// one that never opened: taken only when they parse.
void followOn(const SoundName& sound, bool parsed) {
    Mp3FileBuffer playing(false);
    if (!playing.Open(fuzz_support::FileSound(otherFile()))) __builtin_trap();
    playing.CheckCompatible(sound);
    if (playing.Source().OpenNext(sound, &playing.Format())) {
        if (!parsed) __builtin_trap();
        readUpTo(playing.Source(), 4608, 8 * 4608);
    }
    Mp3FileSource fresh;
    if (fresh.OpenNext(sound, nullptr)) {
        if (!parsed) __builtin_trap();
        readUpTo(fresh, 4608, 8 * 4608);
    }
}

// The file must parse as the memory did.
void fileSource(const std::uint8_t* data, std::size_t size, bool parsed,
                const Mp3StreamInfo& info) {
    using namespace fuzz_support;
    const SoundName sound = FileSound(WriteFile("sound.mp3", Bytes(data, size)));
    if (IsMp3File(sound) != parsed) __builtin_trap();
    followOn(sound, parsed);
    Mp3FileBuffer buffer(false);
    Mp3FileSource& b = buffer.Source();
    if (buffer.Open(sound)) {
        if (!parsed || b.info.firstFrameOffset != info.firstFrameOffset ||
            b.info.durationMs != info.durationMs || b.info.rate != info.rate)
            __builtin_trap();
        const std::uint32_t bytes = buffer.dataBytes.load();
        buffer.GetLengthMs();
        const std::uint32_t piece = std::clamp<std::uint32_t>(buffer.chunkBytes, 1, 1u << 17);
        if (readUpTo(b, piece, kMostPcm + 1) > kMostPcm) __builtin_trap();
        b.Seek(bytes / 2);
        readUpTo(b, 4096, kMostPcm);
        b.Seek(bytes);
        b.Seek(std::int64_t{bytes} + 1);
        b.Rewind();
        readUpTo(b, 777, 3 * 777);
        b.ParseFrameInfo(data, size);
        buffer.CheckCompatible(sound);
        // Untouched, the file still holds what it held.
        if (!b.StillHolds(sound, b.Mark())) __builtin_trap();
        if (b.OpenNext(sound, &buffer.Format())) readUpTo(b, 4608, 4 * 4608);
    }
    b.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    TheMachine();  // the module's log

    everyHeader(data, size);
    Id3v2TagEnd(data, size);
    if (size >= kId3v1TagBytes) IsId3v1Tag(data + size - kId3v1TagBytes, kId3v1TagBytes);
    Mp3FrameInfo frame;
    ParseMp3FrameInfo(data, size, &frame);
    Mp3StreamInfo info;
    const bool parsed = parseStream(data, size, &info);
    decode(data, size);
    fileSource(data, size, parsed, info);
    EndInput();
    return 0;
}
