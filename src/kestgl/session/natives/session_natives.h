// The session natives of "KestEngine": making, destroying and resetting S3d
// values (session/session_values.h).
#pragma once

#include "host/native_table.h"
#include "session/session_args.h"
#include "session/session_values.h"

int M3create(Machine* m);
int MX3create(Machine* m);
int MX3createSession(Machine* m);
int M3initialize(Machine* m);
int M3destroy(Machine* m);
int M3desalloc(Machine* m);
int M3freeMemory(Machine* m);
int M3reset(Machine* m);

NativeRows sessionNativeRows();
