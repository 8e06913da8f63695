/*
 * Moves an emitter's particles one step ahead by a short path, for types and effects whose rules
 * are the same for each particle. Prepare boils emitter and type down to constants (velocity
 * kicks, distinct colour blends, a spin amount) and answers false when it meets a rule that does
 * not fit. Run works from those constants alone, so Prepare must come first and be repeated after
 * a change to the emitter, its effects or the type. Run packs the survivors at the front but
 * leaves the vector's length as it was; entries past the returned count are leftovers.
 */
#include "particles/particle_step.h"

#include <cstring>

#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"

namespace {

std::uint32_t stepBitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

constexpr std::uint32_t kStepSignBit = 0x80000000u;
constexpr std::uint32_t kStepExponentBits = 0x7F800000u;
constexpr std::uint32_t kStepQuietBit = 0x00400000u;

// With the sign masked off, infinity is exactly the exponent bits, and a NaN is anything above
// them.
bool stepIsNaN(std::uint32_t u) { return (u & ~kStepSignBit) > kStepExponentBits; }

}  // namespace

bool SimpleParticleStep::Prepare(const EmitterNode& emitter, const ParticleType& type) {
    const auto howToAdd = [](float v) {
        const std::uint32_t u = stepBitsOf(v);
        return u == 0 ? Add::PositiveZero : u == kStepSignBit ? Add::NegativeZero : Add::Float;
    };
    step_ = emitter.timeStep;
    life_ = type.life;
    // One unsigned comparison checks both ends: +0 wraps round to the largest value, while
    // infinity, NaNs and negative numbers lie at or above the limit. The same trick serves
    // stepFiniteNonZero.
    lifeCompare_ = stepBitsOf(life_) - 1u < kStepExponentBits - 1u;
    kicks_ = 0;
    if (emitter.effectsLinked) {
        for (const ParticleEffect* e : emitter.effects) {
            KVector3 v;
            // A constant acceleration is scaled by the time step here, once for all particles; the
            // chaotic walk's C is added whole, whatever the step.
            switch (e->effectType) {
                case kEffectConstant: v = ScaleVector3(step_, e->vectorA); break;
                case kEffectChaotic1: v = e->vectorC; break;
                case kEffectElectric:
                case kEffectMagnetic:
                case kEffectHelicoid:
                case kEffectChaotic0:
                case kEffectPlanColl: return false;
                default: continue;  // what the general step ignores too
            }
            // Counts only effects that add a kick, so a fifth one sends the link to the general
            // step, while ignored types take no place.
            if (kicks_ == kMostKicks) return false;
            Kick& k = kick_[kicks_++];
            const float xyz[3] = {v.x, v.y, v.z};
            for (int c = 0; c < 3; c++) {
                k.value[c] = xyz[c];
                k.how[c] = howToAdd(xyz[c]);
            }
        }
    }
    if (type.sizeKeys.size() > 1 || type.spinKeys.size() > 1) return false;
    const auto& colours = type.colourKeys;
    colours_ = colours.size() > 1 && !(type.flags & kPclRainbow);
    if (colours_) {
        if (colours.size() > 2) return false;
        // With two keys every age falls in their one segment.
        segmentEnd_ = colours[1].time;
        span_ = colours[1].time - colours[0].time;
        flatSegment_ = span_ == 0.0f;
        blends_ = 0;
        for (int c = 0; c < 4; c++) {
            const float before = colours[0].rgba[c], after = colours[1].rgba[c];
            int b = 0;
            // Channels with the same pair of keys share one blend. Opaque white to opaque black
            // gives two: red, green and blue use blend 0 (OneZero), alpha uses blend 1 (OneOne),
            // so blendOf_ is 0, 0, 0, 1. Comparing bits keeps +0 and -0 apart, which the shortcuts
            // rely on.
            while (b < blends_ && (stepBitsOf(blend_[b].before) != stepBitsOf(before) ||
                                   stepBitsOf(blend_[b].after) != stepBitsOf(after))) {
                b++;
            }
            if (b == blends_) {
                const std::uint32_t one = stepBitsOf(1.0f);
                const std::uint32_t from = stepBitsOf(before), to = stepBitsOf(after);
                BlendKind kind = BlendKind::Any;
                if (from == one && to == one) kind = BlendKind::OneOne;
                if (from == one && to == 0) kind = BlendKind::OneZero;
                if (from == 0 && to == one) kind = BlendKind::ZeroOne;
                blend_[b] = {before, after, kind};
                blends_++;
            }
            blendOf_[c] = b;
        }
    }
    spin_ = type.spinKeys.size() == 1 ? type.spinKeys[0].value : 0.0f;
    spinAdd_ = howToAdd(spin_);
    jitter_ = (type.flags & kPclJitter) && !(type.flags & kPclBillboard);
    return true;
}

namespace {

// x + addend, as the float addition gives it. Adding +0 turns -0 into +0;
// adding either zero makes a signalling NaN quiet; nothing else changes.
using StepAdd = SimpleParticleStep::Add;

void stepAddTo(float& x, float addend, StepAdd how) {
    if (how == StepAdd::Float) {
        x += addend;
        return;
    }
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    if (how == StepAdd::PositiveZero && u == kStepSignBit) {
        u = 0;
    } else if (stepIsNaN(u)) {
        u |= kStepQuietBit;
    } else {
        return;
    }
    std::memcpy(&x, &u, sizeof u);
}

}  // namespace

// Finite and not zero: then times 0 it is a zero, which added to another
// finite value that is not zero leaves that value as it is.
bool stepFiniteNonZero(float x) {
    const std::uint32_t m = stepBitsOf(x) & ~kStepSignBit;
    return m - 1u < kStepExponentBits - 1u;
}

std::size_t SimpleParticleStep::Run(std::vector<Particle>& ps) const {
    const float step = step_, life = life_;
    const std::int32_t lifeBits = static_cast<std::int32_t>(stepBitsOf(life));
    std::size_t kept = 0;
    const std::size_t n = ps.size();
    Particle* const data = ps.data();
    for (std::size_t i = 0; i < n; i++) {
        const Particle& from = data[i];
        if (lifeCompare_) {
            // Floats of one sign order as their bits; a negative age (not
            // NaN) is below any positive life.
            const std::uint32_t u = stepBitsOf(from.age);
            // The signed comparison drops positive NaNs, whose bits exceed those of a finite life;
            // the second test is there for NaNs with the sign bit set, which would otherwise pass
            // as negative ages.
            if (!(static_cast<std::int32_t>(u) < lifeBits &&
                  (u & ~kStepSignBit) <= kStepExponentBits))
                continue;
        } else if (!(from.age < life)) {
            continue;
        }
        // Field by field: the survivors move up without a copy of the whole
        // record, and what is computed is read before its place is written.
        const float age = from.age + step;
        float vx = from.velocity.x, vy = from.velocity.y, vz = from.velocity.z;
        const float px = from.position.x, py = from.position.y, pz = from.position.z;
        float spin = from.spinAngle;
        Particle& p = data[kept];
        // Until the first particle dies, each record stays in its own place and these fields need
        // no copy. Colours are left out when the blend below rewrites them anyway.
        if (kept != i) {
            p.size = from.size;
            p.weight = from.weight;
            for (int k = 0; k < 3; k++) p.jitterAngles[k] = from.jitterAngles[k];
            if (!colours_) {
                for (int k = 0; k < 4; k++) p.colour[k] = from.colour[k];
            }
        }
        kept++;
        p.age = age;
        for (int k = 0; k < kicks_; k++) {
            const Kick& kick = kick_[k];
            stepAddTo(vx, kick.value[0], kick.how[0]);
            stepAddTo(vy, kick.value[1], kick.how[1]);
            stepAddTo(vz, kick.value[2], kick.how[2]);
        }
        if (colours_) {
            // The life test used the old age, but t uses the new one and can pass 100. With life
            // 10, age 9.5 and step 1, t is 105; for keys at 0 and 100 the weight a is then about
            // -0.05, so the colour runs on past its last key.
            const float t = age * 100.0f / life;
            const float a = flatSegment_ ? 0.0f : (segmentEnd_ - t) / span_;
            const float b = 1.0f - a;
            float blended[4];
            for (int k = 0; k < blends_; k++) {
                const Blend& bl = blend_[k];
                float& out = blended[k];
                switch (bl.kind) {
                    case BlendKind::OneOne: out = a + b; break;
                    case BlendKind::OneZero:
                        // For a finite a that is not zero, b is finite too and b times +0 adds
                        // nothing. Otherwise the full sum runs, so that an infinite weight still
                        // gives NaN and zeros keep their sign.
                        out = stepFiniteNonZero(a) ? a : a * bl.before + b * bl.after;
                        break;
                    case BlendKind::ZeroOne:
                        out = stepFiniteNonZero(b) && stepFiniteNonZero(a)
                                  ? b
                                  : a * bl.before + b * bl.after;
                        break;
                    default: out = a * bl.before + b * bl.after; break;
                }
            }
            for (int c = 0; c < 4; c++) p.colour[c] = blended[blendOf_[c]];
        }
        stepAddTo(spin, spin_, spinAdd_);
        p.spinAngle = spin;
        // Tests the angle after the addition, as ApplyKeys does: a particle whose spin has just
        // come to exactly 0 keeps its jitter angles for this step.
        if (jitter_ && spin != 0.0f) {
            for (float& j : p.jitterAngles) j += spin_;
        }
        p.velocity.x = vx;
        p.velocity.y = vy;
        p.velocity.z = vz;
        // Uses the velocity after the kicks: from x 0 with velocity 2, a kick of 1 and step 0.5
        // lead to x 1.5, not 1.
        p.position.x = px + step * vx;
        p.position.y = py + step * vy;
        p.position.z = pz + step * vz;
    }
    return kept;
}
