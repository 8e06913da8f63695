// The 3D parameters of a DSBuffer, handed to its 3D interface as given (the
// device's own units and coordinates); every setter is deferred until the
// listener commits.
#pragma once

#include "host/native_table.h"

int SETMinDistance(Machine* m);
int SETMaxDistance(Machine* m);
int SETOperationMode(Machine* m);
int SETPosition3D(Machine* m);
int SETVelocity3D(Machine* m);
int SETConeAngles(Machine* m);
int SETConeOrientation(Machine* m);
int SETConeOutsideVolume(Machine* m);
int GETMinDistance(Machine* m);
int GETMaxDistance(Machine* m);
int GETOperationMode(Machine* m);
int GETPosition3D(Machine* m);
int GETVelocity3D(Machine* m);
int GETConeAngles(Machine* m);
int GETConeOrientation(Machine* m);
int GETConeOutsideVolume(Machine* m);

// The family's rows, in the group's order.
NativeRows tdsoundBuffer3DRows();
