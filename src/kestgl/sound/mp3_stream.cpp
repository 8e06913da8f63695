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

// A window on the source for the frame walk: the bytes of a range, read a
// block at a time, never past `end`.
class WalkReader {
public:
    WalkReader(ByteSource& source, std::int64_t end)
        : source_(source), end_(end), block_(kCountBlockBytes) {}
    // The n bytes at `at`, or null when they are not all before the end.
    const std::uint8_t* Bytes(std::int64_t at, std::size_t n) {
        if (at < 0 || at + static_cast<std::int64_t>(n) > end_) return nullptr;
        if (at < at_ || at + static_cast<std::int64_t>(n) > at_ + held_) {
            const std::int64_t want =
                std::min<std::int64_t>(static_cast<std::int64_t>(block_.size()), end_ - at);
            at_ = at;
            held_ = std::max<std::int64_t>(
                source_.ReadAt(at, block_.data(), static_cast<std::size_t>(want)), 0);
            if (at + static_cast<std::int64_t>(n) > at_ + held_) return nullptr;
        }
        return block_.data() + (at - at_);
    }

private:
    ByteSource& source_;
    std::int64_t end_;
    std::vector<std::uint8_t> block_;
    std::int64_t at_ = 0, held_ = 0;
};

struct FrameCount {
    std::int64_t frames = 0;
    std::int64_t bytes = 0;  // of the frames counted
    bool oneBitrate = true;  // every frame counted has the first one's
    int kbps = 0;            // the first frame's counted
    bool toTheEnd = false;   // not stopped by the bound
    std::int64_t stoppedAt = 0;
};

// The header of a frame of the stream at `at`, with its size (0 when there
// is none, or its frame does not end before `end`).
int streamFrameAt(WalkReader& reader, std::int64_t at, std::int64_t end, const Mp3Header& first,
                  Mp3Header* h) {
    const std::uint8_t* b = reader.Bytes(at, 4);
    if (!b || b[0] != 0xFF) return 0;
    *h = DecodeMp3Header(Mp3HeaderWord(b));
    if (!IsPlayableMp3Frame(*h) || !sameStream(h->word, first.word)) return 0;
    const int size = Mp3FrameBytes(*h);
    return at + size <= end ? size : 0;
}

// Whether byte `at` lies in the stream's frames: a chain of them, each
// where the last ends, runs from the one that holds it to `end`. The walk
// starts at the first frame (or within the scan's reach before `at`, at a
// frame followed by the next) and goes on past damage before `at`; a break
// after it ends the chain. Bounded by kMp3CountBytes.
bool inFrameChain(ByteSource& source, std::int64_t firstFrame, std::int64_t at, std::int64_t end,
                  const Mp3Header& first) {
    if (end - at > kMp3CountBytes) return false;
    WalkReader reader(source, end);
    std::int64_t p = std::max(firstFrame, at - kMp3ScanBytes);
    bool resync = p != firstFrame;
    while (p < end) {
        Mp3Header h;
        const int size = streamFrameAt(reader, p, end, first, &h);
        bool take = size > 0;
        if (take && resync) {
            Mp3Header next;
            take = p + size == end || streamFrameAt(reader, p + size, end, first, &next) > 0;
        }
        if (!take) {
            if (p >= at) return false;
            resync = true;
            p++;
            continue;
        }
        resync = false;
        p += size;
    }
    return p == end;
}

// Where the stream's bytes end: before the ID3v1 tag (when `tagged`) and
// before the APEv2, Lyrics3v2 and appended ID3v2 tags in front of it, in
// any order. A tag is taken only when it lies whole after `floor`, and
// only where it is one: its head confirms it, or (an APE tag without its
// header) its start does not lie in the stream's frames, which `first`
// (the first frame, at `firstFrame`) tells; without it such a tag is left.
std::int64_t streamEnd(ByteSource& source, std::int64_t size, std::int64_t floor, bool tagged,
                       const Mp3Header* first = nullptr, std::int64_t firstFrame = 0) {
    std::int64_t end = size;
    if (tagged && end - kId3v1TagBytes >= floor) end -= kId3v1TagBytes;
    // Each tag ends where the one after it begins; a few are all a file has.
    for (int tags = 0; tags < 8; tags++) {
        std::uint8_t probe[kTrailingTagProbeBytes];
        const std::int64_t n = std::min<std::int64_t>(kTrailingTagProbeBytes, end - floor);
        if (n <= 0) break;
        if (source.ReadAt(end - n, probe, static_cast<std::size_t>(n)) != n) break;
        const TrailingTag t = FindTrailingTag(probe, static_cast<std::size_t>(n));
        if (t.bytes <= 0 || t.bytes > end - floor) break;
        if (t.head) {
            const std::size_t markBytes = std::strlen(t.head);
            std::uint8_t mark[16];
            if (source.ReadAt(end - t.bytes, mark, markBytes) !=
                    static_cast<std::int64_t>(markBytes) ||
                std::memcmp(mark, t.head, markBytes) != 0)
                break;
        } else if (!first || inFrameChain(source, firstFrame, end - t.bytes, end, *first)) {
            break;
        }
        end -= t.bytes;
    }
    return end;
}

// The frames from `from` on, walked header by header until `end` or
// kMp3CountBytes; nothing is decoded. Past damage (a header that does not
// fit) the walk goes on at the next header that is followed by another of
// the stream, or that ends the data, as the decoder's resynchronisation
// would; what lies between plays nothing.
FrameCount countFrames(ByteSource& source, std::int64_t from, std::int64_t end,
                       const Mp3Header& first) {
    FrameCount c;
    WalkReader reader(source, end);
    std::int64_t at = from;
    bool resync = false;  // the last position held no frame of the stream
    for (;;) {
        if (at + 4 > end) {
            c.toTheEnd = true;
            break;
        }
        if (at - from >= kMp3CountBytes) break;
        Mp3Header h;
        const int size = streamFrameAt(reader, at, end, first, &h);
        bool take = size > 0;
        if (take && resync) {
            // Sync bits occur inside damaged data too.
            Mp3Header next;
            take = at + size + 4 > end || streamFrameAt(reader, at + size, end, first, &next) > 0;
        }
        if (!take) {
            resync = true;
            at++;
            continue;
        }
        resync = false;
        if (c.frames == 0) c.kbps = h.kbps;
        c.frames++;
        c.bytes += size;
        if (h.kbps != c.kbps) c.oneBitrate = false;
        at += size;
    }
    c.stoppedAt = std::min(at, end);
    return c;
}

}  // namespace

bool ParseMp3File(ByteSource& source, Mp3StreamInfo* info, std::uint8_t tag[kId3v1TagBytes],
                  XingHeader* xing) {
    Mp3StreamInfo out;
    const std::int64_t size = source.Size();
    if (size < 4) return false;

    std::uint8_t head[kId3v2HeaderBytes] = {};
    const std::int64_t headBytes = source.ReadAt(0, head, sizeof head);
    if (headBytes < 4) return false;
    const std::int64_t start = Id3v2TagEnd(head, static_cast<std::size_t>(headBytes));

    // The tags at the end first: the data may end where they start.
    std::memset(tag, 0, kId3v1TagBytes);
    const bool tagged =
        size >= kId3v1TagBytes &&
        source.ReadAt(size - kId3v1TagBytes, tag, kId3v1TagBytes) == kId3v1TagBytes &&
        IsId3v1Tag(tag, kId3v1TagBytes);
    const std::int64_t tagsStart = streamEnd(source, size, start, tagged);
    const std::vector<std::uint8_t> window = readWindow(source, start);
    std::int64_t found = -1;
    for (std::size_t i = 0; i + 4 <= window.size() && i < kMp3ScanBytes; i++) {
        if (window[i] != 0xFF) continue;
        const Start s = startAt(window, i, size - start, tagsStart - start);
        if (s == Start::OtherStream) return false;
        if (s == Start::Layer3) {
            found = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (found < 0) return false;
    const Mp3Header first = DecodeMp3Header(Mp3HeaderWord(window.data() + found));
    out.firstFrameOffset = start + found;
    // Tags are taken off only where they leave the first header whole.
    const std::int64_t end =
        streamEnd(source, size, out.firstFrameOffset + 4, tagged, &first, out.firstFrameOffset);
    out.streamBytes = end - out.firstFrameOffset;

    out.lsf = first.lsf;
    out.rate = first.rate;
    out.channels = first.channels;
    if (out.rate == 0) return false;

    std::uint8_t frame[kXingScanBytes] = {};
    const std::int64_t frameBytes = source.ReadAt(out.firstFrameOffset, frame, sizeof frame);
    const bool xingFrame =
        frameBytes > 0 && IsXingFrame(frame, static_cast<std::size_t>(frameBytes));
    out.audioOffset = out.firstFrameOffset + (xingFrame ? Mp3FrameBytes(first) : 0);
    XingHeader x;
    const double samplesPerFrame = Mp3SamplesPerFrame(out.lsf);
    if (xingFrame && ParseXingHeader(&x, frame, static_cast<std::size_t>(frameBytes)) &&
        useXing(x, first, out.streamBytes)) {
        const double seconds = samplesPerFrame * x.frames / out.rate;
        out.durationMs = static_cast<std::int64_t>(seconds * 1000);
        out.streamBytes = x.bytes;
        if (x.constantBitrate) {
            // An "Info" header counts the frames of a constant bitrate.
            out.bitrate = first.kbps * 1000;
            out.vbr = 0;
        } else {
            out.bitrate = static_cast<int>(std::min(x.bytes * 8.0 / seconds, 2147483647.0));
            out.vbr = 1;
        }
    } else {
        const int firstBytes = Mp3FrameBytes(first);
        if (firstBytes == 0) return false;
        x = XingHeader{};
        // The frames are counted (a frame's padding, damage and junk between
        // frames make the file size a poor measure); a Xing frame holds no
        // sound. The rest after the bound is taken at the mean frame size.
        const FrameCount c = countFrames(source, out.audioOffset, end, first);
        double frames = static_cast<double>(c.frames);
        if (!c.toTheEnd && c.bytes > 0)
            frames += static_cast<double>(end - c.stoppedAt) * static_cast<double>(c.frames) /
                      static_cast<double>(c.bytes);
        out.durationMs = static_cast<std::int64_t>(samplesPerFrame * frames / out.rate * 1000);
        if (c.frames > 0 && !c.oneBitrate) {
            const double counted = samplesPerFrame * static_cast<double>(c.frames) / out.rate;
            out.bitrate = static_cast<int>(std::min(c.bytes * 8.0 / counted, 2147483647.0));
            out.vbr = 1;
        } else {
            out.bitrate = (c.frames > 0 ? c.kbps : first.kbps) * 1000;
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

std::int64_t FindMp3HeaderAtOrBefore(ByteSource& source, std::int64_t target, std::int64_t floor,
                                     int channels, int rate) {
    if (target < floor || floor < 0) return -1;
    // From a header followed by the next (found in the scan's reach before
    // the target), frame by frame up to the target.
    const std::int64_t from = std::max(floor, target - kMp3ScanBytes);
    const std::size_t reach = static_cast<std::size_t>(target - from);
    std::vector<std::uint8_t> window(reach + kLargestFrame + 8);
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    window.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t n = window.size();
    auto frameAt = [&](std::size_t i) -> std::size_t {  // 0: no header of the stream
        if (i + 4 > n || window[i] != 0xFF) return 0;
        const std::uint32_t word = Mp3HeaderWord(window.data() + i);
        if (!Mp3HeaderMatches(word, channels, rate)) return 0;
        return static_cast<std::size_t>(Mp3FrameBytes(DecodeMp3Header(word)));
    };
    auto confirmedFrom = [&](std::size_t i) -> std::size_t {  // n: none up to the target
        for (; i <= reach && i + 4 <= n; i++) {
            const std::size_t size = frameAt(i);
            if (size && (i + size + 4 > n || frameAt(i + size))) return i;
        }
        return n;
    };
    std::size_t at = confirmedFrom(0);
    if (at >= n) return -1;
    for (;;) {
        const std::size_t next = at + frameAt(at);
        if (next > reach) break;
        if (frameAt(next)) {
            at = next;
            continue;
        }
        const std::size_t found = confirmedFrom(next + 1);
        if (found >= n) break;
        at = found;
    }
    return from + static_cast<std::int64_t>(at);
}

std::int64_t Mp3DecodeStart(ByteSource& source, std::int64_t landing, std::int64_t floor,
                            int channels, int rate, int* frames) {
    static_assert(kMp3PrimingFrames >= 1, "the first priming frame lies before the landing");
    *frames = 0;
    const std::int64_t from = std::max<std::int64_t>(floor, landing - kMp3ReservoirReach);
    if (floor < 0 || from >= landing) return landing;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(landing - from));
    const std::int64_t got = source.ReadAt(from, window.data(), window.size());
    if (got != static_cast<std::int64_t>(window.size())) return landing;
    const std::size_t n = window.size();
    const auto headerAt = [&](std::size_t i) {
        return DecodeMp3Header(Mp3HeaderWord(window.data() + i));
    };
    // depth[i]: frames of the stream from window position i to the landing,
    // each where the last ends; -1 where none starts.
    std::vector<int> depth(n + 1, -1);
    depth[n] = 0;
    for (std::size_t i = n; i-- > 0;) {
        if (window[i] != 0xFF || i + 4 > n) continue;
        if (!Mp3HeaderMatches(Mp3HeaderWord(window.data() + i), channels, rate)) continue;
        const Mp3Header h = headerAt(i);
        const auto size = static_cast<std::size_t>(Mp3FrameBytes(h));
        // The side information's first bytes lie inside the frame.
        if (size < static_cast<std::size_t>(4 + h.crcBytes + 2) || size > n - i) continue;
        if (depth[i + size] >= 0) depth[i] = depth[i + size] + 1;
    }
    // The longest chain (sync bits inside main data start short ones), from
    // its first frame on.
    std::size_t first = n;
    for (std::size_t i = 0; i < n; i++)
        if (depth[i] > 0 && (first == n || depth[i] > depth[first])) first = i;
    if (first == n) return landing;
    std::vector<std::size_t> chain;
    for (std::size_t i = first; i < n; i += static_cast<std::size_t>(Mp3FrameBytes(headerAt(i))))
        chain.push_back(i);
    const auto count = static_cast<int>(chain.size());
    // The first priming frame, and back from it the frames that hold the
    // main data it begins with; the chain's first when they run out.
    int start = 0;
    const int primed = count - kMp3PrimingFrames;
    if (primed > 0) {
        const std::size_t at = chain[static_cast<std::size_t>(primed)];
        int owed = Mp3MainDataBegin(headerAt(at), window.data() + at);
        start = primed;
        while (owed > 0 && start > 0) {
            start--;
            owed -= Mp3MainDataBytes(headerAt(chain[static_cast<std::size_t>(start)]));
        }
    }
    *frames = count - start;
    return from + static_cast<std::int64_t>(chain[static_cast<std::size_t>(start)]);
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
    const int pcmFrame = Mp3PcmFrameBytes(info.lsf, info.channels);
    if (!info.vbr && info.bitrate > 0 && info.rate > 0 && pcmFrame > 0) {
        // The frames of a constant bitrate are padded to keep its mean size:
        // frame k starts within a byte of k mean frames in.
        const double mean =
            Mp3SamplesPerFrame(info.lsf) / 8.0 * info.bitrate / static_cast<double>(info.rate);
        const std::int64_t k = std::max<std::int64_t>(offset, 0) / pcmFrame;
        if (k == 0) return info.audioOffset;
        return info.audioOffset + static_cast<std::int64_t>(k * mean - mean / 2);
    }
    return info.firstFrameOffset + static_cast<std::int64_t>(fraction * info.streamBytes);
}
