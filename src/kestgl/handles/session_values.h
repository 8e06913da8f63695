// Sessions as scripts hold them: an S3d tuple [Session, node table,
// material table, texture table], as an gObjType3D object or a plain tuple.
#pragma once

#include "host/native_args.h"

// Builds a session and answers it as a new gObjType3D object on the channel
// that is the native's first argument (AnswerForm::InSlot). 0, or -1 / the
// failing service's status.
int createSession(NativeArgs& a, bool openGL);
// Builds a software session and answers its plain S3d tuple.
int createSessionHandle(NativeArgs& a);
// The destroy callback of gObjType3D, also called by M3desalloc.
int destroySession(Machine* m, Word unused, Word value);
// At load: the session type registered, the handles counted from 0.
void LoadSessions();
// Frees every session the natives made that is still alive (at unload: a
// plain tuple's session is otherwise freed only by M3desalloc).
void destroyScriptSessions();
