// Projection and occlusion natives of the group "KestEngine": a node's place
// on a camera's viewport, and whether meshes hide one another from the eye
// of the last frame.
#pragma once

#include "host/native_table.h"

int M3calcProj(Machine* m);
int M3calcProjF(Machine* m);
int M3areMeshesCulled(Machine* m);
int M3isMeshCulledByOthers(Machine* m);

NativeRows projectionNativeRows();
