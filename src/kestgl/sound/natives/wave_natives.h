// The group "Wave": WAV files and resources read into strings of PCM bytes
// (AsWave objects, a WaveFileBuffer each, not known to the device). The
// deprecated group registers several of these natives under other names
// and shares the reading steps.
#pragma once

#include <cstdint>

#include "host/host.h"

class WaveFileBuffer;

// Origins of asWaveSeek and the loop flag of asWaveRead.
enum WaveOrigin : int { kAsWaveBegin = 0, kAsWaveCurrent = 1, kAsWaveEnd = 2 };
inline constexpr int kAsWaveLoop = 1;

int asWaveCreate(Machine* m);
int asWaveDestroy(Machine* m);
int asWaveGetInfo(Machine* m);
int asWaveRead(Machine* m);
int asWaveSeek(Machine* m);

// Destroy callback of AsWave: closes and deletes the reader.
int destroyAsWave(Machine* m, Word, Word value);

// ---- shared with the deprecated group
// The reader of a live AsWave value, or null.
WaveFileBuffer* waveReaderOf(Machine* m, Word value);
// asWaveCreate's steps with the channel in the result slot.
int createWaveIn(Machine* m, Word name);
// Answers a string of up to `count` bytes read on from the reader's
// position; with `loop` the data is read again from its start until count
// bytes are there (a pass that reads nothing ends it).
int answerWaveBytes(Machine* m, WaveFileBuffer& wave, std::uint32_t count, bool loop);

// Registers the AsWave type and the group.
int registerWave(Machine* m);
