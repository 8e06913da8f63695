/*
 * Ties particle types and effects to a session's arrays, name indexes and callbacks.
 * InstallParticleHooks publishes one static table, through which both arrays can be cleared and a
 * departing node reported. Deletion keeps a fixed order: emitter links, then the array entry, then
 * the object itself.
 */
#include "particles/particle_session.h"

#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"
#include "scene/session.h"

namespace {

void deleteTypes(Session& s) { s.particleTypes.DeleteAll(); }

void deleteEffects(Session& s) { s.effects.DeleteAll(); }

void forgetNode(Session& s, SceneNode* node) {
    for (EmitterNode* e : s.emitters) {
        // Only the pointer is compared; the node itself is not read here.
        if (e->father == node) e->father = nullptr;
    }
}

const ParticleHooks kParticleHooks = {deleteTypes, deleteEffects, forgetNode};

}  // namespace

void InstallParticleHooks() { gParticleHooks = &kParticleHooks; }

bool AddParticleType(Session& session, ParticleType* type) {
    return session.particleTypes.Append(type);
}

bool AddEffect(Session& session, ParticleEffect* effect) { return session.effects.Append(effect); }

ParticleType* FirstParticleTypeNamed(Session& s, const char* name) {
    return s.particleTypeNames.First(name);
}
ParticleEffect* FirstEffectNamed(Session& s, const char* name) { return s.effectNames.First(name); }
ParticleType* NewestParticleTypeNamed(Session& s, const char* name) {
    return s.particleTypeNames.Newest(name);
}
ParticleEffect* NewestEffectNamed(Session& s, const char* name) {
    return s.effectNames.Newest(name);
}

void DeleteParticleType(Session& session, ParticleType* type) {
    for (EmitterNode* e : session.emitters) e->UnlinkParticleType(type);
    session.particleTypes.Remove(type);
    delete type;
}

void DeleteEffect(Session& session, ParticleEffect* effect) {
    // The step reads effects through the pointers in each emitter's list, so a link left behind
    // would point at freed memory after the delete.
    for (EmitterNode* e : session.emitters) e->UnlinkEffect(effect);
    session.effects.Remove(effect);
    delete effect;
}
