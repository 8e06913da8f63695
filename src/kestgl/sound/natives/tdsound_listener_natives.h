// The one 3D listener as the deprecated group's DSListener3D objects reach
// it: factors, position, velocity and orientation, deferred until the
// commit, which also applies the deferred settings of every 3D buffer.
#pragma once

#include "host/native_table.h"

int SETDistanceFactor(Machine* m);
int SETDopplerFactor(Machine* m);
int SETRollOffFactor(Machine* m);
int SETListenerPosition3D(Machine* m);
int SETListenerVelocity3D(Machine* m);
int SETListenerOrientation(Machine* m);
int GETDistanceFactor(Machine* m);
int GETDopplerFactor(Machine* m);
int GETRollOffFactor(Machine* m);
int GETListenerPosition3D(Machine* m);
int GETListenerVelocity3D(Machine* m);
int GETListenerOrientation3D(Machine* m);
int COMMITSoundSettings(Machine* m);

// The family's rows, in the group's order.
NativeRows tdsoundListenerRows();
