// The effects and the key tracks: what one update does to a particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "particle_support.h"

namespace {

using namespace particle_test;

class Effects : public ParticleFixture {
protected:
    // One particle of the given weight at p with velocity v, under one
    // effect; no spawning after it.
    Particle& particleUnder(ParticleEffect* effect, float weight, KVector3 p, KVector3 v,
                            float polarity = 1.0f) {
        e_ = emitter(kVolumeLine, {0, 0, 0});
        e_->LinkParticleType(type(100.0f, 1.0f, 0, weight, 1.0f, 0.0f, polarity));
        e_->LinkEffect(effect);
        e_->Update();
        e_->stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
        Particle& q = e_->links[0].particles[0];
        q.position = p;
        q.velocity = v;
        return q;
    }
    EmitterNode* e_ = nullptr;
};

TEST_F(Effects, AConstantAccelerationChangesTheVelocityByItsStep) {
    Particle& p = particleUnder(effect(kEffectConstant, {0, -9.8f, 0}), 0, {0, 0, 0}, {1, 0, 0});
    e_->Update();
    expectNear(p.velocity, {1, -0.098f, 0});
    expectNear(p.position, {0.01f, -0.00098f, 0});
    e_->Update();
    expectNear(p.velocity, {1, -0.196f, 0});
}

TEST_F(Effects, ElectricAndMagneticActOnlyOnWeightsAboveZero) {
    struct Case {
        int kind;
        float weight;
        KVector3 want;
    };
    // Charge 2 at the point (0, 0, -1) from the emitter, polarity 3: the
    // particle at the origin is pushed along +Z by 2 x 3 / 0.5 x 0.01. The
    // magnet turns (1, 0, 0) about Z by 2 / 0.5 of its cross product.
    const Case cases[] = {
        {kEffectElectric, 0.0f, {1, 0, 0}},
        {kEffectElectric, 0.5f, {1, 0, 0.12f}},
        {kEffectMagnetic, 0.0f, {1, 0, 0}},
        {kEffectMagnetic, 0.5f, {1, 4, 0}},
    };
    for (const Case& c : cases) {
        const KVector3 a = c.kind == kEffectElectric ? KVector3(0, 0, -1) : KVector3(0, 0, 1);
        Particle& p =
            particleUnder(effect(c.kind, a, {2, 0, 0}), c.weight, {0, 0, 0}, {1, 0, 0}, 3);
        e_->Update();
        SCOPED_TRACE(c.kind);
        expectNear(p.velocity, c.want);
    }
}

TEST_F(Effects, APlaneBouncesWhatWillComeWithinItsDistance) {
    ParticleEffect* plane = effect(kEffectPlanColl, {0, 1, 0}, {0, 0, 0}, {1, 0.5f, 0.1f});
    Particle& near = particleUnder(plane, 0, {0, 0.05f, 0}, {1, -2, 0});
    e_->Update();
    expectNear(near.velocity, {1, 1, 0});
    Particle& far = particleUnder(plane, 0, {0, 5, 0}, {1, -2, 0});
    e_->Update();
    expectNear(far.velocity, {1, -2, 0});
}

TEST_F(Effects, AHelixCirclesTheEmitterAcrossItsAxis) {
    // Axis +Y, radii 2 and 1, period 4 in age: at age 1 a quarter turn.
    ParticleEffect* helix = effect(kEffectHelicoid, {0, 1, 0}, {2, -1, 4});
    Particle& p = particleUnder(helix, 0, {0, 0, 0}, {0, 0, 0});
    p.age = 0.99f;
    e_->Update();
    EXPECT_NEAR(p.position.y, 0.01f, 1e-5f);  // the pushed velocity, one step
    const float r = std::hypot(p.position.x, p.position.z);
    EXPECT_NEAR(r, 1.0f, 1e-3f);  // the second radius at a quarter turn
    expectNear(p.velocity, {0, 1, 0});
    // A period of 0 makes no turn at all, and no NaN.
    ParticleEffect* still = effect(kEffectHelicoid, {0, 1, 0}, {2, 1, 0});
    Particle& q = particleUnder(still, 0, {0, 0, 0}, {0, 0, 0});
    e_->Update();
    EXPECT_NEAR(std::hypot(q.position.x, q.position.z), 2.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(q.position.x));
}

TEST_F(Effects, ChaoticEffectsKickWithinTheirBounds) {
    ParticleEffect* kick = effect(kEffectChaotic0, {-1, 0, 2}, {1, 0, 3});
    Particle& p = particleUnder(kick, 0, {0, 0, 0}, {0, 0, 0});
    e_->Update();
    EXPECT_GE(p.velocity.x, -1.0f);
    EXPECT_LE(p.velocity.x, 1.0f);
    EXPECT_GE(p.velocity.z, 2.0f);
    EXPECT_LE(p.velocity.z, 3.0f);

    // The walk moves C a hundredth of the way toward a point between A and
    // B, once per update and per occurrence, and adds C to the velocity.
    ParticleEffect* walk = effect(kEffectChaotic1, {10, 10, 10}, {10, 10, 10}, {0, 0, 0});
    Particle& q = particleUnder(walk, 0, {0, 0, 0}, {0, 0, 0});
    e_->LinkEffect(walk);
    const KVector3 before = walk->vectorC;
    e_->Update();
    EXPECT_NEAR(walk->vectorC.x, 0.99f * (0.99f * before.x + 0.1f) + 0.1f, 1e-5f);
    EXPECT_NEAR(q.velocity.x, 2 * walk->vectorC.x, 1e-5f);
}

class KeyTracks : public ParticleFixture {
protected:
    // The particle of a type after ApplyKeys at that fraction of its life.
    Particle at(const ParticleType& t, float fraction) {
        Particle p;
        p.age = fraction * t.life;
        t.ApplyKeys(p);
        return p;
    }
};

TEST_F(KeyTracks, ColourAndSizeAreInterpolatedAndExtendTheirSegments) {
    ParticleType* t = type(2.0f, 1.0f);
    t->sizeKeys = {{0, 1}, {50, 3}, {100, 1}};
    const Particle half = at(*t, 0.5f);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(half.colour[c], 0.5f, 1e-6f);
    EXPECT_NEAR(half.colour[3], 1.0f, 1e-6f);
    EXPECT_NEAR(half.size, 3.0f, 1e-6f);
    EXPECT_NEAR(at(*t, 0.25f).size, 2.0f, 1e-5f);
    // Past the life the last segment goes on, below black.
    EXPECT_LT(at(*t, 1.1f).colour[0], 0.0f);
    EXPECT_NEAR(at(*t, 1.1f).size, 0.6f, 1e-5f);
}

TEST_F(KeyTracks, EqualKeyTimesMakeAStepWithoutDividingByZero) {
    ParticleType* t = type(1.0f, 1.0f);
    t->sizeKeys = {{0, 1}, {50, 2}, {50, 5}, {100, 5}};
    t->colourKeys = {{0, {1, 0, 0, 1}}, {0, {0, 0, 1, 1}}};
    EXPECT_NEAR(at(*t, 0.4f).size, 1.8f, 1e-5f);
    EXPECT_EQ(at(*t, 0.6f).size, 5.0f);
    const Particle p = at(*t, 0.0f);
    EXPECT_EQ(p.colour[0], 0.0f);
    EXPECT_EQ(p.colour[2], 1.0f);
    for (float f : {0.0f, 0.5f, 1.0f}) {
        for (float c : at(*t, f).colour) EXPECT_FALSE(std::isnan(c));
        EXPECT_FALSE(std::isnan(at(*t, f).size));
    }
}

TEST_F(KeyTracks, OneColourKeyOrRainbowKeepsTheSpawnColour) {
    ParticleType* t = type(100.0f, 30.0f, kPclRainbow);
    t->colourKeys = {{0, {1, 0, 0, 1}}, {50, {0, 1, 0, 1}}, {100, {0, 0, 1, 1}}};
    EmitterNode* e = emitter();
    e->LinkParticleType(t);
    e->Update();
    std::vector<int> seen(3, 0);
    std::vector<int> colourOf;
    for (const Particle& p : e->links[0].particles) {
        int k = p.colour[0] == 1 ? 0 : p.colour[1] == 1 ? 1 : 2;
        EXPECT_EQ(p.colour[k], 1.0f);
        seen[static_cast<std::size_t>(k)]++;
        colourOf.push_back(k);
    }
    for (int n : seen) EXPECT_GT(n, 0);
    for (int u = 0; u < 50; u++) e->Update();
    for (std::size_t i = 0; i < colourOf.size(); i++) {
        EXPECT_EQ(e->links[0].particles[i].colour[colourOf[i]], 1.0f) << i;
    }
}

TEST_F(KeyTracks, SpinKeysTurnByAnIncrementPerUpdate) {
    // One key k: the spawn angle is k and every update adds k.
    ParticleType* billboard = type(100.0f, 1.0f, kPclBillboard | kPclJitter, 0, 1, 0.25f);
    EmitterNode* e = emitter();
    e->LinkParticleType(billboard);
    e->Update();
    e->stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
    const Particle& p0 = e->links[0].particles[0];
    EXPECT_EQ(p0.spinAngle, 0.25f);
    const float spawnJitter = p0.jitterAngles[0];
    e->Update();
    e->Update();
    EXPECT_FLOAT_EQ(p0.spinAngle, 0.75f);
    // A billboard's jitter angles stay; a jittered shape turns them too.
    EXPECT_EQ(p0.jitterAngles[0], spawnJitter);
    ParticleType* jitter = type(100.0f, 1.0f, kPclJitter, 0, 1, 0.25f);
    Particle p;
    p.age = 1.0f;
    jitter->ApplyKeys(p);
    for (float a : p.jitterAngles) EXPECT_EQ(a, 0.25f);
    // Several keys are interpolated.
    jitter->spinKeys = {{0, 0}, {100, 1}};
    Particle q;
    q.age = 50.0f;
    jitter->ApplyKeys(q);
    EXPECT_NEAR(q.spinAngle, 0.5f, 1e-6f);
}

TEST_F(KeyTracks, AnEmptyTrackIsReadAsAbsent) {
    ParticleType* t = type(1.0f, 1.0f);
    t->sizeKeys.clear();
    t->spinKeys.clear();
    t->colourKeys.clear();
    EmitterNode* e = emitter();
    e->LinkParticleType(t);
    e->Update();
    e->Update();
    const Particle& p = e->links[0].particles[0];
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_EQ(p.spinAngle, 0.0f);
    EXPECT_EQ(p.colour[3], 0.0f);
}

}  // namespace

// Emitters whose effects and tracks are the same for every particle are
// stepped by a pass of their own; an electric effect on weightless
// particles changes nothing but takes the general step, which the same
// emitter run again from the same random numbers must match bit for bit.
class CommonStep : public ParticleFixture {
protected:
    struct Case {
        const char* name;
        int flags;
        std::vector<ParticleColorKey> colours;  // empty: the type's default
        float spin;
        std::vector<int> effects;  // kinds, with fixed vectors
    };

    std::vector<Particle> run(const Case& c, bool general) {
        SeedParticleRandom(7);
        ParticleType* t = type(0.4f, 3.5f, c.flags, 0.0f, 0.5f, c.spin);
        if (!c.colours.empty()) t->colourKeys = c.colours;
        EmitterNode* e = emitter(kVolumeSphere, {2, 0, 0});
        e->LinkParticleType(t);
        for (int kind : c.effects)
            e->LinkEffect(effect(kind, {0.3f, -9.8f, 0.1f}, {-1, 0.5f, 2}, {0.2f, 0.1f, -0.3f}));
        if (general) e->LinkEffect(effect(kEffectElectric, {1, 1, 1}, {5, 0, 0}));
        for (int u = 0; u < 60; u++) e->Update();
        return e->links[0].particles;
    }
};

TEST_F(CommonStep, MatchesTheGeneralStepBitForBit) {
    const Case cases[] = {
        {"no effects", kPclBillboard, {}, 0.0f, {}},
        {"gravity", kPclBillboard, {}, 0.0f, {kEffectConstant}},
        {"two constants and a walk",
         0,
         {},
         0.1f,
         {kEffectConstant, kEffectChaotic1, kEffectConstant}},
        {"jittered and spinning", kPclJitter, {}, 0.3f, {kEffectChaotic1}},
        {"one colour segment",
         kPclBillboard,
         {{20, {1, 0.5f, 0, 1}}, {70, {0, 0.25f, 1, 0}}},
         0,
         {}},
        {"a fade from black", 0, {{0, {0, 0, 0, 0}}, {100, {1, 1, 1, 1}}}, 0, {kEffectConstant}},
        {"a step of equal times", 0, {{50, {1, 0, 0, 1}}, {50, {0, 0, 1, 1}}}, 0, {}},
        {"one colour key", 0, {{0, {0.2f, 0.4f, 0.6f, 0.8f}}}, 0, {kEffectConstant}},
        {"rainbow", kPclRainbow, {{0, {1, 0, 0, 1}}, {100, {0, 1, 0, 1}}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Particle> common = run(c, false), general = run(c, true);
        ASSERT_EQ(common.size(), general.size());
        ASSERT_GT(common.size(), 10u);
        for (std::size_t i = 0; i < common.size(); i++) {
            const Particle &a = common[i], &b = general[i];
            EXPECT_EQ(std::memcmp(&a, &b, offsetof(Particle, colour) + sizeof a.colour), 0) << i;
            EXPECT_EQ(std::memcmp(&a.velocity, &b.velocity, 12), 0) << i;
            EXPECT_EQ(std::memcmp(&a.position, &b.position, 12), 0) << i;
        }
    }
}
