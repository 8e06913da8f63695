#include "sound/mp3_tags.h"

#include <cstring>

#include "sound/mp3_header.h"

namespace {

std::uint32_t bigEndian32(const std::uint8_t* b) { return Mp3HeaderWord(b); }

}  // namespace

std::int64_t Id3v2TagEnd(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length < kId3v2HeaderBytes) return 0;
    if (std::memcmp(bytes, "ID3", 3) != 0) return 0;
    const int version = bytes[3];
    if (version < 2 || version > 4) return 0;
    std::int64_t size = 0;
    for (int i = 6; i < 10; i++) {
        if (bytes[i] & 0x80) return 0;
        size = size * 128 + bytes[i];
    }
    const bool footer = version == 4 && (bytes[5] & 0x10) != 0;
    return kId3v2HeaderBytes + size + (footer ? kId3v2HeaderBytes : 0);
}

bool IsId3v1Tag(const std::uint8_t* bytes, std::size_t length) {
    return bytes && length >= 3 && std::memcmp(bytes, "TAG", 3) == 0;
}

bool ParseXingHeader(XingHeader* xing, const std::uint8_t* frame, std::size_t length) {
    if (!frame || length < 4) return false;
    if (length > kXingScanBytes) length = kXingScanBytes;
    const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(frame));
    std::size_t at = 4 + static_cast<std::size_t>(h.sideInfoBytes);
    if (at + 8 > length || std::memcmp(frame + at, "Xing", 4) != 0) return false;
    static constexpr int kRates[4] = {44100, 48000, 32000, 99999};
    XingHeader x;
    x.mpeg1 = h.mpeg1Bit ? 1 : 0;
    x.rate = kRates[h.rateIndex];
    if (!x.mpeg1) x.rate >>= 1;
    x.flags = bigEndian32(frame + at + 4);
    at += 8;
    // Each field present by its flag; one cut short leaves the header unread.
    auto take = [&](std::size_t n) {
        if (at + n > length) return false;
        at += n;
        return true;
    };
    if (x.flags & kXingFrames) {
        if (!take(4)) return false;
        x.frames = bigEndian32(frame + at - 4);
    }
    if (x.flags & kXingBytes) {
        if (!take(4)) return false;
        x.bytes = bigEndian32(frame + at - 4);
    }
    if (x.flags & kXingToc) {
        if (!take(100)) return false;
        std::memcpy(x.toc, frame + at - 100, 100);
    }
    if (x.flags & kXingScale) {
        if (!take(4)) return false;
        x.scale = static_cast<int>(bigEndian32(frame + at - 4));
    }
    *xing = x;
    return true;
}
