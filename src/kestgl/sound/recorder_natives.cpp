/*
 * Registers the native group "Recorder" with an empty list of natives.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int registerRecorder(Machine* m) { return registerNativeGroup(m, "Recorder", {}); }
