// The sessions the natives made: their host type, the next system handle
// and the set the module frees at unload (session/session_values.h makes
// and frees them). Machine's thread only (the
// module's threading rule: host/module_state.h).
#pragma once

#include <unordered_set>

class Session;

extern int gObjType3D;       // host type "OBJTYPE3D"
extern int gSessionCounter;  // system handle of the next session object
// The sessions the natives made and have not destroyed; the module frees
// what is left of them when it is unloaded.
extern std::unordered_set<Session*> gScriptSessions;
