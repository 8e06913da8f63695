// The save natives: a node's subtree, or one material, as M3D text.
#pragma once

#include "host/native_table.h"

NativeRows saveNativeRows();
