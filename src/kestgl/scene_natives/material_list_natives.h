// Material list natives of the group "KestEngine": the materials of a
// session, of one topology, and of the meshes of a subtree.
#pragma once

#include "host/native_table.h"

NativeRows materialListNativeRows();
