// Natives of the group "KestEngine" that draw a session and pick in it.
#pragma once

#include "host/native_table.h"

NativeRows renderNativeRows();
