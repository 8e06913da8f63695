// The group "Callback3D": script functions attached to node handles under
// small integer ids, and the named-argument lists (Arg3D) handed to them.
#pragma once

#include "host/host.h"

int M3setH3dCB(Machine* m);
int M3execH3dCB(Machine* m);
int M3getH3dCB(Machine* m);
int concArg3D_I(Machine* m);
int concArg3D_F(Machine* m);
int concArg3D_H3d(Machine* m);
int concArg3D_HMat3d(Machine* m);
int concArg3D_HTx3d(Machine* m);
int getArg3D_I(Machine* m);
int getArg3D_F(Machine* m);
int getArg3D_H3d(Machine* m);
int getArg3D_HMat3d(Machine* m);
int getArg3D_HTx3d(Machine* m);

// Registers the group "Callback3D".
int registerCallback3D(Machine* m, tark::HostServiceTable* table);
