// Sprite natives of the group "KestEngine": creation, size, material and roll
// flag, corner texture coordinates and colours, and the angle in the view.
#pragma once

#include "host/native_table.h"

NativeRows spriteNativeRows();
