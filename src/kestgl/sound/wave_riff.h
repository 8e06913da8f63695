// The RIFF/WAVE layout the WAV reader accepts: a "RIFF" chunk of form
// "WAVE", a "fmt " chunk whose first 16 bytes are a PCM format, and a
// "data" chunk. Read through mmio, from a file or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsound/dsound.h"
#include "mmio/mmio.h"

inline constexpr int kWaveFmtBytes = 16;

// The format of a "fmt " chunk's data (size bytes of it present); false
// when refused (shorter than 16 bytes, not PCM, or no channels, no block
// align or no byte rate: nothing could be played or timed from such a
// format).
bool ParseWaveFmt(const std::uint8_t* bytes, std::size_t size, ds::WaveFormat* out);

// From the handle's start: the RIFF chunk and the format; false when
// refused. The position is left after the "fmt " chunk.
bool ReadWaveFormat(mmio::Handle h, mmio::ChunkInfo* riff, ds::WaveFormat* out);

// The "data" chunk inside the RIFF chunk, the position at its first byte;
// false when there is none. Its size is cut to the bytes the source really
// holds (a header may claim more).
bool FindWaveData(mmio::Handle h, const mmio::ChunkInfo& riff, mmio::ChunkInfo* data);

struct WaveHeader {
    ds::WaveFormat format{};
    mmio::ChunkInfo riff{};
    mmio::ChunkInfo data{};
};

// The whole check of a WAV image in memory: true and the header when it
// would be accepted.
bool InspectWaveImage(const std::uint8_t* bytes, std::size_t size, WaveHeader* out);
