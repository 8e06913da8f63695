// Time events of AsSnd sounds: times in the sound, and its end, that call
// the script back (group "Sound").
#pragma once

#include "host/native_table.h"

// The time of the end event in asSndSetCallbackTime's list.
inline constexpr int AS_SND_END_REFLEX = -1;
// The most times one asSndSetCallbackTime takes: a longer list is refused.
inline constexpr int MAX_TIME_EVENTS = 1024;

int asSndSetCallbackTime(Machine* m);

NativeRows soundEventNativeRows();
