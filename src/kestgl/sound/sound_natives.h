// The group "Sound": scripts' sound objects (AsSnd). Several of these
// natives also serve the older DSBuffer objects, which hold a SoundObject in
// the same field.
#pragma once

#include "host/host.h"

int asSndPlay(Machine* m);
int asSndStop(Machine* m);
int asSndSetVolume(Machine* m);
int asSndGetVolume(Machine* m);
int asSndSetPan(Machine* m);
int asSndGetPan(Machine* m);
int asSndSetFrequency(Machine* m);
int asSndGetFrequency(Machine* m);

// Destroy callback of AsSnd: releases and deletes the sound.
int destroyAsSnd(Machine* m, Word, Word value);
