// The group "Sound": its type name, constants and natives in registration
// order, composed from the rows of its families (sound_object_natives,
// sound_source_natives, sound_play_natives, sound_event_natives).
#pragma once

#include "host/host.h"

int registerSound(Machine* m);
