// Material list natives of the group "KestEngine": the materials of a
// session, of one topology, and of the meshes of a subtree.
#pragma once

#include "host/native_table.h"

int M3listALLMaterials(Machine* m);
int M3listOfMaterials(Machine* m);
int M3recListOfMaterials(Machine* m);

NativeRows materialListNativeRows();
