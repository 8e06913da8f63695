// The sessions the natives made: their host type, the next system handle
// and the registry of their S3d values, from which the module frees at
// unload what is left (handles/session_values.h makes and frees them).
// Machine's thread only (the module's threading rule: host/module_state.h).
#pragma once

#include <unordered_map>

#include "host/host.h"

class Session;

extern int gObjType3D;       // host type "OBJTYPE3D"
extern int gSessionCounter;  // system handle of the next session object

// The blocks of a session's S3d: the tuple and its three tables.
struct S3dBlocks {
    BlockHandle tuple = -1;
    BlockHandle nodes = -1;
    BlockHandle materials = -1;
    BlockHandle textures = -1;
};
// The sessions the natives made and have not destroyed, each with its own
// S3d: a value is that session only when it is this very tuple holding
// these very tables (handles/session_args.h).
extern std::unordered_map<Session*, S3dBlocks> gScriptSessions;
