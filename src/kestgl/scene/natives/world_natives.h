// World matrix natives of the group "KestEngine": a subtree placed in a
// node's eye space, and the eye-space positions and matrices that the last
// frame (or M3calcMat) left in the nodes.
#pragma once

#include "host/native_table.h"

int M3calcMat(Machine* m);
int M3getObjVecRender(Machine* m);
int M3getObjVecRenderF(Machine* m);
int M3getObjMatrixRender(Machine* m);
int M3getObjMatrixRenderF(Machine* m);

NativeRows worldNativeRows();
