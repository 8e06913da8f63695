// The scene's state: the serial ids and live sets of engine objects and
// sessions, and the hooks of the layers above. Machine's thread only (the
// module's threading rule: host/module_state.h).
#pragma once

#include <unordered_set>

struct CollisionHooks;
struct GLObjectHooks;
struct ParticleHooks;

extern int gSerialCounter;  // serial id of the next engine object
// Addresses of the live sessions and engine objects: a word read from a
// script is used as one only when it is in these sets.
extern std::unordered_set<const void*> gLiveSessions;
extern std::unordered_set<const void*> gLiveObjects;
// What the scene asks of the OpenGL renderer, the particle system and the
// collision code (scene/scene_hooks.h): each installed by its layer at load,
// null before.
extern const GLObjectHooks* gGLObjectHooks;
extern const ParticleHooks* gParticleHooks;
extern const CollisionHooks* gCollisionHooks;
