// The scene's state: the serial ids and live sets of engine objects and
// sessions, and the OpenGL renderer's hooks. Machine's thread only (the
// module's threading rule: host/module_state.h).
#pragma once

#include <unordered_set>

struct GLObjectHooks;

extern int gSerialCounter;  // serial id of the next engine object
// Addresses of the live sessions and engine objects: a word read from a
// script is used as one only when it is in these sets.
extern std::unordered_set<const void*> gLiveSessions;
extern std::unordered_set<const void*> gLiveObjects;
// What the scene's textures and topologies ask of the OpenGL renderer
// (scene/gl_object_hooks.h): installed by the renderer at load, null before.
extern const GLObjectHooks* gGLObjectHooks;
