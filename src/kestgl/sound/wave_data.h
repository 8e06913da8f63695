// What the Wave groups' readers take from a WAV reader: how much of its data
// the file really holds, and reading it on (looping if asked) into a run of
// memory.
#pragma once

#include <cstdint>

#include "sound/pcm.h"

class WaveFileSource;

// The data bytes of the current source the file really holds from the
// reader's position on: the data chunk's count, but never more than the
// file has left (a chunk may claim more than was written).
std::uint32_t WaveBytesLeft(WaveFileSource& wave);
// The data length of the current source as the file really holds it.
std::uint32_t WaveDataBytes(WaveFileSource& wave);

// Reads the wave on into the run from its start. With `loop` the data is
// read again from its start until the run is full; a pass that reads
// nothing ends it. `failed` when a read met an error (the bytes before it
// count).
struct WaveFill {
    std::uint32_t bytes = 0;
    bool failed = false;
};
WaveFill ReadWaveInto(WaveFileSource& wave, const PcmRun& run, bool loop);
