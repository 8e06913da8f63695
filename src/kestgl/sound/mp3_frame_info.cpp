#include "sound/mp3_frame_info.h"

#include "sound/mp3_header.h"
#include "sound/mp3_tags.h"

namespace {

// The header where a frame of `h` at i ends belongs to its stream (same
// version, layer and rate, with a bitrate), or (when `orEnd`) the block
// ends first.
bool followedInBlock(const std::uint8_t* bytes, std::size_t length, std::size_t i,
                     const Mp3Header& h, int frameBytes, bool orEnd = true) {
    const std::size_t next = i + static_cast<std::size_t>(frameBytes);
    if (next + 4 > length) return orEnd;
    const Mp3Header n = DecodeMp3Header(Mp3HeaderWord(bytes + next));
    return IsMpegAudioHeader(n) && n.bitrateIndex != 0 &&
           (n.word & kMpegStreamFields) == (h.word & kMpegStreamFields);
}

}  // namespace

int ParseMp3FrameInfo(const std::uint8_t* bytes, std::size_t length, Mp3FrameInfo* info) {
    if (!bytes || length < 4) return 0;
    // An ID3v2 tag in front is skipped, as the file readers skip it: its
    // text (UTF-16 opens with FF FE) may read as headers.
    const std::int64_t tagEnd = Id3v2TagEnd(bytes, length);
    if (tagEnd >= static_cast<std::int64_t>(length)) return 0;
    // Once headers of another layer have followed one another, sync bits in
    // their data may read as Layer III: one counts only where the next
    // header follows it, not where the block ends first.
    bool otherLayer = false;
    for (std::size_t i = static_cast<std::size_t>(tagEnd); i + 4 <= length; i++) {
        if (bytes[i] != 0xFF || bytes[i + 1] < 0xE0 || bytes[i + 2] >= 0xF0) continue;
        // Headers of Layers I and II, and sync bits in any data, are passed
        // over on the way to the first Layer III frame.
        const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(bytes + i));
        if (!IsLayer3Frame(h)) {
            const int size = IsMpegAudioHeader(h) ? MpegFrameBytes(h) : 0;
            if (size > 0 && followedInBlock(bytes, length, i, h, size, false)) otherLayer = true;
            continue;
        }
        if (h.bitrateIndex == 0) {
            info->lsf = h.lsf;
            info->channels = h.channels;
            info->rate = h.rate;
            return 0;
        }
        const int size = Mp3FrameBytes(h);
        if (size == 0) continue;
        // Sync bits occur inside frame data too: the header counts when the
        // next one of its stream follows where its frame ends.
        if (!followedInBlock(bytes, length, i, h, size, !otherLayer)) continue;
        info->lsf = h.lsf;
        info->channels = h.channels;
        info->rate = h.rate;
        info->vbr = 0;
        info->bitrate = h.kbps * 1000;
        return size;
    }
    return 0;
}
