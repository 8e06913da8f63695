// Texture natives of the group "KestEngine": creation from image files,
// lookup, renaming, filters, loading and freeing, copies for one material,
// and the colour key.
#pragma once

#include "host/native_table.h"

int M3textureSetGeneralDefaultType(Machine* m);
int M3textureSetType(Machine* m);
int M3textureGetType(Machine* m);
int M3listALLTextures(Machine* m);
int M3getTexture(Machine* m);
int M3renameTexture(Machine* m);
int M3copyMaterialTexture(Machine* m);
int M3isTextureFilled(Machine* m);
int M3fillTexture(Machine* m);
int M3freeTexture(Machine* m);
int M3getTransparencyColor(Machine* m);
int M3setTransparencyColor(Machine* m);
int M3createTexture(Machine* m);

NativeRows textureNativeRows();
