/*
 * Registers the group "EasySound deprecated" with an empty list of natives.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int registerEasySound(Machine* m) { return registerNativeGroup(m, "EasySound deprecated", {}); }
