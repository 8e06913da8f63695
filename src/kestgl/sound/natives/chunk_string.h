// Recorded chunks as script strings: host strings built by hand, so that the
// PCM bytes may hold zeros.
#pragma once

#include <cstdint>

#include "host/host.h"

class SoundRecorder;

// The chunk a recorder's message names (its lParam) as a new host string of
// the recorder's chunk length: 0 with the string in *out; 1 when the message
// names no chunk of the recorder's current buffers (nothing is made); -1 when
// the machine refuses the block.
int chunkString(Machine* m, SoundRecorder* recorder, std::uint32_t lParam, Word* out);
