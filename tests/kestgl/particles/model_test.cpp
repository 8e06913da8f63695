// Emitters, particle types and effects as objects: what their makers and
// setters store, how the session holds them, and what goes with what.
#include <gtest/gtest.h>

#include "particle_support.h"
#include "scene/object_type.h"
#include "scene/shell_node.h"

namespace {

using namespace particle_test;

using ParticleModel = ParticleFixture;

TEST_F(ParticleModel, ANewEmitterStoresItsParametersAndJoinsTheSession) {
    EmitterParams p;
    p.session = &session();
    p.flags = kPclAdditive;
    // A negative duration is stored as its absolute value and an unknown volume becomes a sphere,
    // as the checks for 3 and kVolumeSphere show.
    p.duration = -3.0f;
    p.volume = 7;
    p.vectorA = KVector3(1, 2, 3);
    p.vectorB = KVector3(4, 5, 6);
    auto* e = new EmitterNode(p);
    e->Attach(session().worldRoot);
    EXPECT_EQ(e->type, kObjEmitter);
    EXPECT_EQ(e->stateFlags, 0u);
    EXPECT_EQ(e->particleCount, 0);
    EXPECT_EQ(e->effectsLinked, 0);
    EXPECT_EQ(e->timeStep, 0.01f);
    EXPECT_EQ(e->emissionCounter, 0);
    EXPECT_EQ(e->elapsed, 0.0f);
    EXPECT_EQ(e->flags, kPclAdditive);
    EXPECT_EQ(e->duration, 3.0f);
    EXPECT_EQ(e->volume, kVolumeSphere);
    expectNear(e->vectorB, KVector3(4, 5, 6), 0);
    EXPECT_EQ(e->father, nullptr);
    ASSERT_EQ(session().emitters.count, 1);
    EXPECT_EQ(session().emitters[0], e);

    // The setter follows the same rules and touches nothing else.
    e->emissionCounter = 7;
    e->SetParameters(kPclInfinit, -0.5f, kVolumeLine, KVector3(9, 0, 0), KVector3());
    EXPECT_EQ(e->duration, 0.5f);
    EXPECT_EQ(e->volume, kVolumeLine);
    EXPECT_EQ(e->emissionCounter, 7);
    // Volume 0 is no known volume either and falls back to the sphere.
    e->SetParameters(0, 0, 0, KVector3(), KVector3());
    EXPECT_EQ(e->volume, kVolumeSphere);
}

TEST_F(ParticleModel, LinksAreAppendedAsGivenAndNullOnesAreSkipped) {
    EmitterNode* e = emitter();
    ParticleType* t = type(1, 1);
    ParticleEffect* f = effect(kEffectConstant, {});
    // Each link call returns how many links the emitter then has, so a null argument just repeats
    // the old number.
    EXPECT_EQ(e->LinkParticleType(t), 1);
    EXPECT_EQ(e->LinkParticleType(nullptr), 1);
    EXPECT_EQ(e->LinkParticleType(t), 2);
    EXPECT_EQ(e->effectsLinked, 0);
    EXPECT_EQ(e->LinkEffect(nullptr), 0);
    EXPECT_EQ(e->effectsLinked, 0);
    EXPECT_EQ(e->LinkEffect(f), 1);
    EXPECT_EQ(e->effectsLinked, 1);
    // The same type twice: two links with particles of their own.
    e->Update();
    EXPECT_EQ(live(*e, 0), 1u);
    EXPECT_EQ(live(*e, 1), 1u);
    EXPECT_NE(&e->links[0].particles[0], &e->links[1].particles[0]);
    EXPECT_EQ(t->referenceCount, 0);  // links count nothing
}

TEST_F(ParticleModel, ANewTypeHoldsItsShapeAndOneKeyPerTrack) {
    const int before = shape_->referenceCount;
    // The arguments after the flags are weight 4, size 5, spin 6 and polarity 7; size and spin
    // become the single keys checked below.
    ParticleType* t = type(2, 3, kPclJitter, 4, 5, 6, 7);
    EXPECT_EQ(t->type, kObjParticleType);
    EXPECT_EQ(shape_->referenceCount, before + 1);
    ASSERT_EQ(t->spinKeys.size(), 1u);
    EXPECT_EQ(t->spinKeys[0].time, 0.0f);
    EXPECT_EQ(t->spinKeys[0].value, 6.0f);
    ASSERT_EQ(t->sizeKeys.size(), 1u);
    EXPECT_EQ(t->sizeKeys[0].value, 5.0f);
    // Key times are percentages of the life: by default the colour fades from white at 0 to black
    // at 100 and stays opaque.
    ASSERT_EQ(t->colourKeys.size(), 2u);
    EXPECT_EQ(t->colourKeys[0].time, 0.0f);
    EXPECT_EQ(t->colourKeys[1].time, 100.0f);
    for (int c = 0; c < 4; c++) EXPECT_EQ(t->colourKeys[0].rgba[c], 1.0f);
    for (int c = 0; c < 3; c++) EXPECT_EQ(t->colourKeys[1].rgba[c], 0.0f);
    EXPECT_EQ(t->colourKeys[1].rgba[3], 1.0f);
}

TEST_F(ParticleModel, SetReachesASizeOrSpinTrackOnlyWhenItHoldsOneKey) {
    ParticleType* t = type(1, 1);
    // Three size keys against one spin key: the size 9 passed to Set must go nowhere, while the
    // spin 8 replaces the key's value and leaves its time at 30.
    t->sizeKeys = {{50, 1}, {0, 2}, {100, 3}};
    t->spinKeys[0].time = 30;
    Topology* other = Topology::New(&session(), 0, 0);
    session().topologies.Append(other);
    t->Set(other, kPclRainbow, 2, 3, 4, 9, 8, 7);
    EXPECT_EQ(t->sizeKeys.size(), 3u);
    EXPECT_EQ(t->sizeKeys[0].value, 1.0f);
    EXPECT_EQ(t->spinKeys[0].time, 30.0f);
    EXPECT_EQ(t->spinKeys[0].value, 8.0f);
    EXPECT_EQ(t->life, 2.0f);
    EXPECT_EQ(t->polarity, 7.0f);
    EXPECT_EQ(t->flags, kPclRainbow);
    // The shape changed hands.
    EXPECT_EQ(t->shape, other);
    // Set takes a reference to the new shape and gives back the one it held, so the old shape's
    // count falls from 1 to 0.
    EXPECT_EQ(other->referenceCount, 1);
    EXPECT_EQ(shape_->referenceCount, 0);
}

TEST_F(ParticleModel, SortKeysOrdersEachTrackByTimeKeepingEqualTimesInOrder) {
    ParticleType* t = type(1, 1);
    // Two keys share time 0. Sorted, the values must read 2, 4, 1, 3: the 2 stays ahead of the 4.
    // Equal times form a step in a track, so swapping them would change the value after the step.
    t->sizeKeys = {{50, 1}, {0, 2}, {100, 3}, {0, 4}};
    t->colourKeys = {{100, {1, 0, 0, 1}}, {0, {0, 1, 0, 1}}};
    t->spinKeys = {{80, 5}};
    t->SortKeys();
    const float times[] = {0, 0, 50, 100}, values[] = {2, 4, 1, 3};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(t->sizeKeys[k].time, times[k]);
        EXPECT_EQ(t->sizeKeys[k].value, values[k]);
    }
    EXPECT_EQ(t->colourKeys[0].rgba[1], 1.0f);
    EXPECT_EQ(t->spinKeys[0].time, 80.0f);
}

TEST_F(ParticleModel, DeletingAnEmitterLeavesTheSessionAndItsTypesAndEffects) {
    EmitterNode* a = emitter();
    EmitterNode* b = emitter();
    EmitterNode* c = emitter();
    ParticleType* t = type(10, 5);
    ParticleEffect* f = effect(kEffectConstant, {0, 1, 0});
    a->LinkParticleType(t);
    a->LinkEffect(f);
    a->Update();
    // The node is taken out of the tree before it is deleted.
    a->Unlink();
    delete a;
    // The last entry took its place.
    ASSERT_EQ(session().emitters.count, 2);
    EXPECT_EQ(session().emitters[0], c);
    EXPECT_EQ(session().emitters[1], b);
    // Types and effects belong to the session, and an emitter only points to them.
    EXPECT_EQ(session().particleTypes.count, 1);
    EXPECT_EQ(session().effects.count, 1);
}

TEST_F(ParticleModel, ANodeThatGoesIsNoLongerAnyEmittersFather) {
    auto* father = new ShellNode(&session());
    father->Attach(session().worldRoot);
    EmitterNode* e = emitter();
    EmitterNode* other = emitter();
    e->father = father;
    // This father is an emitter that stays, so its link must survive while the deleted node's link
    // is cleared.
    other->father = e;
    father->Unlink();
    delete father;
    EXPECT_EQ(e->father, nullptr);
    EXPECT_EQ(other->father, e);
    e->LinkParticleType(type(1, 1));
    e->Update();  // would read the deleted father's matrix
    EXPECT_EQ(live(*e), 1u);
}

TEST_F(ParticleModel, DeletingATypeOrEffectUnlinksItFromEveryEmitter) {
    EmitterNode* e = emitter();
    EmitterNode* f = emitter();
    ParticleType* t = type(10, 1);
    ParticleType* kept = type(10, 1);
    ParticleEffect* x = effect(kEffectConstant, {});
    ParticleEffect* y = effect(kEffectConstant, {});
    // The doomed type and effect are linked twice, on both sides of the one that stays, so removal
    // must go on past the first match and close the gaps.
    for (EmitterNode* n : {e, f}) {
        n->LinkParticleType(t);
        n->LinkParticleType(kept);
        n->LinkParticleType(t);
        n->LinkEffect(x);
        n->LinkEffect(y);
        n->LinkEffect(x);
        n->Update();
    }
    DeleteParticleType(session(), t);
    DeleteEffect(session(), x);
    for (EmitterNode* n : {e, f}) {
        ASSERT_EQ(n->links.size(), 1u);
        EXPECT_EQ(n->links[0].type, kept);
        // The remaining link moves to the front together with its own particle.
        EXPECT_EQ(live(*n), 1u);
        ASSERT_EQ(n->effects.size(), 1u);
        EXPECT_EQ(n->effectsLinked, 1);
    }
    DeleteEffect(session(), y);
    // With its last effect gone, the emitter must no longer report any as linked.
    EXPECT_EQ(e->effectsLinked, 0);
    EXPECT_EQ(session().particleTypes.count, 1);
    EXPECT_EQ(session().effects.count, 0);
}

TEST_F(ParticleModel, AResetDeletesTheTreeBeforeTheTypesThatReleaseTheirShapes) {
    EmitterNode* e = emitter();
    e->LinkParticleType(type(10, 3));
    e->LinkEffect(effect(kEffectConstant, {0, -1, 0}));
    e->Update();
    // The type holds the shape. It has to give this reference back during the reset while the
    // topology still exists, which is why topologies must go after the types.
    EXPECT_EQ(shape_->referenceCount, 1);
    session().Reset();
    EXPECT_EQ(session().emitters.count, 0);
    EXPECT_EQ(session().particleTypes.count, 0);
    EXPECT_EQ(session().effects.count, 0);
    EXPECT_EQ(session().topologies.count, 0);
    // The session can be filled again.
    shape_ = Topology::New(&session(), 3, 1);
    session().topologies.Append(shape_);
    EmitterNode* again = emitter();
    again->LinkParticleType(type(1, 1));
    again->Update();
    EXPECT_EQ(live(*again), 1u);
}

TEST_F(ParticleModel, ACopyTakesTheParametersLinksAndEmittingBitButNoParticles) {
    EmitterNode* source = emitter(kVolumeCone, {1, 3, 1}, kPclAdditive, 2.0f);
    auto* father = new ShellNode(&session());
    father->Attach(session().worldRoot);
    source->father = father;
    ParticleType* t = type(10, 2);
    ParticleEffect* f = effect(kEffectConstant, {});
    source->LinkParticleType(t);
    source->LinkEffect(f);
    // Not the default, to show that a copy does not take the source's step: it is back at 0.01
    // below.
    source->timeStep = 0.05f;
    source->Update();
    EmitterNode* copy = EmitterNode::CopyOf(*source, &session());
    ASSERT_NE(copy, nullptr);
    copy->Attach(session().worldRoot);
    EXPECT_EQ(copy->flags, kPclAdditive);
    EXPECT_EQ(copy->duration, 2.0f);
    EXPECT_EQ(copy->volume, kVolumeCone);
    EXPECT_EQ(copy->father, father);
    // The source is also live after its update, but the copy has no particles and so gets the
    // emitting bit alone.
    EXPECT_EQ(copy->stateFlags, static_cast<std::uint32_t>(kEmitterEmitting));
    EXPECT_EQ(copy->timeStep, 0.01f);
    EXPECT_EQ(copy->emissionCounter, 0);
    ASSERT_EQ(copy->links.size(), 1u);
    EXPECT_EQ(copy->links[0].type, t);
    EXPECT_TRUE(copy->links[0].particles.empty());
    ASSERT_EQ(copy->effects.size(), 1u);
    EXPECT_EQ(copy->effectsLinked, 1);
    // Source and copy; the father is a plain node and is not in the list of emitters.
    EXPECT_EQ(session().emitters.count, 2);

    // Into another session it takes nothing that belongs to this one.
    Session other(false);
    other.CreateWorldRoot();
    EmitterNode* stranger = EmitterNode::CopyOf(*source, &other);
    ASSERT_NE(stranger, nullptr);
    stranger->Attach(other.worldRoot);
    EXPECT_EQ(stranger->volume, kVolumeCone);
    EXPECT_EQ(stranger->father, nullptr);
    EXPECT_TRUE(stranger->links.empty());
    EXPECT_TRUE(stranger->effects.empty());
    EXPECT_EQ(other.emitters.count, 1);
}

}  // namespace
