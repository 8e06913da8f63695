/*
 * Does the byte arithmetic of PCM sound: it builds and compares formats, converts between
 * milliseconds and bytes, and fades stretches of sample data. The functions keep no state of their
 * own. A PcmRun is filled by Add in playing order, and after that its pieces are addressed as one
 * stretch of bytes. Both fades copy such a stretch out, scale it frame by frame and copy it back
 * in.
 */
#include "sound/pcm.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Nothing is checked here, and channels and bits are narrowed to 16 bits, so script values must
// pass ValidPcmParameters first. Two channels of 16 bits at 44100 Hz give a block align of 4 and
// 176400 bytes per second.
ds::WaveFormat PcmFormat(int channels, int bits, std::uint32_t rate) {
    ds::WaveFormat f{};
    f.formatTag = ds::FORMAT_PCM;
    f.channels = static_cast<std::uint16_t>(channels);
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    f.avgBytesPerSec = static_cast<std::uint32_t>(f.blockAlign) * rate;
    f.extraSize = 0;
    return f;
}

bool ValidPcmParameters(int channels, int bits, int rate) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= 5000 &&
           rate <= 48000;
}

bool SameWaveFormat(const ds::WaveFormat& a, const ds::WaveFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
           a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample &&
           a.extraSize == b.extraSize;
}

std::uint8_t SilenceByte(const ds::WaveFormat& format) {
    return format.bitsPerSample == 8 ? 0x80 : 0;
}

// The remainder is cut so that a fade never ends inside a frame: 16-bit stereo at 5512 Hz has
// 22048 bytes per second, so 22 bytes, cut to 20. A zero block align gives 0, which the fades take
// as nothing to do.
std::uint32_t FadeLength(const ds::WaveFormat& format) {
    const std::uint32_t align = format.blockAlign;
    const std::uint32_t n = format.avgBytesPerSec / 1000;
    return align ? n - n % align : 0;
}

std::int64_t BytesFromMs(std::int64_t ms, const ds::WaveFormat& format) {
    const std::int64_t perSecond = format.avgBytesPerSec;
    const std::int64_t align = format.blockAlign;
    // Whole seconds, then the rest of a second: no product overflows.
    std::int64_t bytes = (ms / 1000) * perSecond + (ms % 1000) * perSecond / 1000;
    // At 22050 bytes per second and an align of 2, 1150 ms give 22050 + 3307 = 25357 bytes, cut
    // here to 25356.
    if (align > 0) bytes -= bytes % align;
    return bytes;
}

// Truncation on both ways can lose a millisecond: the 25356 bytes that 1150 ms give at 22050 bytes
// per second come back as 1149.
std::int64_t MsFromBytes(std::int64_t bytes, const ds::WaveFormat& format) {
    const std::int64_t perSecond = format.avgBytesPerSec;
    if (perSecond <= 0) return 0;
    return (bytes / perSecond) * 1000 + (bytes % perSecond) * 1000 / perSecond;
}

// Null and empty pieces are skipped and a fourth is ignored, so the first `count` entries are
// usable and the arrays are not overrun.
void PcmRun::Add(std::uint8_t* p, std::uint32_t n) {
    if (!p || n == 0 || count >= 3) return;
    piece[count] = p;
    length[count] = n;
    count++;
}

std::uint32_t PcmRun::Total() const {
    std::uint32_t t = 0;
    for (int i = 0; i < count; i++) t += length[i];
    return t;
}

namespace {

// Calls f(pointer, bytes) for each piece of [from, from + n).
template <class F>
void forRange(const PcmRun& run, std::uint32_t from, std::uint32_t n, F f) {
    // With pieces of 100 and 50 bytes, from 80 and n 40 give 20 bytes at offset 80 of the first,
    // then 20 at the start of the second. A range past the end of the run is cut short.
    for (int i = 0; i < run.count && n > 0; i++) {
        if (from >= run.length[i]) {
            from -= run.length[i];
            continue;
        }
        const std::uint32_t k = std::min(n, run.length[i] - from);
        f(run.piece[i] + from, k);
        n -= k;
        from = 0;
    }
}

// Scales the sample frame at `frame` of the copy by num / den.
void scaleFrame(std::uint8_t* frame, const ds::WaveFormat& format, std::int64_t num,
                std::int64_t den) {
    const int channels = format.channels;
    if (format.bitsPerSample == 8) {
        for (int c = 0; c < channels; c++) {
            // 8-bit samples are unsigned around 128, so they are scaled as distances from it: 200
            // at one half is 72 / 2 + 128 = 164.
            const std::int64_t s = static_cast<std::int64_t>(frame[c]) - 128;
            frame[c] = static_cast<std::uint8_t>(s * num / den + 128);
        }
        return;
    }
    for (int c = 0; c < channels; c++) {
        std::uint8_t* p = frame + 2 * c;
        // The sample is put together from its low and high byte, so the frame needs no 16-bit
        // alignment.
        const std::int16_t s = static_cast<std::int16_t>(p[0] | p[1] << 8);
        const auto v = static_cast<std::int16_t>(s * num / den);
        p[0] = static_cast<std::uint8_t>(v & 0xFF);
        p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
}

// The block align must match the channels and bits: it is the step of the fade loops, and a zero
// step would never end them.
bool fadeable(const ds::WaveFormat& format) {
    return (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.channels > 0 &&
           format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

}  // namespace

void PcmRun::CopyOut(std::uint32_t from, std::uint32_t n, std::uint8_t* out) const {
    forRange(*this, from, n, [&](std::uint8_t* p, std::uint32_t k) {
        std::memcpy(out, p, k);
        out += k;
    });
}

void PcmRun::CopyIn(std::uint32_t from, std::uint32_t n, const std::uint8_t* in) const {
    forRange(*this, from, n, [&](std::uint8_t* p, std::uint32_t k) {
        std::memcpy(p, in, k);
        in += k;
    });
}

void PcmRun::Fill(std::uint32_t from, std::uint32_t n, std::uint8_t value) const {
    forRange(*this, from, n, [&](std::uint8_t* p, std::uint32_t k) { std::memset(p, value, k); });
}

void FadeOut(const PcmRun& run, std::uint32_t end, std::uint32_t n, const ds::WaveFormat& format) {
    // An `end` below n would make end - n wrap to a huge offset.
    if (n == 0 || end < n || !fadeable(format)) return;
    // The work is done on a copy in one block, because a frame may lie across two pieces of the
    // run.
    std::vector<std::uint8_t> bytes(n);
    run.CopyOut(end - n, n, bytes.data());
    const std::uint32_t align = format.blockAlign;
    const bool mono8 = format.bitsPerSample == 8 && format.channels == 1;
    for (std::uint32_t j = 0; j + align <= n; j += align) {
        // With n 176 and frames of 4 bytes, r goes from 176 (unchanged) down to 4. For 8-bit mono
        // the last factor is 0, full silence.
        const std::int64_t r = n - j;
        scaleFrame(&bytes[j], format, mono8 ? r - 1 : r, n);
    }
    run.CopyIn(end - n, n, bytes.data());
}

void FadeIn(const PcmRun& run, std::uint32_t start, std::uint32_t n, const ds::WaveFormat& format) {
    if (n == 0 || !fadeable(format)) return;
    std::vector<std::uint8_t> bytes(n);
    run.CopyOut(start, n, bytes.data());
    const std::uint32_t align = format.blockAlign;
    for (std::uint32_t i = 0; i + align <= n; i += align) scaleFrame(&bytes[i], format, i, n);
    run.CopyIn(start, n, bytes.data());
}
