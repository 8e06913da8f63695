// World matrix natives of the group "KestEngine": a subtree placed in a
// node's eye space, and the eye-space positions and matrices that the last
// frame (or M3calcMat) left in the nodes.
#pragma once

#include "host/native_table.h"

NativeRows worldNativeRows();
