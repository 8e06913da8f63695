// The tags around MPEG audio data: the ID3v2 tag in front, the 128-byte
// ID3v1 tag at the end, and the Xing header in the first frame of a VBR
// stream with its frame and byte counts and 100-entry seek table.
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

struct XingHeader {
    int mpeg1 = 0;  // the header's version bit 19
    int rate = 0;   // 44100, 48000, 32000 or 99999, halved for MPEG-2
    std::uint32_t flags = 0;
    std::uint32_t frames = 0;
    std::uint32_t bytes = 0;
    int scale = -1;
    std::uint8_t toc[100] = {};
};

inline constexpr std::uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4, kXingScale = 8;

// The Xing header of a first frame (bytes from the frame's header on, at
// most kXingScanBytes used): false when absent or cut short.
bool ParseXingHeader(XingHeader* xing, const std::uint8_t* frame, std::size_t length);
