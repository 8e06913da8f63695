// Reading sound objects from script values.
#pragma once

#include "host/host.h"

class SoundObject;

// The SoundObject behind an AsSnd or DSBuffer value (field 0 of its block,
// which is also the object's system handle); null for nil, a released object
// or a block no live object of those types holds.
SoundObject* soundObjectOf(Machine* m, Word value);
