/*
 * Registers the "Wave" group, passing an empty list of rows.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int registerWave(Machine* m) { return registerNativeGroup(m, "Wave", {}); }
