// One time step of an emitter: its matrices, the chaotic walks, the
// emission clock, the particles' ageing, effects, keys and motion, their
// removal, and the spawning of new ones from the emission volume; and the
// frame's step, which updates every listed emitter.
#include <climits>
#include <cmath>
#include <exception>

#include "host/log.h"
#include "host/units.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_random.h"
#include "particles/particle_step.h"
#include "particles/particle_type.h"
#include "scene/camera_node.h"
#include "scene/session.h"
#include "scene/world_root.h"

namespace {

// What turns a draw of 0..32767 into a real, in single precision.
constexpr float kUnit = 3.0518509e-5f;      // 1 / 32767
constexpr float kTwoUnits = 6.1037019e-5f;  // 2 / 32767
constexpr float kTenthUnit = 3.051851e-6f;  // 0.1 / 32767
constexpr float kTurnUnit = 1.9175345e-4f;  // 2 pi / 32767
constexpr double kConeTurn = 6.28319;
constexpr double kHelixTurn = 6.28318;

float drawScaled(float unit) { return static_cast<float>(ParticleRand()) * unit; }
// -1..1
float drawSigned() { return drawScaled(kTwoUnits) - 1.0f; }

KVector3 normalised(KVector3 v) {
    v.Normalize();  // a length within 1e-6 of 0 counts as 1
    return v;
}

// Room for one more particle, growing by doubling; false when there is no
// memory left for it.
bool roomForOne(std::vector<Particle>& particles) {
    if (particles.size() < particles.capacity()) return true;
    try {
        particles.reserve(particles.capacity() < 8 ? 8 : 2 * particles.capacity());
        return true;
    } catch (const std::exception&) {
    }
    try {
        particles.reserve(particles.size() + 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// trunc(counter x rate - spawned), saturated: a rate no int can follow
// spawns as many as memory allows, a NaN rate none.
int spawnCount(int counter, float rate, int spawned) {
    const float n = static_cast<float>(counter) * rate - static_cast<float>(spawned);
    if (!(n >= 1.0f)) return 0;
    if (n >= 2147483520.0f) return INT_MAX;  // the largest float below 2^31
    return static_cast<int>(n);
}

}  // namespace

int EmitterNode::Update() {
    particleCount = 0;
    const KMatrix identity;
    const KMatrix& camera = owner && owner->camera ? owner->camera->worldCopy : identity;
    // The frame left the emitter's eye-space matrix: back to the world.
    MatrixMultiply(camera, worldMatrix, emitterWorld);
    emitterPosition.SetCoord(emitterWorld.m[12], emitterWorld.m[13], emitterWorld.m[14]);
    const KVector3 degrees = emitterWorld.GetAnglesYXZ();
    rotation = MakeRotateYXZMatrix(KVector3(degrees.x * units::kDegreesToRadians,
                                            degrees.y * units::kDegreesToRadians,
                                            degrees.z * units::kDegreesToRadians));
    if (father) MatrixMultiply(camera, father->worldMatrix, fatherWorld);

    if (effectsLinked) {
        for (ParticleEffect* e : effects) {
            if (e->effectType != kEffectChaotic1) continue;
            const float r = drawScaled(kUnit);
            const KVector3& a = e->vectorA;
            const KVector3& b = e->vectorB;
            KVector3& c = e->vectorC;
            c.x = 0.99f * c.x + 0.01f * (a.x + r * (b.x - a.x));
            c.y = 0.99f * c.y + 0.01f * (a.y + r * (b.y - a.y));
            c.z = 0.99f * c.z + 0.01f * (a.z + r * (b.z - a.z));
        }
    }

    // The test comes before the advance: a duration D emits for about
    // D / step + 1 updates.
    if (elapsed > duration && !(flags & kPclInfinit)) {
        stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
    } else if (stateFlags & kEmitterEmitting) {
        elapsed += timeStep;
        emissionCounter = emissionCounter <= 100 ? emissionCounter + 1 : 1;
    }
    const bool emitting = (stateFlags & kEmitterEmitting) != 0;

    // What this update may still spawn (counting the particles that die in
    // it as held).
    std::size_t held = 0;
    for (const ParticleLink& link : links) held += link.particles.size();
    const std::size_t room =
        held < kMaxEmitterParticles ? kMaxEmitterParticles - held : std::size_t{0};
    int budget = room < kMaxSpawnsPerUpdate ? static_cast<int>(room) : kMaxSpawnsPerUpdate;
    bool cut = false;

    const float step = timeStep;
    for (ParticleLink& link : links) {
        const ParticleType* t = link.type;
        if (!t) continue;
        // Survivors move up over the dead in one pass, keeping their order.
        std::vector<Particle>& ps = link.particles;
        const float life = t->life;
        std::size_t kept = 0;
        SimpleParticleStep simple;
        if (simple.Prepare(*this, *t)) {
            kept = simple.Run(ps);
        } else {
            for (std::size_t i = 0; i < ps.size(); i++) {
                Particle& p = ps[i];
                if (!(p.age < life)) continue;
                p.age += step;
                if (effectsLinked) ApplyEffects(p, t->polarity);
                t->ApplyKeys(p);
                p.position.x += step * p.velocity.x;
                p.position.y += step * p.velocity.y;
                p.position.z += step * p.velocity.z;
                if (kept != i) ps[kept] = p;
                kept++;
            }
        }
        particleCount += static_cast<int>(kept);
        ps.resize(kept);

        if (!emitting) continue;
        if (emissionCounter == 1) link.spawnedInCycle = 0;
        int n = spawnCount(emissionCounter, t->rate, link.spawnedInCycle);
        if (n > budget) {
            n = budget;
            cut = true;
        }
        // New particles are neither aged nor moved by the update that makes
        // them. Spawning stops at the first particle memory cannot hold.
        for (int k = 0; k < n && SpawnParticle(link); k++) {
            particleCount++;
            budget--;
        }
    }
    if (cut && !emissionCut) emissionCut = kCutUntold;

    if (particleCount == 0) {
        stateFlags &= ~static_cast<std::uint32_t>(kEmitterLive);
        return 0;
    }
    stateFlags |= kEmitterLive;
    return particleCount;
}

bool EmitterNode::SpawnParticle(ParticleLink& link) {
    const ParticleType* t = link.type;
    if (!t || !roomForOne(link.particles)) return false;
    Particle p;
    p.age = drawScaled(kTenthUnit) * t->life;  // somewhere in the first tenth of its life
    p.weight = t->weight;
    p.size = t->FirstSize();
    p.spinAngle = t->FirstSpin();
    const std::size_t colours = t->colourKeys.size();
    if (t->flags & kPclRainbow) {
        const int r = ParticleRand();
        if (colours) {
            const float* c = t->colourKeys[static_cast<std::size_t>(r) % colours].rgba;
            for (int k = 0; k < 4; k++) p.colour[k] = c[k];
        }
    } else if (colours) {
        for (int k = 0; k < 4; k++) p.colour[k] = t->colourKeys[0].rgba[k];
    }
    if (t->flags & kPclJitter) {
        p.jitterAngles[2] = drawScaled(kTurnUnit);
        p.jitterAngles[1] = drawScaled(kTurnUnit);
        p.jitterAngles[0] = drawScaled(kTurnUnit);
    }

    const KVector3& a = vectorA;
    KVector3 position, velocity;
    switch (volume) {
        case kVolumeLine: position.x = drawSigned() * a.x; break;
        case kVolumePlan:
            position.x = drawSigned() * a.x;
            position.z = drawSigned() * a.z;
            break;
        case kVolumeCone: {
            // Three draws the cone leaves unused, then its angle.
            ParticleRand();
            ParticleRand();
            ParticleRand();
            const double angle = static_cast<double>(drawScaled(kUnit)) * kConeTurn;
            const KVector3 direction =
                normalised(KVector3(static_cast<float>(std::cos(angle) * a.x), a.y,
                                    static_cast<float>(std::sin(angle) * a.z)));
            velocity = ScaleVector3(a.y / t->life, direction);
            break;
        }
        default: {
            const float x = drawSigned();
            const float y = drawSigned();
            const float z = drawSigned();
            velocity = ScaleVector3(a.x / t->life, normalised(KVector3(x, y, z)));
            break;
        }
    }
    p.position = RotateVector(rotation, position);
    p.position += emitterPosition;
    p.velocity = RotateVector(rotation, velocity);
    if (father) {
        p.position = TransformPoint(fatherWorld, p.position);
        p.velocity = RotateVector(fatherWorld, p.velocity);
    }
    link.particles.push_back(p);  // the room is there
    link.spawnedInCycle++;
    return true;
}

void EmitterNode::ApplyEffects(Particle& p, float polarity) {
    const float dt = timeStep;
    KVector3& v = p.velocity;
    const float w = p.weight;
    for (ParticleEffect* e : effects) {
        const KVector3& a = e->vectorA;
        const KVector3& b = e->vectorB;
        const KVector3& c = e->vectorC;
        switch (e->effectType) {
            case kEffectConstant: v += ScaleVector3(dt, a); break;
            case kEffectElectric: {
                if (!(w > 0.0f)) break;
                KVector3 d = p.position;
                d -= a;
                d -= emitterPosition;
                v += ScaleVector3(b.x * polarity / w * dt, normalised(d));
                break;
            }
            case kEffectMagnetic:
                if (w > 0.0f) v += ScaleVector3(b.x / w, CrossVector3(a, v));
                break;
            case kEffectHelicoid: {
                // A zero period has no turn to make: the particle stays at
                // angle 0 of its ellipse.
                const double period = std::fabs(static_cast<double>(b.z));
                const double angle =
                    period == 0.0 ? 0.0 : static_cast<double>(p.age) * kHelixTurn / period;
                const float r1 = static_cast<float>(std::fabs(b.x) * std::cos(angle));
                const float r2 = static_cast<float>(std::fabs(b.y) * std::sin(angle));
                const KVector3 across(a.z + a.y, a.z - a.x, -a.x - a.y);
                const KVector3 pp = normalised(across);
                const KVector3 q = normalised(CrossVector3(a, across));
                v += RotateVector(rotation, a);
                p.position = RotateVector(
                    rotation,
                    KVector3(r1 * pp.x + r2 * q.x, r1 * pp.y + r2 * q.y, r1 * pp.z + r2 * q.z));
                p.position += emitterPosition;
                break;
            }
            case kEffectChaotic0: {
                const float r = drawScaled(kUnit);
                v.x += a.x + r * (b.x - a.x);
                v.y += a.y + r * (b.y - a.y);
                v.z += a.z + r * (b.z - a.z);
                break;
            }
            case kEffectPlanColl: {
                KVector3 next(p.position.x + dt * v.x, p.position.y + dt * v.y,
                              p.position.z + dt * v.z);
                next -= b;
                if (c.z > std::fabs(DotVector3(next, a))) {
                    const KVector3 vn = ScaleVector3(DotVector3(v, a), a);
                    KVector3 vt = v;
                    vt -= vn;
                    v = KVector3(c.x * vt.x - c.y * vn.x, c.x * vt.y - c.y * vn.y,
                                 c.x * vt.z - c.y * vn.z);
                }
                break;
            }
            case kEffectChaotic1: v += c; break;
            default: break;
        }
    }
}

void StepListedEmitters(WorldRoot& world) {
    for (SceneNode* node : world.renderLists.emitters) {
        EmitterNode* emitter = static_cast<EmitterNode*>(node);
        emitter->Update();
        if (emitter->emissionCut != kCutUntold) continue;
        emitter->emissionCut = kCutTold;
        hostLog(kLogError,
                "emission cut to %d particles an update and %d held - "
                "EmitterNode::Update in emitter : %s\n",
                kMaxSpawnsPerUpdate, kMaxEmitterParticles, emitter->name.c_str());
    }
}
