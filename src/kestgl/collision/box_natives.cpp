/*
 * Registers KestBox with an empty list and returns the host's result.
 */
#include "collision/box_natives.h"

#include "host/native_table.h"

int RegisterBoxNatives(Machine* m) { return registerNativeGroup(m, "KestBox", {}); }
