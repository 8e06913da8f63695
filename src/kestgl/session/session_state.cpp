/*
 * Defines the session globals; LoadSessions restarts the counter and registers destroySession with
 * the host.
 */
#include "session/session_state.h"

#include "session/session_values.h"

int gObjType3D = 0;
int gSessionCounter = 0;
std::unordered_set<Session*> gScriptSessions;

void LoadSessions() {
    gSessionCounter = 0;
    gObjType3D = Host().HostRegisterType(0, 0, destroySession, "OBJTYPE3D");
}
