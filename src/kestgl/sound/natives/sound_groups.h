// The sound groups' start-up: the AsSnd type, the window messages of the
// sound threads and their handlers, and the seven groups in the load order:
// "3D Sound", "Recorder", "Wave", "Mp3", "TDSound deprecated", "EasySound
// deprecated", "Sound" (each registered by its own file). The handlers run
// on the machine's thread: the time event (or end) and the switch to a
// follow-on file call reflex 0 and 1 of the AsSnd whose SoundObject the
// message names.
#pragma once

#include "host/host.h"

// Registers the sound groups; answers the sum of the registration results.
int registerSoundGroups(Machine* m, tark::HostServiceTable* table);
