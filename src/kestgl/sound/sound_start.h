#pragma once

#include "host/host.h"

// Registers the sound groups; answers the sum of the registration results.
int registerSoundGroups(Machine* m, tark::HostServiceTable* table);
// Deletes the module's sound device, if any; answers 0.
int releaseDirectSound();
