// Wave files in the deprecated group: the Wave natives under their old
// names, whole-file reads, reads from a position, and wave bytes written
// straight into a DSBuffer's device buffer.
#pragma once

#include "host/native_table.h"

int GETwaveInfo(Machine* m);
int GETwaveData(Machine* m);
int OPENwave(Machine* m);
int READwave(Machine* m);
int SETSoundBufferFromWave(Machine* m);

// The family's rows, in the group's order.
NativeRows tdsoundWaveRows();
