// Material objects and names of the group "KestEngine": creation, lookup by
// name, the names of materials, textures and nodes, the transparency order.
#pragma once

#include "host/native_table.h"

int M3createMaterial(Machine* m);
int M3getMat(Machine* m);
int M3materialName(Machine* m);
int M3textureName(Machine* m);
int M3renameMat(Machine* m);
int M3renameObj(Machine* m);
int M3setMaterialTransparencyOrder(Machine* m);
int M3getMaterialTransparencyOrder(Machine* m);

NativeRows materialNativeRows();
