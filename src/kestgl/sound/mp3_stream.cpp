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
// The largest frame of any layer with a bitrate: Layer II, 160 kbps at
// 8000 Hz, padded.
constexpr std::size_t kLargestMpegFrame = 2881;
// How far a free-format header's successor is looked for: past the frame
// of 640 kbps at 32000 Hz, the largest such a stream can have.
constexpr std::size_t kFreeFormatReach = 4096;
static_assert(kFreeFormatReach > kLargestMpegFrame, "the scan window holds every next header");
// The piece the frame count reads at a time.
constexpr std::size_t kCountBlockBytes = 65536;

// The window the first-frame scan of kMp3ScanBytes positions reads: the
// header after each candidate frame too.
std::vector<std::uint8_t> readWindow(ByteSource& source, std::int64_t from) {
    std::vector<std::uint8_t> window(kMp3ScanBytes + kFreeFormatReach + 4);
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    window.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return window;
}

bool sameStream(std::uint32_t a, std::uint32_t b) {
    return (a & kMpegStreamFields) == (b & kMpegStreamFields);
}

// A free-format header at i is a stream's when another with the same
// fields (and bitrate index 0) follows within the largest such frame.
bool freeFormatFollows(const std::vector<std::uint8_t>& window, std::size_t i) {
    constexpr std::uint32_t kFields = kMpegStreamFields | 0xF000u;
    const std::uint32_t word = Mp3HeaderWord(window.data() + i);
    const std::size_t last = std::min(window.size() - 4, i + kFreeFormatReach);
    for (std::size_t j = i + 4; j <= last; j++) {
        if (window[j] == 0xFF && (Mp3HeaderWord(window.data() + j) & kFields) == (word & kFields))
            return true;
    }
    return false;
}

enum class Start { None, Layer3, OtherStream };

// What the scan makes of the header at window position i: the start of a
// Layer III stream, the start of one the module does not play (another
// layer, or free format), or nothing. Sync bits occur inside other data
// too, so a header counts only when its frame is followed by the header of
// the next (same version, layer and rate) or ends exactly where the data
// does: at `end` or, before an ID3v1 tag, at `tagStart` (window positions).
Start startAt(const std::vector<std::uint8_t>& window, std::size_t i, std::int64_t end,
              std::int64_t tagStart) {
    const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(window.data() + i));
    if (!IsMpegAudioHeader(h)) return Start::None;
    if (h.bitrateIndex == 0) return freeFormatFollows(window, i) ? Start::OtherStream : Start::None;
    const std::size_t next = i + static_cast<std::size_t>(MpegFrameBytes(h));
    bool followed =
        static_cast<std::int64_t>(next) == end || static_cast<std::int64_t>(next) == tagStart;
    if (!followed && next + 4 <= window.size()) {
        const Mp3Header n = DecodeMp3Header(Mp3HeaderWord(window.data() + next));
        followed = IsMpegAudioHeader(n) && n.bitrateIndex != 0 && sameStream(n.word, h.word);
    }
    if (!followed) return Start::None;
    return h.layer == 3 ? Start::Layer3 : Start::OtherStream;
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
    if (!(xing.flags & kXingFrames) || !(xing.flags & kXingBytes)) return false;
    if (xing.frames == 0 || xing.bytes == 0) return false;
    const int smallest = smallestFrameBytes(first);
    return smallest > 0 && std::int64_t{xing.frames} <= streamBytes / smallest + 1;
}

struct FrameCount {
    std::int64_t frames = 0;
    std::int64_t bytes = 0;  // of the frames counted
    bool oneBitrate = true;  // every frame has the first one's
    bool toTheEnd = false;   // not stopped by the bound or a foreign header
};

// The frames from `from` on, walked header by header until `end`, a header
// of another stream, or kMp3CountBytes. Nothing is decoded.
FrameCount countFrames(ByteSource& source, std::int64_t from, std::int64_t end,
                       const Mp3Header& first) {
    FrameCount c;
    std::vector<std::uint8_t> block(kCountBlockBytes);
    std::int64_t blockAt = 0, blockBytes = 0;
    std::int64_t at = from;
    for (;;) {
        if (at + 4 > end) {
            c.toTheEnd = true;
            break;
        }
        if (at - from >= kMp3CountBytes) break;
        if (at < blockAt || at + 4 > blockAt + blockBytes) {
            const std::int64_t want = std::min<std::int64_t>(kCountBlockBytes, end - at);
            blockAt = at;
            blockBytes = source.ReadAt(at, block.data(), static_cast<std::size_t>(want));
            if (blockBytes < 4) break;
        }
        const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(block.data() + (at - blockAt)));
        if (!IsPlayableMp3Frame(h) || !sameStream(h.word, first.word)) break;
        const int size = Mp3FrameBytes(h);
        if (at + size > end) {
            // A last frame cut short plays nothing.
            c.toTheEnd = true;
            break;
        }
        c.frames++;
        c.bytes += size;
        if (h.bitrateIndex != first.bitrateIndex) c.oneBitrate = false;
        at += size;
    }
    return c;
}

}  // namespace

bool ParseMp3File(ByteSource& source, Mp3StreamInfo* info, std::uint8_t tag[kId3v1TagBytes],
                  XingHeader* xing) {
    Mp3StreamInfo out;
    const std::int64_t size = source.Size();
    if (size < 4) return false;
    out.streamBytes = size;

    std::uint8_t head[kId3v2HeaderBytes] = {};
    const std::int64_t headBytes = source.ReadAt(0, head, sizeof head);
    if (headBytes < 4) return false;
    const std::int64_t start = Id3v2TagEnd(head, static_cast<std::size_t>(headBytes));

    // The ID3v1 tag first: the data may end where it starts.
    std::memset(tag, 0, kId3v1TagBytes);
    const bool tagged =
        size >= kId3v1TagBytes &&
        source.ReadAt(size - kId3v1TagBytes, tag, kId3v1TagBytes) == kId3v1TagBytes &&
        IsId3v1Tag(tag, kId3v1TagBytes);
    const std::vector<std::uint8_t> window = readWindow(source, start);
    std::int64_t found = -1;
    for (std::size_t i = 0; i + 4 <= window.size() && i < kMp3ScanBytes; i++) {
        if (window[i] != 0xFF) continue;
        const Start s =
            startAt(window, i, size - start, tagged ? size - kId3v1TagBytes - start : -1);
        if (s == Start::OtherStream) return false;
        if (s == Start::Layer3) {
            found = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (found < 0) return false;
    const Mp3Header first = DecodeMp3Header(Mp3HeaderWord(window.data() + found));
    out.firstFrameOffset = start + found;
    out.streamBytes -= out.firstFrameOffset;
    if (tagged && size - kId3v1TagBytes >= out.firstFrameOffset + 4)
        out.streamBytes -= kId3v1TagBytes;

    out.lsf = first.lsf;
    out.rate = first.rate;
    out.channels = first.channels;
    if (out.rate == 0) return false;

    std::uint8_t frame[kXingScanBytes] = {};
    const std::int64_t frameBytes = source.ReadAt(out.firstFrameOffset, frame, sizeof frame);
    XingHeader x;
    const double samplesPerFrame = Mp3SamplesPerFrame(out.lsf);
    if (frameBytes > 0 && ParseXingHeader(&x, frame, static_cast<std::size_t>(frameBytes)) &&
        useXing(x, first, out.streamBytes)) {
        const double seconds = samplesPerFrame * x.frames / out.rate;
        out.durationMs = static_cast<std::int64_t>(seconds * 1000);
        out.bitrate = static_cast<int>(std::min(x.bytes * 8.0 / seconds, 2147483647.0));
        out.streamBytes = x.bytes;
        out.vbr = 1;
    } else {
        const int frameSize = Mp3FrameBytes(first);
        if (frameSize == 0) return false;
        x = XingHeader{};
        const FrameCount c = countFrames(source, out.firstFrameOffset,
                                         out.firstFrameOffset + out.streamBytes, first);
        if (c.frames > 0 && !c.oneBitrate) {
            // A variable bitrate: the length of the frames counted, and of
            // the rest at their mean size when the count stopped early.
            const double counted = samplesPerFrame * static_cast<double>(c.frames) / out.rate;
            const double seconds =
                c.toTheEnd ? counted : counted * static_cast<double>(out.streamBytes) / c.bytes;
            out.durationMs = static_cast<std::int64_t>(seconds * 1000);
            out.bitrate = static_cast<int>(std::min(c.bytes * 8.0 / counted, 2147483647.0));
            out.vbr = 1;
        } else {
            out.durationMs =
                static_cast<std::int64_t>(static_cast<double>(out.streamBytes) / frameSize *
                                          samplesPerFrame / out.rate * 1000);
            out.bitrate = first.kbps * 1000;
            out.vbr = 0;
        }
    }
    *info = out;
    *xing = x;
    return true;
}

std::int64_t FindMatchingMp3Header(ByteSource& source, std::int64_t from, int channels, int rate) {
    if (from < 0) return -1;
    // The window holds the header after a candidate frame too.
    std::vector<std::uint8_t> window(kMp3ScanBytes + kLargestFrame + 4);
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    window.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t n = window.size();
    for (std::size_t i = 0; i + 4 <= n && i < kMp3ScanBytes; i++) {
        if (window[i] != 0xFF) continue;
        const std::uint32_t word = Mp3HeaderWord(window.data() + i);
        if (!Mp3HeaderMatches(word, channels, rate)) continue;
        // Sync bits occur inside frame data too: a header counts when the
        // next frame's header follows it (or the data ends first).
        const std::size_t next = i + static_cast<std::size_t>(Mp3FrameBytes(DecodeMp3Header(word)));
        if (next + 4 > n || Mp3HeaderMatches(Mp3HeaderWord(window.data() + next), channels, rate))
            return from + static_cast<std::int64_t>(i);
    }
    return -1;
}

std::int64_t Mp3SeekTarget(const Mp3StreamInfo& info, const XingHeader& xing, std::int64_t offset,
                           std::int64_t dataBytes) {
    const double fraction = dataBytes > 0 ? static_cast<double>(offset) / dataBytes : 0.0;
    if (info.vbr && (xing.flags & kXingToc)) {
        const double percent = std::clamp(fraction * 100.0, 0.0, 100.0);
        const int i = std::min(static_cast<int>(std::floor(percent)), 99);
        const double fa = xing.toc[i];
        const double fb = i == 99 ? 256.0 : xing.toc[i + 1];
        return info.firstFrameOffset +
               static_cast<std::int64_t>((fa + (percent - i) * (fb - fa)) * info.streamBytes / 256);
    }
    return info.firstFrameOffset + static_cast<std::int64_t>(fraction * info.streamBytes);
}
