// The family of the group "KestEngine" in handles/natives, exporting its rows
// (host/native_table.h); module/engine_group.cpp composes the group from them.
#pragma once

#include "host/native_table.h"

// The session natives: making, destroying and resetting S3d values
// (handles/session_values.h).
NativeRows sessionNativeRows();
