// Node creation, lookup, naming and deletion natives of the group
// "KestEngine".
#pragma once

#include "host/native_table.h"

int M3createShell(Machine* m);
int M3delObj(Machine* m);
int M3getObj(Machine* m);
int M3objName(Machine* m);

NativeRows nodeNativeRows();
