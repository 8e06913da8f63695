// Texture natives of the group "KestEngine": creation from image files,
// lookup, renaming, filters, loading and freeing, copies for one material,
// and the colour key.
#pragma once

#include "host/native_table.h"

NativeRows textureNativeRows();
