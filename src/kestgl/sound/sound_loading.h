// Loading a WAV or MP3 file into a sound object, as asSndLoad and the copy
// of a streamed sound do, and giving one a memory buffer (asSndInit).
#pragma once

#include "sound/sound_name.h"

class SoundObject;

// Gives the object a buffer of the file's kind, opened, made static or
// streamed (a file shorter than a ring of chunks is static either way),
// at the object's volume and pan, and filled: true. Otherwise false after
// the failure has been logged, the object then keeping no buffer (or, for
// a file of no known kind, the one it had). The log lines name the file as
// the script gave it.
bool LoadSoundFile(SoundObject* object, const SoundName& file, bool streamed);
// Gives the object a streaming memory buffer of that format and mode
// (kAsSndLinear or kAsSndCircular), at the object's volume and pan: true.
// Otherwise false, the object then keeping no buffer.
bool InitMemorySound(SoundObject* object, int channels, int bits, int rate, int mode);
