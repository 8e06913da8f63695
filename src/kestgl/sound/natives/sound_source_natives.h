// Giving AsSnd sounds their sound: a memory stream fed by the script, a WAV
// or MP3 file (static or streaming), and follow-on files (group "Sound").
#pragma once

#include <cstdint>

#include "host/native_table.h"

// Modes of asSndLoad.
inline constexpr int kAsSndStatic = 0;
inline constexpr int kAsSndStreaming = 1;
// The longest silence one asSndFeed adds: a longer one is refused (nil).
inline constexpr std::int64_t kMaxFeedPauseMs = 600000;

NativeRows soundSourceNativeRows();
