// Animation key natives of the group "KestEngine": animation nodes evaluated
// into the transforms of their fathers, or laid by name onto another tree.
#pragma once

#include "host/native_table.h"

int M3setAnimKey(Machine* m);
int M3setAnimKeyF(Machine* m);
int M3setAnimKey2(Machine* m);
int M3setAnimKey2F(Machine* m);
int M3applyAnimKey(Machine* m);
int M3applyAnimKeyF(Machine* m);
int M3applyAnimKey2(Machine* m);
int M3applyAnimKey2F(Machine* m);
int M3getAnimLength(Machine* m);

NativeRows animNativeRows();
