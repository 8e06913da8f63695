/*
 * Registers the native group "Mp3" with an empty list of entries.
 */
#include "host/native_table.h"
#include "sound/sound_groups.h"

int registerMp3(Machine* m) { return registerNativeGroup(m, "Mp3", {}); }
