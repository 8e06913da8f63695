// Face natives of the group "KestEngine": adding faces to a topology and
// reading or replacing their vertex indices, materials and texture
// coordinates.
#pragma once

#include "host/native_table.h"

NativeRows faceNativeRows();
