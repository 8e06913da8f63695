// The objects of the deprecated group: the device token, DSBuffers over a
// static device buffer that scripts fill, their copies, and listeners.
#pragma once

#include "host/native_table.h"

int CreateDirectSound(Machine* m);
int InitDirectSound(Machine* m);
int ReleaseDirectSound(Machine* m);
int CreateSoundBuffer(Machine* m);
int CRSoundBuffer(Machine* m);
int CreateSoundBuffer3D(Machine* m);
int CRSoundBuffer3D(Machine* m);
int DSSoundBuffer(Machine* m);
int CopySoundBuffer(Machine* m);
int DUPSoundBuffer(Machine* m);
int CreateListener3D(Machine* m);
int CRListener3D(Machine* m);
int DSListener3D(Machine* m);
int CreateSoundStream(Machine* m);
int CRSoundStream(Machine* m);

// Destroy callbacks of DSobj (frees the token), DSBufferObj (releases and
// deletes the sound object) and DSListenerObj (deletes the marker).
int destroyDSobj(Machine* m, Word, Word value);
int destroyDSBufferObj(Machine* m, Word, Word value);
int destroyDSListenerObj(Machine* m, Word, Word value);

// The family's rows, in the group's order.
NativeRows tdsoundObjectRows();
