// The group "TDSound deprecated": an older interface shaped like the sound
// device itself. DS objects stand for the device, DSBuffers are sound objects
// over a static device buffer of a fixed size that scripts fill themselves,
// DSListener3D objects stand for the one 3D listener; beside them, wave
// files and MP3 data. Several entries are natives of "Sound", "Wave" and
// "Mp3" under other names. The group is composed, in its registration
// order, from the rows of its families (the tdsound_*_natives files).
#pragma once

#include "host/host.h"

// Registers the DSobj, DSBufferObj and DSListenerObj types and the group.
int registerTDSound(Machine* m);
