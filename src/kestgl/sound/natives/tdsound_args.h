// What the families of "TDSound deprecated" share: the device buffer behind
// a DSBuffer and their float arguments.
#pragma once

#include "host/host.h"

class SoundBuffer;

// The sound buffer of a live DSBuffer (or AsSnd) value that has a device
// buffer, or null.
SoundBuffer* deviceSoundBufferOf(Machine* m, Word value);

// A float argument; false for nil and for one that is not finite.
bool floatArgOf(Word w, float* out);
