// Giving AsSnd sounds their sound: a memory stream fed by the script, a WAV
// or MP3 file (static or streaming), and follow-on files (group "Sound").
#pragma once

#include "host/native_table.h"

class SoundObject;

// Modes of asSndLoad.
inline constexpr int AS_SND_STATIC = 0;
inline constexpr int AS_SND_STREAMING = 1;

int asSndInit(Machine* m);
int asSndFeed(Machine* m);
int asSndLoad(Machine* m);
int asSndNext(Machine* m);

// Loads a WAV or MP3 file into the object as asSndLoad does: 0, or 1 after
// the failure has been logged, the object then keeping no buffer (or, for a
// file of no known kind, the one it had).
int loadSoundFile(SoundObject* object, const char* file, int mode);

NativeRows soundSourceNativeRows();
