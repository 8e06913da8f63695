/*
 * Defines the shared session state; the registry starts empty, both integers at 0.
 */
#include "handles/session_state.h"

int gObjType3D = 0;
int gSessionCounter = 0;
std::unordered_map<Session*, S3dBlocks> gScriptSessions;
