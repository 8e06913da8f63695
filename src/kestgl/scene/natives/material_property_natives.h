// Material property natives of the group "KestEngine": type flags, colours,
// transparency, textures, the second layer's opacity and use counts.
#pragma once

#include "host/native_table.h"

int M3getType(Machine* m);
int M3getRealType(Machine* m);
int M3setType(Machine* m);
int M3getMaterialFlat(Machine* m);
int M3setMaterialFlat(Machine* m);
int M3getMaterialTransparency(Machine* m);
int M3setMaterialTransparency(Machine* m);
int M3getMaterialColor(Machine* m);
int M3setMaterialColor(Machine* m);
int M3textureFromMaterial(Machine* m);
int M3textureBISFromMaterial(Machine* m);
int M3chgMaterialTexture(Machine* m);
int M3chgMaterialTextureBIS(Machine* m);
int M3getMaterialMultitex(Machine* m);
int M3setMaterialMultitex(Machine* m);
int M3setMaterialAmbient(Machine* m);
int M3getMaterialAmbient(Machine* m);
int M3setMaterialDiffuse(Machine* m);
int M3getMaterialDiffuse(Machine* m);
int M3setMaterialSpecular(Machine* m);
int M3getMaterialSpecular(Machine* m);
int M3materialCount(Machine* m);
int M3textureCount(Machine* m);

NativeRows materialPropertyNativeRows();
