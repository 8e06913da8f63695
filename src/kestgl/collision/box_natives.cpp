#include "collision/box_natives.h"

#include "frame/native_table.h"

int RegisterBoxNatives(Machine* m) { return registerNativeGroup(m, "KestBox", nullptr, 0); }
