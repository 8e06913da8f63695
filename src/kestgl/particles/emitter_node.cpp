/*
 * Builds, copies and relinks emitters; Update and SpawnParticle work from what is set here. The
 * constructor enters the node in its session's emitters and the destructor takes it out again.
 * Parameters pass through SetParameters, which keeps the duration from being negative and the
 * volume within 1..4. effectsLinked tells Update whether to run its effect passes, so it has to
 * change together with the effects list.
 */
#include "particles/emitter_node.h"

#include <algorithm>
#include <exception>
#include <new>

#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"
#include "scene/session.h"

namespace {

int volumeOrSphere(int volume) { return IsEmissionVolume(volume) ? volume : kVolumeSphere; }

float absolute(float v) { return v < 0.0f ? -v : v; }

}  // namespace

EmitterNode::EmitterNode(const EmitterParams& params) : SceneNode(params.session) {
    type = kObjEmitter;
    emitterPosition.SetNull();
    SetParameters(params.flags, params.duration, params.volume, params.vectorA, params.vectorB);
    if (owner) owner->emitters.Append(this);
}

EmitterNode::~EmitterNode() {
    if (owner) owner->emitters.Remove(this);
}

EmitterNode* EmitterNode::CopyOf(const EmitterNode& source, Session* session) {
    EmitterParams params;
    params.session = session;
    params.flags = source.flags;
    params.duration = source.duration;
    params.volume = source.volume;
    params.vectorA = source.vectorA;
    params.vectorB = source.vectorB;
    auto* copy = new (std::nothrow) EmitterNode(params);
    if (!copy) return nullptr;
    // The live bit stays behind: it speaks of particles, and the copy has none until it spawns its
    // own.
    copy->stateFlags = source.stateFlags & kEmitterEmitting;
    // Fathers, types and effects belong to the source's session: a copy
    // into another one would outlive them.
    if (session != source.owner) return copy;
    copy->father = source.father;
    for (ParticleEffect* e : source.effects) copy->LinkEffect(e);
    for (const ParticleLink& l : source.links) copy->LinkParticleType(l.type);
    return copy;
}

int EmitterNode::SetParameters(int newFlags, float newDuration, int newVolume, const KVector3& a,
                               const KVector3& b) {
    flags = newFlags;
    duration = absolute(newDuration);
    // An unknown kind becomes the sphere: 0 or 5 is stored as 2.
    volume = volumeOrSphere(newVolume);
    vectorA = a;
    vectorB = b;
    return 0;
}

// Without memory for one more entry nothing is linked.
int EmitterNode::LinkParticleType(ParticleType* t) {
    if (t) {
        try {
            links.emplace_back();
            links.back().type = t;
        } catch (const std::exception&) {
        }
    }
    return static_cast<int>(links.size());
}

int EmitterNode::LinkEffect(ParticleEffect* effect) {
    if (effect) {
        try {
            effects.push_back(effect);
            effectsLinked = 1;
        } catch (const std::exception&) {
        }
    }
    return static_cast<int>(effects.size());
}

void EmitterNode::ClearLinks() {
    links.clear();
    links.shrink_to_fit();
    // The particles went with their links, so the count may not wait for the next Update to fall.
    particleCount = 0;
}

void EmitterNode::UnlinkParticleType(const ParticleType* t) {
    links.erase(std::remove_if(links.begin(), links.end(),
                               [t](const ParticleLink& l) { return l.type == t; }),
                links.end());
}

void EmitterNode::UnlinkEffect(const ParticleEffect* effect) {
    effects.erase(std::remove(effects.begin(), effects.end(), effect), effects.end());
    // Every occurrence goes at once: {a, b, a} without a leaves {b}, and the flag stays 1 until b
    // goes too.
    if (effects.empty()) effectsLinked = 0;
}
