// The bounding-volume natives of the group "KestEngine": collision nodes
// made by scripts, two measures, and the static and swept tests.
#pragma once

#include "host/native_table.h"

int M3createSphere(Machine* m);
int M3createObb(Machine* m);
int M3calcObb(Machine* m);
int M3firstRadius(Machine* m);
int M3testInter(Machine* m);
int M3testColl(Machine* m);
int M3testCollF(Machine* m);

NativeRows volumeNativeRows();
