// The session natives of "KestEngine": making, destroying and resetting S3d
// values (session/session_values.h).
#pragma once

#include "host/native_table.h"
#include "session/session_args.h"
#include "session/session_values.h"

NativeRows sessionNativeRows();
