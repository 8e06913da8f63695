// The tags around MPEG audio data: the ID3v2 tag in front, the tags at the
// end (the 128-byte ID3v1 tag, APEv2, Lyrics3v2 and an appended ID3v2 tag),
// and the Xing header in the first frame of a VBR stream (or the same
// header named "Info" in a constant-bitrate one) with its frame and byte
// counts and 100-entry seek table.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kId3v2HeaderBytes = 10;
inline constexpr int kId3v1TagBytes = 128;
// The bytes of the first frame the Xing header is looked for in.
inline constexpr int kXingScanBytes = 156;

// Where the audio may start after an ID3v2 tag (versions 2 to 4) that
// begins the block: its header, body and, in version 4, its footer. 0 when
// the block holds no such tag or its size bytes are not 7-bit.
std::int64_t Id3v2TagEnd(const std::uint8_t* bytes, std::size_t length);
// The 128 bytes begin with "TAG".
bool IsId3v1Tag(const std::uint8_t* bytes, std::size_t length);

// The tags that may stand between the audio and the ID3v1 tag, found by
// their last bytes: the 32-byte APE footer "APETAGEX", the "LYRICS200" that
// ends a Lyrics3v2 tag after its 6-digit size, the 10-byte ID3v2 footer
// "3DI".
inline constexpr int kTrailingTagProbeBytes = 32;
struct TrailingTag {
    std::int64_t bytes = 0;      // the whole tag; 0 when the probe ends none
    const char* head = nullptr;  // the tag's first bytes, when they have a mark
};
// The tag that ends with the `length` bytes at `last` (at most
// kTrailingTagProbeBytes are looked at). Its length may exceed the data:
// the caller checks it, and the head mark.
TrailingTag FindTrailingTag(const std::uint8_t* last, std::size_t length);

struct XingHeader {
    int mpeg1 = 0;  // the header's version bit 19
    int rate = 0;   // 44100, 48000, 32000 or 99999, halved for MPEG-2
    std::uint32_t flags = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytes = 0;
    int scale = -1;
    std::uint8_t toc[100] = {};
    bool constantBitrate = false;  // named "Info": every frame has one bitrate
};

inline constexpr std::uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4, kXingScale = 8;

// The first frame holds a Xing header ("Xing" or "Info" where the side
// information ends, within the frame, with its flags): a frame of no sound,
// whether its fields are read or not.
bool IsXingFrame(const std::uint8_t* frame, std::size_t length);
// The Xing header of a first frame (bytes from the frame's header on, at
// most kXingScanBytes used): false when absent or cut short.
bool ParseXingHeader(XingHeader* xing, const std::uint8_t* frame, std::size_t length);
