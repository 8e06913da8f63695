// The update step: the random sequence, the emission clock and rates,
// particle lives, the emission volumes and the father's frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "particle_support.h"

namespace {

using namespace particle_test;

using Emission = ParticleFixture;

TEST(ParticleRandom, FollowsTheWindowsRuntimeSequenceAndCanBeReseeded) {
    SeedParticleRandom(1);
    for (int want : {41, 18467, 6334, 26500, 19169, 15724}) EXPECT_EQ(ParticleRand(), want);
    // Seeding again with the same value must restart the sequence; the tests below rely on this to
    // replay an update.
    SeedParticleRandom(1);
    EXPECT_EQ(ParticleRand(), 41);
    // Whatever the state, draws stay in 0..32767.
    SeedParticleRandom(0xFFFFFFFFu);
    for (int i = 0; i < 1000; i++) {
        const int r = ParticleRand();
        EXPECT_TRUE(r >= 0 && r <= kParticleRandMax) << r;
    }
}

TEST_F(Emission, TheRateIsAMeanNumberPerUpdateSpreadOverACycleOf101) {
    struct Case {
        float rate;
        std::vector<int> firstUpdates;  // particles spawned by updates 1, 2, ...
        int cycle;                      // over the first 101 updates
        int nextUpdate;                 // by update 102 (counter 1 again)
    };
    // At rate 0.5 the even updates spawn one each, 50 of them in 101. At 2.5 the 51 odd updates
    // give 2 and the 50 even ones 3: 102 + 150 = 252.
    const Case cases[] = {
        {1.0f, {1, 1, 1, 1}, 101, 1},
        {0.5f, {0, 1, 0, 1}, 50, 0},
        {2.5f, {2, 3, 2, 3}, 252, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EmitterNode* e = emitter();
        // The life of 1000 far outlasts the 102 updates, so no death disturbs the counts.
        e->LinkParticleType(type(1000.0f, c.rate));
        int total = 0;
        for (std::size_t u = 0; u < 101; u++) {
            const int n = spawnedBy(*e);
            if (u < c.firstUpdates.size()) {
                EXPECT_EQ(n, c.firstUpdates[u]) << "update " << u + 1;
            }
            total += n;
        }
        EXPECT_EQ(e->emissionCounter, 101);
        EXPECT_EQ(total, c.cycle);
        // The counter goes from 101 back to 1, not 0, so update 102 repeats what update 1 did.
        EXPECT_EQ(spawnedBy(*e), c.nextUpdate);
        EXPECT_EQ(e->emissionCounter, 1);
    }
}

TEST_F(Emission, AParticleLivesUntilTheFirstUpdateThatFindsItsAgeAtItsLife) {
    EmitterNode* e = emitter(kVolumeSphere, {1, 0, 0}, 0, 0.0f);
    e->LinkParticleType(type(0.5f, 1.0f));
    // A duration of 0 still emits during one update.
    ASSERT_EQ(e->Update(), 1);
    EXPECT_TRUE(e->stateFlags & kEmitterEmitting);
    float age = e->links[0].particles[0].age;
    EXPECT_GE(age, 0.0f);
    EXPECT_LE(age, 0.05f);  // somewhere in the first tenth of its life
    // The same float additions are made here as the emitter makes, rounding included, so the
    // number of updates and the final age can be compared exactly. A particle spawned at age 0.03
    // needs about 47 steps of 0.01 to reach 0.5.
    int updates = 0;
    while (age < 0.5f) {
        age += 0.01f;
        updates++;
    }
    for (int u = 0; u < updates; u++) {
        ASSERT_EQ(e->Update(), 1) << u;
        EXPECT_FALSE(e->stateFlags & kEmitterEmitting);
    }
    // The particle has reached its life and is still held, because an update tests the age before
    // it adds the step. Only the next update removes it.
    EXPECT_EQ(e->links[0].particles[0].age, age);
    EXPECT_TRUE(e->Live());
    EXPECT_EQ(e->Update(), 0);
    EXPECT_TRUE(e->links[0].particles.empty());
    EXPECT_FALSE(e->Live());
}

TEST_F(Emission, ADurationEndsTheEmissionButNotTheParticles) {
    EmitterNode* e = emitter(kVolumeSphere, {1, 0, 0}, 0, 0.05f);
    e->LinkParticleType(type(10.0f, 1.0f));
    // The test comes before the advance: about duration / step + 1 updates.
    float elapsed = 0.0f;
    int emitting = 0;
    // Counting with the same float sum avoids a fixed number: whether five steps of 0.01 come out
    // above 0.05 depends on rounding.
    while (!(elapsed > 0.05f)) {
        elapsed += 0.01f;
        emitting++;
    }
    for (int u = 0; u < emitting; u++) EXPECT_EQ(spawnedBy(*e), 1) << u;
    EXPECT_EQ(spawnedBy(*e), 0);
    EXPECT_FALSE(e->stateFlags & kEmitterEmitting);
    const float age = e->links[0].particles[0].age;
    e->Update();
    EXPECT_FLOAT_EQ(e->links[0].particles[0].age, age + 0.01f);
    // With a life of 10 none has died yet, so the count still equals the number of emitting
    // updates.
    EXPECT_EQ(e->particleCount, emitting);

    // kPclInfinit never stops.
    EmitterNode* forever = emitter(kVolumeSphere, {1, 0, 0}, kPclInfinit, 0.05f);
    // The short life keeps few particles at a time, while 500 updates run a hundred times past the
    // duration of 0.05.
    forever->LinkParticleType(type(0.02f, 1.0f));
    for (int u = 0; u < 500; u++) forever->Update();
    EXPECT_TRUE(forever->stateFlags & kEmitterEmitting);
    EXPECT_GT(forever->particleCount, 0);
}

TEST_F(Emission, TheLiveBitFollowsTheCountEvenWithoutLinks) {
    EmitterNode* e = emitter();
    // The bit is set by hand with nothing to back it, so only the update's own count of zero can
    // clear it.
    e->stateFlags |= kEmitterLive;
    EXPECT_EQ(e->Update(), 0);
    EXPECT_FALSE(e->Live());
}

TEST_F(Emission, RatesThatCountNothingSpawnNothing) {
    for (float rate : {0.0f, -3.0f, std::nanf("")}) {
        EmitterNode* e = emitter();
        e->LinkParticleType(type(1.0f, rate));
        for (int u = 0; u < 5; u++) EXPECT_EQ(spawnedBy(*e), 0) << rate;
    }
}

TEST_F(Emission, EachNewParticleDrawsAFixedNumberOfRandomNumbers) {
    struct Case {
        int flags, volume, draws;
    };
    // The costs add up: a line takes 2 draws, a cone 5, rainbow 1 more and jitter 3 more, hence 5
    // + 1 + 3 = 9 in the last row. A change here shifts every later draw of a seeded run.
    const Case cases[] = {
        {0, kVolumeLine, 2},
        {0, kVolumePlan, 3},
        {0, kVolumeSphere, 4},
        {0, kVolumeCone, 5},
        {kPclRainbow, kVolumeLine, 3},
        {kPclJitter, kVolumeLine, 5},
        {kPclRainbow | kPclJitter, kVolumeCone, 9},
    };
    for (const Case& c : cases) {
        EmitterNode* e = emitter(c.volume, {1, 1, 1});
        e->LinkParticleType(type(1.0f, 1.0f, c.flags));
        SeedParticleRandom(7);
        e->Update();
        // The rate of 1 spawns a single particle, so the state now is that of one spawn. Making
        // the expected draws from the same seed must end in the same state.
        const std::uint32_t after = gParticleRandomState;
        SeedParticleRandom(7);
        for (int k = 0; k < c.draws; k++) ParticleRand();
        EXPECT_EQ(after, gParticleRandomState) << c.flags << " " << c.volume;
    }
}

// Takes +X to +Y and +Y to -X, then places the origin at (x, y, z).
KMatrix quarterTurnAboutZ(float x, float y, float z) {
    KMatrix m = MakeRotateZMatrix(1.5707964f);
    m.SetTrans(x, y, z);
    return m;
}

TEST_F(Emission, ALineSpreadsAlongTheEmittersTurnedXAxisWithoutSpeed) {
    EmitterNode* e = emitter(kVolumeLine, {5, 0, 0});
    e->LinkParticleType(type(100.0f, 50.0f));
    e->worldMatrix = quarterTurnAboutZ(1, 2, 3);
    e->Update();
    float lo = 1e9f, hi = -1e9f;
    for (const Particle& p : e->links[0].particles) {
        EXPECT_NEAR(p.position.x, 1.0f, 1e-5f);
        EXPECT_NEAR(p.position.z, 3.0f, 1e-5f);
        // Measured from the emitter's own height of 2, so the range should be -5 to 5.
        lo = std::min(lo, p.position.y - 2.0f);
        hi = std::max(hi, p.position.y - 2.0f);
        expectNear(p.velocity, {0, 0, 0}, 0);
    }
    EXPECT_GE(lo, -5.0001f);
    EXPECT_LE(hi, 5.0001f);
    // The outer bounds alone would also pass if all fifty particles sat at the centre; these loose
    // ones require a spread to both sides.
    EXPECT_LT(lo, -2.0f);
    EXPECT_GT(hi, 2.0f);
    expectNear(e->emitterPosition, {1, 2, 3});
}

TEST_F(Emission, APlanSpreadsOverTheEmittersXZPlane) {
    // The 9 must have no effect: y stays exactly 0 below.
    EmitterNode* e = emitter(kVolumePlan, {2, 9, 3});
    e->LinkParticleType(type(100.0f, 50.0f));
    e->Update();
    for (const Particle& p : e->links[0].particles) {
        EXPECT_LE(std::fabs(p.position.x), 2.0001f);
        EXPECT_LE(std::fabs(p.position.z), 3.0001f);
        EXPECT_EQ(p.position.y, 0.0f);
    }
}

TEST_F(Emission, ASphereAndAConeGiveTheirSpeedsAndDirections) {
    EmitterNode* sphere = emitter(kVolumeSphere, {2, 0, 0});
    sphere->LinkParticleType(type(4.0f, 30.0f));
    sphere->Update();
    for (const Particle& p : sphere->links[0].particles) {
        // The speed is the vector's x over the life: 2 / 4 = 0.5, so a particle covers that
        // distance in its life.
        EXPECT_NEAR(p.velocity.Length(), 0.5f, 1e-5f);
        expectNear(p.position, {0, 0, 0}, 0);
    }
    // A cone around the turned +Y axis (now -X), at 3/sqrt(10) of the speed.
    EmitterNode* cone = emitter(kVolumeCone, {1, 3, 1});
    cone->LinkParticleType(type(1.0f, 30.0f));
    cone->worldMatrix = quarterTurnAboutZ(0, 0, 0);
    cone->Update();
    for (const Particle& p : cone->links[0].particles) {
        EXPECT_NEAR(p.velocity.Length(), 3.0f, 1e-4f);
        // Each direction has the same cosine to the axis, 3 / sqrt(3 x 3 + 1 x 1), about 0.949, so
        // the particles fly along the cone's surface and do not fill its inside.
        EXPECT_NEAR(-p.velocity.x / 3.0f, 3.0f / std::sqrt(10.0f), 1e-4f);
    }
}

TEST_F(Emission, AFathersFramePlacesAndTurnsTheNewParticles) {
    EmitterNode* father = emitter();
    father->worldMatrix = quarterTurnAboutZ(10, 0, 0);
    EmitterNode* e = emitter(kVolumeSphere, {1, 0, 0});
    e->LinkParticleType(type(1.0f, 5.0f));
    e->father = father;
    e->worldMatrix.SetTrans(0, 1, 0);
    SeedParticleRandom(3);
    e->Update();
    // The twin differs only in having no father. With the same seed it draws the same particles,
    // which gives the untransformed values to compare with.
    EmitterNode* alone = emitter(kVolumeSphere, {1, 0, 0});
    alone->LinkParticleType(type(1.0f, 5.0f));
    alone->worldMatrix.SetTrans(0, 1, 0);
    SeedParticleRandom(3);
    alone->Update();
    for (std::size_t i = 0; i < 5; i++) {
        const Particle& p = e->links[0].particles[i];
        // A sphere's particles start at its centre, (0, 1, 0) for the twin, so the father's frame
        // puts them at (10 - 1, 0, 0) = (9, 0, 0). Velocities are turned but not moved.
        const Particle& q = alone->links[0].particles[i];
        // (x, y) turned a quarter about Z and moved by (10, 0, 0).
        expectNear(p.position, {10 - q.position.y, q.position.x, q.position.z});
        expectNear(p.velocity, {-q.velocity.y, q.velocity.x, q.velocity.z});
    }
}

TEST_F(Emission, RemovalKeepsTheSurvivorsInSpawnOrder) {
    EmitterNode* e = emitter(kVolumeLine, {1, 0, 0});
    e->LinkParticleType(type(1.0f, 4.0f));
    e->Update();
    std::vector<Particle>& ps = e->links[0].particles;
    ASSERT_EQ(ps.size(), 4u);
    // Assigning the whole word drops the emitting bit, so the update can only remove.
    e->stateFlags = kEmitterLive;  // no more spawning
    std::vector<float> xs;
    for (std::size_t i = 0; i < ps.size(); i++) {
        if (i % 2)
            ps[i].age = 5.0f;  // past its life
        else
            xs.push_back(ps[i].position.x);
    }
    // Particles 1 and 3 go from between the others; filling a gap with the last particle would
    // pass the count but could break the order.
    EXPECT_EQ(e->Update(), 2);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].position.x, xs[0]);
    EXPECT_EQ(ps[1].position.x, xs[1]);
}

// One update spawns at most kMaxSpawnsPerUpdate over all the links, and an
// emitter holds at most kMaxEmitterParticles; a cut is marked for the log.
TEST_F(Emission, WhatAnUpdateSpawnsIsBounded) {
    constexpr std::size_t kCap = kMaxEmitterParticles;
    struct Case {
        float rate;
        std::size_t held;  // particles of the first link before the update
        std::size_t firstAfter, secondAfter;
        bool cut;
    };
    // Both links have the same rate, so a 0 in the second column shows that the first link used up
    // the shared allowance. In the fourth row only 10 places are left. In the last row nothing can
    // be spawned at all, and that is still marked as a cut.
    const Case cases[] = {
        {100.0f, 0, 100, 100, false},
        {FLT_MAX, 0, kMaxSpawnsPerUpdate, 0, true},
        {INFINITY, 0, kMaxSpawnsPerUpdate, 0, true},
        {1e9f, kCap - 10, kCap, 0, true},
        {FLT_MAX, kCap, kCap, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.held);
        EmitterNode* e = emitter();
        e->LinkParticleType(type(FLT_MAX, c.rate));
        e->LinkParticleType(type(FLT_MAX, c.rate));
        // Held particles are made directly, since reaching the limit by updates would take many of
        // them.
        e->links[0].particles.resize(c.held);  // alive: age 0 of an endless life
        e->Update();
        EXPECT_EQ(live(*e, 0), c.firstAfter);
        EXPECT_EQ(live(*e, 1), c.secondAfter);
        EXPECT_EQ(e->emissionCut, c.cut ? kCutUntold : kNeverCut);
    }
}

}  // namespace
