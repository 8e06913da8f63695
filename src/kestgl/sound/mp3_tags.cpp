/*
 * Recognizes tags and the Xing header in blocks of bytes the caller has already read; nothing here
 * reads a source or keeps state between calls. Id3v2TagEnd measures a tag from its front,
 * FindTrailingTag from its last bytes, and both return the size the tag claims, unchecked against
 * the data. IsXingFrame and ParseXingHeader share xingPlace, so they agree on where the header
 * stands, but a frame can pass the first and fail the second when a field is cut short.
 */
#include "sound/mp3_tags.h"

#include <algorithm>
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
        // Each size byte carries 7 bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so the function
        // returns 267 without a footer.
        if (bytes[i] & 0x80) return 0;
        size = size * 128 + bytes[i];
    }
    const bool footer = version == 4 && (bytes[5] & 0x10) != 0;
    return kId3v2HeaderBytes + size + (footer ? kId3v2HeaderBytes : 0);
}

bool IsId3v1Tag(const std::uint8_t* bytes, std::size_t length) {
    return bytes && length >= 3 && std::memcmp(bytes, "TAG", 3) == 0;
}

TrailingTag FindTrailingTag(const std::uint8_t* last, std::size_t length) {
    TrailingTag t;
    if (!last) return t;
    // Only the front is dropped, so `end` still marks the end of the caller's block.
    if (length > kTrailingTagProbeBytes) {
        last += length - kTrailingTagProbeBytes;
        length = kTrailingTagProbeBytes;
    }
    const std::uint8_t* end = last + length;
    // Matches text that stops `from` bytes before the end; the length test comes first, so the
    // compare never starts before the block.
    auto endsWith = [&](const char* text, std::size_t n, std::size_t from) {
        return length >= from + n && std::memcmp(end - from - n, text, n) == 0;
    };
    // 8 + 24 is the whole 32-byte footer, so a match also proves that `end - 32` lies within the
    // block.
    if (endsWith("APETAGEX", 8, 24)) {
        // Size: items and footer; a header of 32 more bytes when flag 31 says.
        const std::uint8_t* f = end - 32;
        auto le32 = [](const std::uint8_t* b) {
            return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                   std::uint32_t{b[3]} << 24;
        };
        const std::uint32_t size = le32(f + 12), flags = le32(f + 20);
        if (size < 32) return t;
        const bool header = (flags & 0x80000000u) != 0;
        t.bytes = std::int64_t{size} + (header ? 32 : 0);
        t.head = header ? "APETAGEX" : nullptr;
        return t;
    }
    // The 15 bytes are six digits and the nine of the mark; endsWith alone would vouch for only
    // nine.
    if (length >= 15 && endsWith("LYRICS200", 9, 0)) {
        // The size counts from "LYRICSBEGIN" up to the size field.
        std::int64_t size = 0;
        for (const std::uint8_t* d = end - 15; d < end - 9; d++) {
            if (*d < '0' || *d > '9') return t;
            size = size * 10 + (*d - '0');
        }
        // The counted part includes the 11 bytes of "LYRICSBEGIN". With "000111" the tag takes 111
        // + 15 = 126 bytes.
        if (size < 11) return t;
        t.bytes = size + 15;
        t.head = "LYRICSBEGIN";
        return t;
    }
    if (endsWith("3DI", 3, 7)) {
        const std::uint8_t* f = end - 10;
        if (f[3] != 4) return t;  // footers exist in version 4 only
        std::int64_t size = 0;
        for (int i = 6; i < 10; i++) {
            if (f[i] & 0x80) return t;
            size = size * 128 + f[i];
        }
        // The size field leaves out both the header and the footer, 10 bytes each.
        t.bytes = size + 2 * kId3v2HeaderBytes;
        t.head = "ID3";
        return t;
    }
    return t;
}

namespace {

// Where a first frame's Xing header stands: right after the side
// information; 0 when the frame is too short to hold its magic and flags.
std::size_t xingPlace(const std::uint8_t* frame, std::size_t length) {
    if (!frame || length < 4) return 0;
    const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(frame));
    const std::size_t at = 4 + static_cast<std::size_t>(h.sideInfoBytes);
    const int frameBytes = Mp3FrameBytes(h);
    // When no frame size is known (0 or less), only the block's length limits the header.
    if (frameBytes > 0 && at + 8 > static_cast<std::size_t>(frameBytes)) return 0;
    if (at + 8 > length) return 0;
    if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)
        return 0;
    return at;
}

}  // namespace

bool IsXingFrame(const std::uint8_t* frame, std::size_t length) {
    return xingPlace(frame, std::min<std::size_t>(length, kXingScanBytes)) != 0;
}

bool ParseXingHeader(XingHeader* xing, const std::uint8_t* frame, std::size_t length) {
    if (!frame || length < 4) return false;
    if (length > kXingScanBytes) length = kXingScanBytes;
    std::size_t at = xingPlace(frame, length);
    if (at == 0) return false;
    const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(frame));
    static constexpr int kRates[4] = {44100, 48000, 32000, 99999};
    // Filled locally and copied out at the end, so a false return leaves the caller's *xing
    // untouched.
    XingHeader x;
    x.mpeg1 = h.mpeg1Bit ? 1 : 0;
    x.rate = kRates[h.rateIndex];
    if (!x.mpeg1) x.rate >>= 1;
    x.constantBitrate = std::memcmp(frame + at, "Info", 4) == 0;
    x.flags = bigEndian32(frame + at + 4);
    at += 8;
    // Each field present by its flag; one cut short leaves the header unread.
    auto take = [&](std::size_t n) {
        // `at` moves past the field, hence the reads at `at - n`. An absent field takes no room,
        // so the order of these blocks matters. With 32 bytes of side information and all four
        // flags, 36 + 8 + 4 + 4 + 100 + 4 = 156, exactly kXingScanBytes.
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
