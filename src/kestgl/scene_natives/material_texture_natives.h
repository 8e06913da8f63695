// Material texture fill natives of the group "KestEngine": the image files of
// a material's textures, of a mesh's materials, or of a subtree's, read when
// the script asks.
#pragma once

#include "host/native_table.h"

NativeRows materialTextureNativeRows();
