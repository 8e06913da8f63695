/*
 * Registers the native group "3D Sound" with an empty list of natives.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int register3DSound(Machine* m) { return registerNativeGroup(m, "3D Sound", {}); }
