#pragma once

#include "host/host.h"

// Registers the sound groups; answers the sum of the registration results.
int registerSoundGroups(Machine* m, tark::HostServiceTable* table);
// Handlers of the sound threads' messages, run on the machine's thread:
// the time event (or end) and the switch to a follow-on file call reflex 0
// and 1 of the AsSnd whose SoundObject is wParam.
int onSoundTimeMessage(Machine* m, Word, Word, Word wParam, Word lParam);
int onSoundNextMessage(Machine* m, Word, Word, Word wParam, Word lParam);
// Deletes the module's sound device, if any; answers 0.
int releaseDirectSound();
