// The native that gives a topology a script render callback, and the
// constant a callback answers to leave its topology unchanged.
#pragma once

#include "host/native_table.h"

NativeRows renderCallbackNativeRows();
