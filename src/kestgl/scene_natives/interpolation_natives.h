// Interpolation natives of the group "KestEngine", without a session:
// triples blended linearly, and orientations along the shortest rotation.
#pragma once

#include "host/native_table.h"

NativeRows interpolationNativeRows();
