// Relative frame and angle natives of the group "KestEngine": a node placed
// in another node's frame, the angles of a rotation or of an aim from one
// point at another, a node's directions in world axes and the radius of a
// mesh's geometry. Computed now, from the local transforms.
#pragma once

#include "host/native_table.h"

int M3calcPosRef(Machine* m);
int M3calcPosRefF(Machine* m);
int M3angularFromMatrix(Machine* m);
int M3angularFromMatrixF(Machine* m);
int M3angularTarget(Machine* m);
int M3angularTargetF(Machine* m);
int M3getGlobalVec(Machine* m);
int M3getGlobalVecF(Machine* m);
int M3getRadius(Machine* m);
int M3getRadiusF(Machine* m);

NativeRows relativeNativeRows();
