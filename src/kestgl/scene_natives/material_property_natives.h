// Material property natives of the group "KestEngine": type flags, colours,
// transparency, textures, the second layer's opacity and use counts.
#pragma once

#include "host/native_table.h"

NativeRows materialPropertyNativeRows();
