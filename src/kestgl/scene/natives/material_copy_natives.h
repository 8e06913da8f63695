// Material copy, substitution and texture shift natives of the group
// "KestEngine".
#pragma once

#include "host/native_table.h"

int M3copyObjMaterial(Machine* m);
int M3copyMaterial(Machine* m);
int M3chgObjMaterial(Machine* m);
int M3shiftTextureXY(Machine* m);
int M3shiftTextureXYF(Machine* m);

NativeRows materialCopyNativeRows();
