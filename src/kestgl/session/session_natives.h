// Sessions as scripts hold them: an S3d tuple [Session, node table,
// material table, texture table], as an gObjType3D object or a plain tuple.
#pragma once

#include "host/native_table.h"
#include "session/session_args.h"

class Session;

// Builds a session below the channel on top of the stack and turns the pair
// into an gObjType3D object. 0, or -1 / the failing service's status.
int createSession(Machine* m, bool openGL);
// Builds a software session and pushes its plain S3d tuple.
int createSessionHandle(Machine* m);
int destroySession(Machine* m, Word unused, Word value);
// Frees every session the natives made that is still alive (at unload: a
// plain tuple's session is otherwise freed only by M3desalloc).
void destroyScriptSessions();

int M3create(Machine* m);
int MX3create(Machine* m);
int MX3createSession(Machine* m);
int M3initialize(Machine* m);
int M3destroy(Machine* m);
int M3desalloc(Machine* m);
int M3freeMemory(Machine* m);
int M3reset(Machine* m);

NativeRows sessionNativeRows();
