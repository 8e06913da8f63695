// Time events of AsSnd sounds: times in the sound, and its end, that call
// the script back (group "Sound").
#pragma once

#include "host/native_table.h"

// The time of the end event in asSndSetCallbackTime's list.
inline constexpr int kAsSndEndReflex = -1;
// The most times one asSndSetCallbackTime takes: a longer list is refused.
inline constexpr int kMaxTimeEvents = 1024;

NativeRows soundEventNativeRows();
