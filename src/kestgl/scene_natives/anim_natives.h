// Animation key natives of the group "KestEngine": animation nodes evaluated
// into the transforms of their fathers, or laid by name onto another tree.
#pragma once

#include "host/native_table.h"

NativeRows animNativeRows();
