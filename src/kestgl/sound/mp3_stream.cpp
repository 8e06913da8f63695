#include "sound/mp3_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/mp3_header.h"

std::int64_t MemoryByteSource::ReadAt(std::int64_t at, void* out, std::size_t n) {
    if (at < 0) return -1;
    if (static_cast<std::uint64_t>(at) >= length_) return 0;
    const std::size_t k = std::min(n, length_ - static_cast<std::size_t>(at));
    std::memcpy(out, bytes_ + at, k);
    return static_cast<std::int64_t>(k);
}

namespace {

// A Layer III frame is at most 320 kbps at 32000 Hz, padded.
constexpr std::size_t kLargestFrame = 1441;

// The window a scan of MP3_SCAN_BYTES header positions reads.
std::vector<std::uint8_t> readWindow(ByteSource& source, std::int64_t from) {
    std::vector<std::uint8_t> window(MP3_SCAN_BYTES + 3);
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    window.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return window;
}

// The smallest frame a stream of this kind can have: a frame count that
// could not fit in the file is a lie.
int smallestFrameBytes(const Mp3Header& first) {
    Mp3Header h = first;
    h.padding = 0;
    h.kbps = h.lsf ? 8 : 32;
    return Mp3FrameBytes(h);
}

bool useXing(const XingHeader& xing, const Mp3Header& first, std::int64_t streamBytes) {
    // Without both counts neither the duration nor the bitrate is known.
    if (!(xing.flags & XING_FRAMES) || !(xing.flags & XING_BYTES)) return false;
    if (xing.frames == 0 || xing.bytes == 0) return false;
    const int smallest = smallestFrameBytes(first);
    return smallest > 0 && std::int64_t{xing.frames} <= streamBytes / smallest + 1;
}

}  // namespace

bool parseMp3File(ByteSource& source, Mp3StreamInfo* info, std::uint8_t tag[ID3V1_TAG_BYTES],
                  XingHeader* xing) {
    Mp3StreamInfo out;
    const std::int64_t size = source.Size();
    if (size < 4) return false;
    out.streamBytes = size;

    std::uint8_t head[ID3V2_HEADER_BYTES] = {};
    const std::int64_t headBytes = source.ReadAt(0, head, sizeof head);
    if (headBytes < 4) return false;
    const std::int64_t start = Id3v2TagEnd(head, static_cast<std::size_t>(headBytes));

    const std::vector<std::uint8_t> window = readWindow(source, start);
    std::int64_t found = -1;
    Mp3Header first;
    for (std::size_t i = 0; i + 4 <= window.size() && i < MP3_SCAN_BYTES; i++) {
        if (window[i] != 0xFF) continue;
        first = DecodeMp3Header(Mp3HeaderWord(window.data() + i));
        if (IsPlayableMp3Frame(first)) {
            found = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (found < 0) return false;
    out.firstFrameOffset = start + found;
    out.streamBytes -= out.firstFrameOffset;

    std::memset(tag, 0, ID3V1_TAG_BYTES);
    if (size >= ID3V1_TAG_BYTES &&
        source.ReadAt(size - ID3V1_TAG_BYTES, tag, ID3V1_TAG_BYTES) == ID3V1_TAG_BYTES &&
        IsId3v1Tag(tag, ID3V1_TAG_BYTES) && size - ID3V1_TAG_BYTES >= out.firstFrameOffset + 4)
        out.streamBytes -= ID3V1_TAG_BYTES;

    out.lsf = first.lsf;
    out.rate = first.rate;
    out.channels = first.channels;
    if (out.rate == 0) return false;

    std::uint8_t frame[XING_SCAN_BYTES] = {};
    const std::int64_t frameBytes = source.ReadAt(out.firstFrameOffset, frame, sizeof frame);
    XingHeader x;
    const double samplesPerFrame = (out.lsf ? 1 : 2) * 576.0;
    if (frameBytes > 0 && parseXingHeader(&x, frame, static_cast<std::size_t>(frameBytes)) &&
        useXing(x, first, out.streamBytes)) {
        const double seconds = samplesPerFrame * x.frames / out.rate;
        out.durationMs = static_cast<std::int64_t>(seconds * 1000);
        out.bitrate = static_cast<int>(std::min(x.bytes * 8.0 / seconds, 2147483647.0));
        out.streamBytes = x.bytes;
        out.vbr = 1;
    } else {
        const int frameSize = Mp3FrameBytes(first);
        if (frameSize == 0) return false;
        out.durationMs = static_cast<std::int64_t>(static_cast<double>(out.streamBytes) /
                                                   frameSize * samplesPerFrame / out.rate * 1000);
        out.bitrate = first.kbps * 1000;
        out.vbr = 0;
        x = XingHeader{};
    }
    *info = out;
    *xing = x;
    return true;
}

std::int64_t FindMatchingMp3Header(ByteSource& source, std::int64_t from, int channels, int rate) {
    if (from < 0) return -1;
    // The window holds the header after a candidate frame too.
    std::vector<std::uint8_t> window(MP3_SCAN_BYTES + kLargestFrame + 4);
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    window.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t n = window.size();
    for (std::size_t i = 0; i + 4 <= n && i < MP3_SCAN_BYTES; i++) {
        if (window[i] != 0xFF) continue;
        const std::uint32_t word = Mp3HeaderWord(window.data() + i);
        if (!mp3HeaderMatches(word, channels, rate)) continue;
        // Sync bits occur inside frame data too: a header counts when the
        // next frame's header follows it (or the data ends first).
        const std::size_t next = i + static_cast<std::size_t>(Mp3FrameBytes(DecodeMp3Header(word)));
        if (next + 4 > n || mp3HeaderMatches(Mp3HeaderWord(window.data() + next), channels, rate))
            return from + static_cast<std::int64_t>(i);
    }
    return -1;
}

std::int64_t Mp3SeekTarget(const Mp3StreamInfo& info, const XingHeader& xing, std::int64_t offset,
                           std::int64_t dataBytes) {
    const double fraction = dataBytes > 0 ? static_cast<double>(offset) / dataBytes : 0.0;
    if (info.vbr && (xing.flags & XING_TOC)) {
        const double percent = std::clamp(fraction * 100.0, 0.0, 100.0);
        const int i = std::min(static_cast<int>(std::floor(percent)), 99);
        const double fa = xing.toc[i];
        const double fb = i == 99 ? 256.0 : xing.toc[i + 1];
        return info.firstFrameOffset +
               static_cast<std::int64_t>((fa + (percent - i) * (fb - fa)) * info.streamBytes / 256);
    }
    return info.firstFrameOffset + static_cast<std::int64_t>(fraction * info.streamBytes);
}
