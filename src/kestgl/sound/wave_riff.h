// The RIFF/WAVE layout the WAV reader accepts: a "RIFF" chunk of form
// "WAVE", a "fmt " chunk whose first 16 bytes are a PCM format, and a
// "data" chunk. Read through mmio, from a file or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsound/dsound.h"
#include "mmio/mmio.h"

inline constexpr int kWaveFmtBytes = 16;

// The format of a "fmt " chunk's data (size bytes of it present): 0 ok, 1
// refused (shorter than 16 bytes, not PCM, or no channels, no block align
// or no byte rate: nothing could be played or timed from such a format).
int ParseWaveFmt(const std::uint8_t* bytes, std::size_t size, ds::WaveFormat* out);

// From the handle's start: the RIFF chunk and the format. 0 ok, 1 refused.
// The position is left after the "fmt " chunk.
int ReadWaveFormat(mmio::Handle h, mmio::ChunkInfo* riff, ds::WaveFormat* out);

// The "data" chunk inside the RIFF chunk, the position at its first byte.
// Its size is cut to the bytes the source really holds (a header may claim
// more). 0 found, 1 not.
int FindWaveData(mmio::Handle h, const mmio::ChunkInfo& riff, mmio::ChunkInfo* data);

struct WaveHeader {
    ds::WaveFormat format{};
    mmio::ChunkInfo riff{};
    mmio::ChunkInfo data{};
};

// The whole check of a WAV image in memory: 0 and the header when it would
// be accepted, else 1.
int InspectWaveImage(const std::uint8_t* bytes, std::size_t size, WaveHeader* out);
