// The first Layer III frame of a block of bytes, found past an ID3v2 tag
// in front and past headers of other layers: what the frame-info natives
// and the MP3 source learn from a block.
#pragma once

#include <cstddef>
#include <cstdint>

// What the frame-info natives learn from a block of bytes.
struct Mp3FrameInfo {
    int lsf = 0;
    int channels = 0;
    int rate = 0;
    int vbr = 0;
    int bitrate = 0;  // bits per second
};

// Scans the block, after an ID3v2 tag that begins it, for the first whole
// Layer III header followed by the next header of its stream where its
// frame ends (or by the end of the block first, unless headers of another
// layer have followed one another before it), passing over any other.
// None: 0, info untouched. Else lsf, channels and rate are stored, and the
// answer is the frame size: 0 for a free-format frame (nothing more
// stored), otherwise vbr 0 and the bitrate are stored too.
int ParseMp3FrameInfo(const std::uint8_t* bytes, std::size_t length, Mp3FrameInfo* info);
