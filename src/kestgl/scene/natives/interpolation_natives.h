// Interpolation natives of the group "KestEngine", without a session:
// triples blended linearly, and orientations along the shortest rotation.
#pragma once

#include "host/native_table.h"

int M3interpVec(Machine* m);
int M3interpVecF(Machine* m);
int M3interpAng(Machine* m);
int M3interpAngF(Machine* m);

NativeRows interpolationNativeRows();
