// A session with particle types, effects and emitters made in C++, for the
// tests of the particle model and its update step.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_random.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace particle_test {

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // As the module's load would: a session's types and effects go
        // through the particle hooks.
        InstallParticleHooks();
        SeedParticleRandom(1);
        session_ = std::make_unique<Session>(false);
        session_->CreateWorldRoot();
        ASSERT_NE(session_->worldRoot, nullptr);
        shape_ = Topology::New(session_.get(), 3, 1);
        ASSERT_NE(shape_, nullptr);
        shape_->faces[0].SetIndices(0, 1, 2);
        session_->topologies.Append(shape_);
    }
    void TearDown() override { session_.reset(); }

    Session& session() { return *session_; }

    // A type owned by the session: life, rate, and the rest at their
    // neutral values unless given.
    ParticleType* type(float life, float rate, int flags = 0, float weight = 0.0f,
                       float size = 1.0f, float spin = 0.0f, float polarity = 0.0f) {
        auto* t = new ParticleType(shape_, flags, life, rate, weight, size, spin, polarity);
        EXPECT_TRUE(AddParticleType(*session_, t));
        return t;
    }
    ParticleEffect* effect(int kind, KVector3 a, KVector3 b = {}, KVector3 c = {}) {
        auto* e = new ParticleEffect(kind, a, b, c);
        EXPECT_TRUE(AddEffect(*session_, e));
        return e;
    }
    // An emitter below the world root, emitting, its world matrix the
    // identity (no camera: the update reads world matrices as they are).
    EmitterNode* emitter(int volume = kVolumeSphere, KVector3 a = {1, 0, 0},
                         int flags = kPclInfinit, float duration = 0.0f) {
        EmitterParams p;
        p.session = session_.get();
        p.flags = flags;
        p.duration = duration;
        p.volume = volume;
        p.vectorA = a;
        auto* e = new EmitterNode(p);
        e->Attach(session_->worldRoot);
        e->stateFlags |= kEmitterEmitting;
        return e;
    }
    static std::size_t live(const EmitterNode& e, std::size_t link = 0) {
        return e.links[link].particles.size();
    }
    // How many particles one update adds to the first link.
    static int spawnedBy(EmitterNode& e) {
        const std::size_t before = live(e);
        e.Update();
        return static_cast<int>(live(e)) - static_cast<int>(before);
    }

    std::unique_ptr<Session> session_;
    Topology* shape_ = nullptr;
};

inline void expectNear(const KVector3& got, const KVector3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace particle_test
