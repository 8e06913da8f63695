/*
 * Defines the scene's shared state: no live objects, serial ids from 0, hooks null.
 */
#include "scene/scene_state.h"

int gSerialCounter = 0;
std::unordered_set<const void*> gLiveSessions;
std::unordered_set<const void*> gLiveObjects;
const GLObjectHooks* gGLObjectHooks = nullptr;
const ParticleHooks* gParticleHooks = nullptr;
const CollisionHooks* gCollisionHooks = nullptr;
