// The fill, blit and transfer natives of the "KestEngine" group.
#pragma once

#include "host/native_table.h"

NativeRows transferNativeRows();
