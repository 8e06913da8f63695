// Frame conversion and distance natives of the group "KestEngine": points
// and directions carried from one node's frame into another's, and the
// distance between two nodes, computed now from the local transforms.
#pragma once

#include "host/native_table.h"

int M3convVrt(Machine* m);
int M3convVrtF(Machine* m);
int M3convVec(Machine* m);
int M3convVecF(Machine* m);
int M3distance(Machine* m);

NativeRows conversionNativeRows();
