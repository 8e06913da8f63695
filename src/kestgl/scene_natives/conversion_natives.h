// Frame conversion and distance natives of the group "KestEngine": points
// and directions carried from one node's frame into another's, and the
// distance between two nodes, computed now from the local transforms.
#pragma once

#include "host/native_table.h"

NativeRows conversionNativeRows();
