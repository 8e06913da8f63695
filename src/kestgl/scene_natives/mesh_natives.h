// Mesh natives of the group "KestEngine": creating meshes, binding their
// topology or their distance levels, and their type bits.
#pragma once

#include "host/native_table.h"

NativeRows meshNativeRows();
