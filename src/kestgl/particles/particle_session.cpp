#include "particles/particle_session.h"

#include <cstring>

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
        if (e->father == node) e->father = nullptr;
    }
}

const ParticleHooks kParticleHooks = {deleteTypes, deleteEffects, forgetNode, StepListedEmitters};

template <class T>
T* firstNamed(const PtrArray<T>& array, const char* name) {
    for (T* object : array) {
        if (std::strcmp(object->name.c_str(), name) == 0) return object;
    }
    return nullptr;
}

template <class T>
T* newestNamed(const PtrArray<T>& array, const char* name) {
    T* kept = nullptr;
    for (T* object : array) {
        if (std::strcmp(object->name.c_str(), name) != 0) continue;
        if (!kept || object->serialId > kept->serialId) kept = object;
    }
    return kept;
}

}  // namespace

void InstallParticleHooks() { gParticleHooks = &kParticleHooks; }

bool AddParticleType(Session& session, ParticleType* type) {
    return session.particleTypes.Append(type);
}

bool AddEffect(Session& session, ParticleEffect* effect) { return session.effects.Append(effect); }

ParticleType* FirstParticleTypeNamed(const Session& s, const char* name) {
    return firstNamed(s.particleTypes, name);
}
ParticleEffect* FirstEffectNamed(const Session& s, const char* name) {
    return firstNamed(s.effects, name);
}
ParticleType* NewestParticleTypeNamed(const Session& s, const char* name) {
    return newestNamed(s.particleTypes, name);
}
ParticleEffect* NewestEffectNamed(const Session& s, const char* name) {
    return newestNamed(s.effects, name);
}

void DeleteParticleType(Session& session, ParticleType* type) {
    for (EmitterNode* e : session.emitters) e->UnlinkParticleType(type);
    session.particleTypes.Remove(type);
    delete type;
}

void DeleteEffect(Session& session, ParticleEffect* effect) {
    for (EmitterNode* e : session.emitters) e->UnlinkEffect(effect);
    session.effects.Remove(effect);
    delete effect;
}
