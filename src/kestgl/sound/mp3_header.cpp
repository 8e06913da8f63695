/*
 * Turns the four bytes in front of an MPEG audio frame into fields, and those fields into frame,
 * main data and PCM sizes. Decoding accepts any word without judging it, so callers pass the
 * result through one of the predicates before relying on it. The functions hold no state, and the
 * frame sizes all come from one integer formula.
 */
#include "sound/mp3_header.h"

namespace {

// Three rates per version, in rate index order: MPEG-1, MPEG-2, then MPEG-2.5.
constexpr int kRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
constexpr int kKbps[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

}  // namespace

std::uint32_t Mp3HeaderWord(const std::uint8_t* b) {
    // Each byte is widened before its shift; as an int, 0xFF shifted by 24 would reach the sign
    // bit.
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
           std::uint32_t{b[3]};
}

Mp3Header DecodeMp3Header(std::uint32_t word) {
    Mp3Header h;
    h.word = word;
    h.mpeg25 = (word & (1u << 20)) == 0;
    h.mpeg1Bit = (word & (1u << 19)) != 0;
    h.lsf = (!h.mpeg25 && h.mpeg1Bit) ? 0 : 1;
    h.layer = 4 - static_cast<int>((word >> 17) & 3u);  // 01 -> 3, 00 -> 4 (invalid)
    h.bitrateIndex = static_cast<int>((word >> 12) & 15u);
    h.rateIndex = static_cast<int>((word >> 10) & 3u);
    h.padding = static_cast<int>((word >> 9) & 1u);
    h.channels = ((word >> 6) & 3u) == 3u ? 1 : 2;
    // Rate index 3 would read a neighbouring version's row or run past the table; the rate stays 0
    // instead, which makes the frame size 0.
    if (h.rateIndex != 3) h.rate = kRates[h.rateIndex + (h.mpeg25 ? 6 : 3 * h.lsf)];
    h.kbps = kKbps[h.lsf][h.bitrateIndex];
    h.crcBytes = (word & (1u << 16)) == 0 ? 2 : 0;
    if (h.lsf == 0)
        h.sideInfoBytes = h.channels == 1 ? 17 : 32;
    else
        h.sideInfoBytes = h.channels == 1 ? 9 : 17;
    h.samplesPerFrame = Mp3SamplesPerFrame(h.lsf);
    return h;
}

bool IsLayer3Frame(const Mp3Header& h) {
    return (h.word & 0xFFE00000u) == 0xFFE00000u && h.layer == 3 && h.bitrateIndex != 15 &&
           h.rateIndex != 3;
}

bool IsPlayableMp3Frame(const Mp3Header& h) {
    // Version 01 is reserved; bitrate index 0 is free format.
    const bool reservedVersion = h.mpeg25 && h.mpeg1Bit;
    return IsLayer3Frame(h) && h.bitrateIndex != 0 && !reservedVersion;
}

int MpegFrameSize(int samplesPerFrame, int slotBytes, int kbps, int rate, int padding) {
    if (rate == 0 || kbps == 0) return 0;
    // The division truncates before the padding slot is added: 1152 samples at 128 kbps and 44100
    // Hz give 417 bytes, or 418 padded.
    return (samplesPerFrame / 8 / slotBytes * kbps * 1000 / rate + padding) * slotBytes;
}

int Mp3FrameBytes(const Mp3Header& h) {
    return MpegFrameSize(h.samplesPerFrame, 1, h.kbps, h.rate, h.padding);
}

bool IsMpegAudioHeader(const Mp3Header& h) {
    const bool reservedVersion = h.mpeg25 && h.mpeg1Bit;
    return (h.word & 0xFFE00000u) == 0xFFE00000u && h.layer != 4 && !reservedVersion &&
           h.bitrateIndex != 15 && h.rateIndex != 3;
}

int MpegFrameBytes(const Mp3Header& h) {
    // Layers I and II by version: MPEG-1, then MPEG-2 and 2.5 (whose
    // Layer II table is Layer III's).
    static constexpr int kLayer1[2][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    };
    static constexpr int kLayer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                        128, 160, 192, 224, 256, 320, 384};
    // Bitrate index 15 must be refused here, as the layer tables end at 14.
    if (!IsMpegAudioHeader(h) || h.rate == 0 || h.bitrateIndex == 0) return 0;
    if (h.layer == 3) return Mp3FrameBytes(h);
    if (h.layer == 1)
        return MpegFrameSize(384, 4, kLayer1[h.lsf][h.bitrateIndex], h.rate, h.padding);
    const int kbps = h.lsf ? kKbps[1][h.bitrateIndex] : kLayer2[h.bitrateIndex];
    // Layer II keeps 1152 samples in every version: 160 kbps at 8000 Hz, padded, is 2881 bytes.
    return MpegFrameSize(1152, 1, kbps, h.rate, h.padding);
}

// The caller must supply the header, any CRC and two more bytes.
int Mp3MainDataBegin(const Mp3Header& h, const std::uint8_t* frame) {
    const std::uint8_t* side = frame + 4 + h.crcBytes;
    // 9 bits in MPEG-1, 8 in MPEG-2 and 2.5.
    return h.lsf ? side[0] : (side[0] << 1 | side[1] >> 7);
}

int Mp3MainDataBytes(const Mp3Header& h) {
    const int bytes = Mp3FrameBytes(h) - 4 - h.crcBytes - h.sideInfoBytes;
    // Free format has frame size 0, so the difference is negative and becomes 0.
    return bytes > 0 ? bytes : 0;
}

int Mp3SamplesPerFrame(int lsf) { return lsf ? 576 : 1152; }

int Mp3PcmFrameBytes(int lsf, int channels) { return Mp3SamplesPerFrame(lsf) * 2 * channels; }

int Mp3PcmBytesPerFrame(const Mp3Header& h) { return Mp3PcmFrameBytes(h.lsf, h.channels); }

bool Mp3HeaderMatches(std::uint32_t word, int channels, int rate) {
    const Mp3Header h = DecodeMp3Header(word);
    return IsPlayableMp3Frame(h) && h.channels == channels && h.rate == rate;
}
