// PCM helpers shared by the buffer kinds: formats, silence, the millisecond
// conversions and the one-millisecond fades of a switch between files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsound/dsound.h"

// The largest PCM length a sound may have: byte and millisecond arithmetic
// stays within 32-bit signed values.
inline constexpr std::int64_t kMaxSoundBytes = 0x7FFFFFFF;

// A PCM format record (cbSize 0); block align and byte rate follow from the
// three values.
ds::WaveFormat PcmFormat(int channels, int bits, std::uint32_t rate);
// The parameters a script may give a PCM sound: 1 or 2 channels, 8 or 16
// bits, 5000 to 48000 Hz.
bool ValidPcmParameters(int channels, int bits, int rate);
// Every field is equal.
bool SameWaveFormat(const ds::WaveFormat& a, const ds::WaveFormat& b);
// The byte of silence: 0x80 for 8-bit samples, 0 for 16-bit ones.
std::uint8_t SilenceByte(const ds::WaveFormat& format);
// One millisecond of sound in whole sample frames.
std::uint32_t FadeLength(const ds::WaveFormat& format);

// Bytes of ms milliseconds, whole sample frames, truncated toward zero
// (negative for negative ms); 64-bit, so callers can refuse what is too big.
std::int64_t BytesFromMs(std::int64_t ms, const ds::WaveFormat& format);
// Milliseconds of that many bytes, truncated.
std::int64_t MsFromBytes(std::int64_t bytes, const ds::WaveFormat& format);

// A run of bytes made of up to three pieces of memory, in order (the ring of
// a sound buffer can split one run at its end).
struct PcmRun {
    std::uint8_t* piece[3] = {};
    std::uint32_t length[3] = {};
    int count = 0;

    void Add(std::uint8_t* p, std::uint32_t n);
    std::uint32_t Total() const;
    // Copies bytes [from, from + n) of the run out or in.
    void CopyOut(std::uint32_t from, std::uint32_t n, std::uint8_t* out) const;
    void CopyIn(std::uint32_t from, std::uint32_t n, const std::uint8_t* in) const;
    void Fill(std::uint32_t from, std::uint32_t n, std::uint8_t value) const;
};

// Fades the n bytes of the run that end at `end` out: the frame whose first
// byte lies r bytes before `end` is scaled by r / n (8-bit mono by
// (r - 1) / n), products truncated toward zero.
void FadeOut(const PcmRun& run, std::uint32_t end, std::uint32_t n, const ds::WaveFormat& format);
// Fades the n bytes of the run from `start` in: the frame at index i is
// scaled by i / n.
void FadeIn(const PcmRun& run, std::uint32_t start, std::uint32_t n, const ds::WaveFormat& format);
