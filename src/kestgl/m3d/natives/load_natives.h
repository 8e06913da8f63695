#pragma once

#include "host/native_table.h"

int M3load(Machine* m);
int M3loadString(Machine* m);

NativeRows loadNativeRows();
