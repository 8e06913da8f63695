// Registration of each sound group; registerSoundGroups calls them in the
// load order. Each answers its HostRegisterNatives result.
#pragma once

#include "host/host.h"

int register3DSound(Machine* m);
int registerRecorder(Machine* m);
int registerWave(Machine* m);
int registerMp3(Machine* m);
int registerTDSound(Machine* m);
int registerEasySound(Machine* m);
int registerSound(Machine* m);
