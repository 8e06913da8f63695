// The group "Wave": WAV files and resources read into strings of PCM bytes
// (AsWave objects, a WaveFileSource each, not known to the device). The
// deprecated group registers several of these natives under other names
// and shares the reading steps.
#pragma once

#include <cstdint>

#include "host/native_args.h"
#include "host/native_table.h"

class WaveFileSource;

// Origins of asWaveSeek and the loop flag of asWaveRead.
enum WaveOrigin : int { kAsWaveBegin = 0, kAsWaveCurrent = 1, kAsWaveEnd = 2 };
inline constexpr int kAsWaveLoop = 1;

// The group's rows, in its order.
NativeRows waveNativeRows();
// Registers the AsWave type and the group.
int registerWave(Machine* m);

// ---- shared with the deprecated group
// asWaveCreate's steps: a reader of the named file, made on `channel`, the
// first argument's place in the result slot; nil for no name or no channel.
int answerNewWave(NativeArgs& a, Word channel, const char* name);
// Answers a string of up to `count` bytes read on from the reader's
// position; with `loop` the data is read again from its start until count
// bytes are there (a pass that reads nothing ends it).
int answerWaveBytes(NativeArgs& a, WaveFileSource& wave, std::uint32_t count, bool loop);
