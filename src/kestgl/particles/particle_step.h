// The step most emitters' particles take: constant velocity changes only
// (constant accelerations and the slow chaotic walk), at most one colour
// segment and constant size and spin. Those rules are the same for every
// particle of an update, so they are worked out once and the particles
// walked in one tight pass; the results are bit for bit those of
// EmitterNode::ApplyEffects and ParticleType::ApplyKeys.
//
// Under emulation every float operation costs several times an integer
// one, and a four-wide one several times a single one, so the pass makes
// as few as the rules allow: one colour for the channels whose keys agree,
// no multiplication by a key of exactly 0 or 1 where the product is known,
// an addition of zero (which changes only -0 and signalling NaNs) and the
// comparison of the age with a positive life done on the bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "particles/particle.h"

class EmitterNode;
class ParticleType;

class SimpleParticleStep {
public:
    // False when the link's type or the emitter's effects need the general
    // step; then Run may not be called.
    bool Prepare(const EmitterNode& emitter, const ParticleType& type);

    // Ages, moves and colours the survivors of `particles`, moving them up
    // over the dead in spawn order; answers how many are left.
    std::size_t Run(std::vector<Particle>& particles) const;

    // How one addend is added to a component.
    enum class Add : std::uint8_t { Float, PositiveZero, NegativeZero };

private:
    static constexpr int kMostKicks = 4;
    struct Kick {
        float value[3];
        Add how[3];
    };
    // One colour value, for the channels whose two keys are these.
    enum class BlendKind : std::uint8_t {
        Any,
        OneOne,   // 1 to 1: a + b
        OneZero,  // 1 to +0: a, where that is exact
        ZeroOne,  // +0 to 1: b, where that is exact
    };
    struct Blend {
        float before, after;
        BlendKind kind;
    };

    float step_ = 0.0f;
    float life_ = 0.0f;
    bool lifeCompare_ = false;  // the life is finite and above 0
    int kicks_ = 0;
    Kick kick_[kMostKicks] = {};  // added to the velocity in this order
    bool colours_ = false;        // one segment of two keys
    bool flatSegment_ = false;    // its keys have equal times
    float segmentEnd_ = 0.0f;
    float span_ = 0.0f;
    int blends_ = 0;
    Blend blend_[4] = {};
    int blendOf_[4] = {};  // per channel
    float spin_ = 0.0f;
    Add spinAdd_ = Add::Float;
    bool jitter_ = false;
};
