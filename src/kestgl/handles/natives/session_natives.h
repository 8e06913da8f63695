// The session natives of "KestEngine": making, destroying and resetting S3d
// values (handles/session_values.h).
#pragma once

#include "handles/session_args.h"
#include "handles/session_values.h"
#include "host/native_table.h"

NativeRows sessionNativeRows();
