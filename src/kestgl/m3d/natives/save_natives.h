// The save natives: a node's subtree, or one material, as M3D text.
#pragma once

#include "host/native_table.h"

int M3save(Machine* m);
// Also registered as "M3saveMaterial".
int M3saveMat(Machine* m);

NativeRows saveNativeRows();
