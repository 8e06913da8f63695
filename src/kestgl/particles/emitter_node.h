// The emitter: a scene node (type 7, script M3_PARTICLE) that spawns
// particles of its linked types from its emission volume, moves them by its
// linked effects and the fixed time step, and drops them at the end of their
// life. Each OpenGL frame steps every emitter of its subtree once
// (StepListedEmitters, which it calls before its passes) and draws them
// (render/gl/gl_frame.h); the software frame does neither.
#pragma once

#include <cstdint>
#include <vector>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "particles/particle.h"
#include "scene/scene_node.h"

class ParticleEffect;
class ParticleType;
class Session;
class WorldRoot;

// Bits of EmitterNode::flags; the same values are the PCL_ script constants.
enum EmitterFlag : int {
    kPclInfinit = 1,   // emit without a duration limit
    kPclAdditive = 2,  // blended faces drawn additively, not depth-sorted
};

// EmitterNode::volume; any other value becomes kVolumeSphere.
enum EmissionVolume : int {
    kVolumeCone = 1,
    kVolumeSphere = 2,
    kVolumePlan = 3,
    kVolumeLine = 4,
};
inline bool IsEmissionVolume(long long v) { return v >= kVolumeCone && v <= kVolumeLine; }

// Bits of EmitterNode::stateFlags.
enum EmitterState : std::uint32_t {
    kEmitterLive = 1,      // the last update left particles
    kEmitterEmitting = 2,  // spawning until the duration is over
};

// A rate no frame can follow (a package's text may give any) would cost a
// frame time and memory without end: one update spawns at most
// kMaxSpawnsPerUpdate particles over all the emitter's links, and an emitter
// holds at most kMaxEmitterParticles.
inline constexpr int kMaxSpawnsPerUpdate = 4096;
inline constexpr int kMaxEmitterParticles = 1 << 17;

// Whether a bound has cut what an update spawned; the frame's step
// (StepListedEmitters) tells the log once.
enum EmissionCut : std::uint8_t { kNeverCut = 0, kCutUntold = 1, kCutTold = 2 };

// The particles of one linked type, in spawn order. They are kept by value,
// so an update walks them in one pass and allocates nothing once the
// storage has grown to the emitter's steady count.
struct ParticleLink {
    int spawnedInCycle = 0;        // since the emission counter last passed 1
    ParticleType* type = nullptr;  // not counted
    std::vector<Particle> particles;
};

struct EmitterParams {
    Session* session = nullptr;
    int flags = 0;
    float duration = 0.0f;
    int volume = kVolumeSphere;
    KVector3 vectorA;
    KVector3 vectorB;
};

class EmitterNode : public SceneNode {
public:
    // Not yet in the tree (the maker attaches it); in the session's emitters.
    explicit EmitterNode(const EmitterParams& params);
    ~EmitterNode() override;

    // The emitter's own part of a copy into `session`: parameters, the
    // emitting bit and, within the source's own session, its father, the
    // same effects and a new empty link per link; no particles, a fresh
    // clock and step. The common node part (tree, name, transform, ranges,
    // handle) is the copier's. Null when there is no memory for it.
    static EmitterNode* CopyOf(const EmitterNode& source, Session* session);

    int SetParameters(int newFlags, float newDuration, int newVolume, const KVector3& a,
                      const KVector3& b);
    // A null type or effect adds nothing; both answer the list's length.
    int LinkParticleType(ParticleType* type);
    int LinkEffect(ParticleEffect* effect);
    // Frees every particle and drops every link.
    void ClearLinks();
    // Drops every link of that type with its particles, or every occurrence
    // of that effect; the others keep their order.
    void UnlinkParticleType(const ParticleType* type);
    void UnlinkEffect(const ParticleEffect* effect);

    // One time step; answers the number of particles alive after it.
    int Update();
    // Appends one new particle to the link; false (nothing changed) when
    // there is no memory for it.
    bool SpawnParticle(ParticleLink& link);
    void ApplyEffects(Particle& p, float polarity);

    bool Live() const { return (stateFlags & kEmitterLive) != 0; }
    bool Additive() const { return (flags & kPclAdditive) != 0; }

    std::uint32_t stateFlags = 0;
    int particleCount = 0;
    std::uint8_t effectsLinked = 0;
    std::uint8_t emissionCut = kNeverCut;  // EmissionCut
    float timeStep = 0.01f;                // always positive
    int emissionCounter = 0;
    int flags = 0;
    float duration = 0.0f;  // never negative
    float elapsed = 0.0f;
    SceneNode* father = nullptr;  // not counted; cleared when that node goes
    KVector3 emitterPosition;
    KMatrix rotation;
    KMatrix emitterWorld;
    KMatrix fatherWorld;
    int volume = kVolumeSphere;
    KVector3 vectorA;
    KVector3 vectorB;  // carried, not used by the update
    std::vector<ParticleLink> links;
    std::vector<ParticleEffect*> effects;  // not owned; may repeat
};

// The frame's particle step: one Update of every emitter of the world's
// render lists, in list order, in range or not. Particle time reads no
// clock: it is one time step per frame that asks for it. The first cut an
// emitter's updates make is logged.
void StepListedEmitters(WorldRoot& world);
