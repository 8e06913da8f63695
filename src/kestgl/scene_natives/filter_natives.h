// The colour-filter native of the group "KestEngine": runs a filter text
// over a host bitmap's pixels.
#pragma once

#include "host/native_table.h"

NativeRows filterNativeRows();
