// Giving AsSnd sounds their sound: a memory stream fed by the script, a WAV
// or MP3 file (static or streaming), and follow-on files (group "Sound").
#pragma once

#include <cstdint>

#include "host/native_table.h"

// Modes of asSndLoad.
inline constexpr int AS_SND_STATIC = 0;
inline constexpr int AS_SND_STREAMING = 1;
// The longest silence one asSndFeed adds: a longer one is refused (nil).
inline constexpr std::int64_t MAX_FEED_PAUSE_MS = 600000;

int asSndInit(Machine* m);
int asSndFeed(Machine* m);
int asSndLoad(Machine* m);
int asSndNext(Machine* m);

NativeRows soundSourceNativeRows();
