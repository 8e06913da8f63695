// MPEG audio frame headers: the 32 bits in front of every frame, read
// big-endian. Only Layer III streams are played; free-format frames (bitrate
// index 0) carry no frame size and are refused wherever a frame is looked for.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mp3Header {
    std::uint32_t word = 0;
    int lsf = 0;            // 0 MPEG-1, 1 MPEG-2 and MPEG-2.5
    bool mpeg25 = false;    // bit 20 clear
    bool mpeg1Bit = false;  // bit 19 (the Xing header's "mpeg1")
    int layer = 0;          // bits 18-17: 1 is Layer III, 0 invalid
    int bitrateIndex = 0;
    int rateIndex = 0;
    int padding = 0;
    int channels = 0;  // 1 for mode 11, else 2
    int rate = 0;      // Hz
    int kbps = 0;
    int crcBytes = 0;       // 2 when a CRC follows the header (bit 16 clear)
    int sideInfoBytes = 0;  // side information after the header and its CRC
    int samplesPerFrame = 0;
};

// The header word of 4 bytes (big-endian).
std::uint32_t Mp3HeaderWord(const std::uint8_t* b);
// Decodes any header word; the fields are meaningful when IsLayer3Frame.
Mp3Header DecodeMp3Header(std::uint32_t word);
// Sync bits, a layer, a bitrate index other than 15 and a rate index other
// than 3, Layer III. Free format passes here; see IsPlayableMp3Frame.
bool IsLayer3Frame(const Mp3Header& h);
// A Layer III frame that also has a bitrate (index 1 to 14), so its size is
// known: the frames the stream scan and the resynchronisation accept.
bool IsPlayableMp3Frame(const Mp3Header& h);
// The size of a frame with a bitrate: samples / 8 x bitrate / rate in whole
// slots (4 bytes in Layer I, 1 in the others) plus the padding slot; 0 for
// free format (kbps 0) or without a rate. Every frame size is this one.
int MpegFrameSize(int samplesPerFrame, int slotBytes, int kbps, int rate, int padding);
// A Layer III frame: trunc(kbps x 144000 / (rate << lsf)) + padding.
int Mp3FrameBytes(const Mp3Header& h);

// A header of any layer (sync bits, a version and layer that exist, a
// bitrate index other than 15, a rate index other than 3): what a stream
// the module does not play starts with too. Free format passes.
bool IsMpegAudioHeader(const Mp3Header& h);
// The frame size of such a header by its own layer's tables; 0 for free
// format.
int MpegFrameBytes(const Mp3Header& h);
// The fields every frame of one stream repeats: sync, version, layer, rate.
inline constexpr std::uint32_t kMpegStreamFields = 0xFFFE0C00u;
// Samples of one Layer III frame: 1152 in MPEG-1, 576 in MPEG-2 and 2.5.
int Mp3SamplesPerFrame(int lsf);
// The bit reservoir of a Layer III frame (the frame's bytes): the main data
// its side information says begins that many bytes back, in the main data
// of the frames before it; and how many bytes of main data the frame itself
// holds after its side information (0 when it is too short for any).
int Mp3MainDataBegin(const Mp3Header& h, const std::uint8_t* frame);
int Mp3MainDataBytes(const Mp3Header& h);
// PCM bytes of one decoded Layer III frame at 16 bits.
int Mp3PcmFrameBytes(int lsf, int channels);
int Mp3PcmBytesPerFrame(const Mp3Header& h);

// A playable frame with this channel count and rate.
bool Mp3HeaderMatches(std::uint32_t word, int channels, int rate);
