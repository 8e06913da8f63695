/*
 * Registers the "TDSound deprecated" group, passing an empty list of rows.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int registerTDSound(Machine* m) { return registerNativeGroup(m, "TDSound deprecated", {}); }
