// Value tests of the group "KestEngine".
#pragma once

#include "host/native_table.h"

int KTest(Machine* m);
int M3isValidObj(Machine* m);

NativeRows validityNativeRows();
