#include "scene/session.h"

#include <new>

#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/scene_hooks.h"
#include "scene/scene_node.h"
#include "scene/scene_state.h"
#include "scene/texture.h"
#include "scene/topology.h"

Session::Session(bool gl) : openGL(gl ? 1 : 0) { gLiveSessions.insert(this); }

Session::~Session() {
    Reset();
    delete worldRoot;
    worldRoot = nullptr;
    gLiveSessions.erase(this);
}

bool Session::IsLive(const void* address) { return address && gLiveSessions.count(address) != 0; }

void Session::CreateWorldRoot() { worldRoot = new (std::nothrow) WorldRoot(this); }

void Session::SetListener(SoundNode* node) { listener = node; }

void Session::Reset() {
    // The tree goes first, with every emitter and its links to the particle
    // types and effects.
    if (worldRoot) worldRoot->Clear();
    emitters.Free();
    // Particle types hold their shape topologies.
    if (gParticleHooks) gParticleHooks->deleteTypes(*this);
    // Topologies go after the meshes that use them and before the materials
    // their faces use.
    topologies.DeleteAll();
    materials.DeleteAll();
    textures.DeleteAll();
    if (gParticleHooks) gParticleHooks->deleteEffects(*this);
    // Its topologies went with the owning array.
    renderCallbackTopologies.Free();
    camera = nullptr;
    listener = nullptr;
    lastRenderedRoot = nullptr;
    treeChanged = 1;
    texturesChanged = 1;
    materialsChanged = 1;
    topologiesChanged = 1;
}

void ForgetSessionNode(Session& s, SceneNode* node) {
    if (s.camera == node) s.camera = nullptr;
    // The sound node derives from SceneNode alone, so its address is the node's.
    if (static_cast<const void*>(s.listener) == node) s.listener = nullptr;
    if (s.lastRenderedRoot == node) s.lastRenderedRoot = nullptr;
    WorldRoot* world = s.worldRoot;
    if (world && !world->clearing && !world->subtreeUnlisted) world->renderLists.Remove(node);
    // While the whole tree goes, so do the emitters that might follow it.
    if (gParticleHooks && !(world && world->clearing)) gParticleHooks->forgetNode(s, node);
}
