// Light natives of the group "KestEngine": grey and colour lights, and the
// session's light model.
#pragma once

#include "host/native_table.h"

NativeRows lightNativeRows();
