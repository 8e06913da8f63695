// The group "3D Sound": sound and listener nodes in a session's tree, the
// active listener, and the 3D parameters of the device.
#pragma once

#include "host/host.h"

int as3dListenerCreate(Machine* m);
int as3dListenerSetActive(Machine* m);
int as3dListenerSetRollOff(Machine* m);
int as3dListenerGetRollOff(Machine* m);
int as3dSndCreate(Machine* m);
int as3dSndSetCone(Machine* m);
int as3dSndGetCone(Machine* m);
int as3dSndSetDistance(Machine* m);
int as3dSndGetDistance(Machine* m);
int as3dSndEnable(Machine* m);
int as3dSndDisable(Machine* m);

int register3DSound(Machine* m);
