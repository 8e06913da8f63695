// Camera natives of the group "KestEngine": focal lengths, viewport size,
// clipping and fog distances, as the next frame takes them.
#pragma once

#include "host/native_table.h"

NativeRows cameraNativeRows();
