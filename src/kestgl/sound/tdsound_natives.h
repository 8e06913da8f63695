// The group "TDSound deprecated": an older interface shaped like the sound
// device itself. DS objects stand for the device, DSBuffers are sound objects
// over a static device buffer of a fixed size that scripts fill themselves,
// DSListener3D objects stand for the one 3D listener; beside them, wave
// files and MP3 data. Several entries are natives of "Sound", "Wave" and
// "Mp3" under other names. Each family file exports its rows; the group is
// composed from them in its registration order.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/native_table.h"

class SoundBuffer;
class SoundObject;

// The objects: DS, DSBuffer (plain and 3D), copies, listeners, streams.
NativeRows tdsoundObjectRows();
// Buffer control: play, stop, volume, frequency, pan, bytes, cursors.
NativeRows tdsoundBufferRows();
// The 3D parameters of a DSBuffer.
NativeRows tdsound3DRows();
// The listener's parameters and the commit of deferred settings.
NativeRows tdsoundListenerRows();
// Wave files and MP3 data.
NativeRows tdsoundWaveRows();

// Destroy callbacks of DSobj (frees the token), DSBufferObj (releases and
// deletes the sound object) and DSListenerObj (deletes the marker).
int destroyDSobj(Machine* m, Word, Word value);
int destroyDSBufferObj(Machine* m, Word, Word value);
int destroyDSListenerObj(Machine* m, Word, Word value);

// The sound buffer of a live DSBuffer (or AsSnd) value that has a device
// buffer, or null.
SoundBuffer* deviceSoundBufferOf(Machine* m, Word value);

// A float argument; false for nil and for one that is not finite.
bool floatArgOf(Word w, float* out);
