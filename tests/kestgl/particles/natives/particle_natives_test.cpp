// The group "ParticleEngine" as scripts see it: its registration, the nil
// rules, units, colour round trips, lists and links.
#include <gtest/gtest.h>

#include <cmath>

#include "host/units.h"
#include "kestgl/scene_natives/scene_support.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_random.h"
#include "particles/particle_type.h"
#include "scene/camera_node.h"
#include "scene/topology.h"
#include "support/refusal_support.h"

namespace {

using namespace scene_test;

// A float as an answer carries it: bit 0 of its word cleared.
Val F(float f) { return Val(tark::FloatOf(tark::FloatValue(f))); }

// Runs script natives against a live session and compares their answers with the C++ objects
// behind the handles. Setup seeds the random numbers and builds one triangle, which particle types
// use as their shape. The helpers create emitters, types and effects through the natives, as a
// script would. A test then changes an object through call() or answer() and reads its fields
// through as(), so both the script's units and the stored units are checked.
class ParticleNatives : public SceneFixture {
protected:
    void SetUp() override {
        // The base has to run first, because the lines below already use its session.
        SceneFixture::SetUp();
        // A fixed seed gives each test the same random sequence, whatever ran before it.
        SeedParticleRandom(1);
        shape_ = topology(session());
        shapeHandle_ = handleFor(shape_);
    }
    // shapeHandle_ is a member and would otherwise be destroyed only after the base has torn down,
    // so its root is dropped here first.
    void TearDown() override {
        shapeHandle_ = Root();
        SceneFixture::TearDown();
    }

    // Takes the session as an argument because some tests need a topology that belongs to another
    // session. The object is appended to that session's own list.
    static Topology* topology(Session* s) {
        Topology* t = Topology::New(s, 3, 1);
        t->faces[0].SetIndices(0, 1, 2);
        s->topologies.Append(t);
        return t;
    }
    // The third argument, the duration, is left nil, and so is the volume tuple unless a test
    // passes one, so the emitter starts from the native's defaults.
    Root emitter(Val flags = kPclInfinit, Val tuple = Val::nil()) {
        return call("M3createEmitter", {S(), flags, Val::nil(), tuple}).value;
    }
    // Seven nils follow the session and the shape, nine arguments in all, so everything but the
    // shape takes its default.
    Root particleType(const Root& shape) {
        std::vector<Val> args = {S(), H(shape)};
        for (int i = 0; i < 7; i++) args.push_back(Val::nil());
        return call("M3createParticle", args).value;
    }
    Root particleType() { return particleType(shapeHandle_); }
    // The first vector must be given, since creation refuses nil there, while the other two may be
    // nil. Its -980 is in hundredths, so it is stored as -9.8.
    Root effect(int type = kEffectConstant) {
        return call("M3createEffect",
                    {S(), type, Val::tuple({0.0f, -980.0f, 0.0f}), Val::nil(), Val::nil()})
            .value;
    }
    // Reads the object's address from field 0 of the handle's block. The cast checks nothing: the
    // caller must name the right T, and the pointer is good only while the object lives.
    template <class T>
    T* as(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    // The colour integer make_rgba makes.
    int rgba(int r, int g, int b, int a) { return answer("make_rgba", {r, g, b, a}).asInt(); }

    Topology* shape_ = nullptr;
    Root shapeHandle_;
};

TEST_F(ParticleNatives, TheGroupHoldsItsTypeNamesConstantsAndNativesInOrder) {
    const std::vector<const tark::NativeInfo*> entries = machine().entries("ParticleEngine");
    // Two type names, 19 constants at 2 to 20 and 34 natives at 21 to 54 make 55. It is an ASSERT
    // because the indexes below run up to 54.
    ASSERT_EQ(entries.size(), 55u);
    EXPECT_EQ(entries[0]->name, "HPart3d");
    // For entries that are not functions argc tells the kind: -3 here for a type name, -1 below
    // for a constant.
    EXPECT_EQ(entries[0]->argc, -3);
    EXPECT_EQ(entries[1]->name, "HEffect3d");
    // Values repeat between families, for instance 2 is both PCL_ENABLE and PCL_RAINBOW, so an
    // entry is identified by name and position, not by value.
    const std::pair<const char*, int> constants[] = {
        {"EFFECT_CONSTANT", 1}, {"EFFECT_ELECTRIC", 2}, {"EFFECT_MAGNETIC", 3},
        {"EFFECT_HELICOID", 4}, {"EFFECT_CHAOTIC0", 5}, {"EFFECT_PLANCOLL", 6},
        {"EFFECT_CHAOTIC1", 7}, {"VOLUME_CONE", 1},     {"VOLUME_SPHERE", 2},
        {"VOLUME_PLAN", 3},     {"VOLUME_LINE", 4},     {"PCL_ENABLE", 2},
        {"PCL_RESTART", 4},     {"PCL_DISABLE", 0},     {"PCL_BILLBOARD", 1},
        {"PCL_RAINBOW", 2},     {"PCL_JITTER", 4},      {"PCL_INFINIT", 1},
        {"PCL_ADDITIVE", 2}};
    for (std::size_t i = 0; i < 19; i++) {
        EXPECT_EQ(entries[2 + i]->name, constants[i].first);
        EXPECT_EQ(entries[2 + i]->argc, -1);
        EXPECT_EQ(entries[2 + i]->word, tark::IntValue(constants[i].second));
    }
    EXPECT_EQ(entries[21]->name, "make_rgba");
    EXPECT_EQ(entries[33]->type, "fun [S3d HPart3d] [H3d I F F F F F F] I");
    // Type strings are compared byte for byte, so the tab before the result here, and the one in
    // entry 43, are part of what is registered.
    EXPECT_EQ(entries[35]->type, "fun [S3d HPart3d]\t[[I F] r1]");
    EXPECT_EQ(entries[43]->type, "fun [S3d HEffect3d I [F F F] [F F F] [F F F]]\tI");
    EXPECT_EQ(entries[54]->name, "M3getHEffect3d");
    // One function reads and sets the names of types and effects.
    EXPECT_EQ(entries[47]->word, entries[51]->word);
    EXPECT_EQ(entries[48]->word, entries[52]->word);
}

TEST_F(ParticleNatives, ColoursPackAndUnpackDroppingTheLowestAlphaBit) {
    // Red, green and blue come back whole. Alpha 127 is binary 1111111 and returns as 126 without
    // its bit 0; alpha 1 returns as 0.
    EXPECT_EQ(answer("get_rgba", {rgba(255, 128, 0, 127)}), Val::tuple({255, 128, 0, 126}));
    EXPECT_EQ(answer("get_rgba", {rgba(1, 2, 3, 1)}), Val::tuple({1, 2, 3, 0}));
    EXPECT_LT(rgba(128, 0, 0, 0), 0);  // a red of 128 or more reads negative
    // One nil component makes the whole colour nil; it is not read as 0.
    EXPECT_TRUE(answer("make_rgba", {1, 2, Val::nil(), 4}).isNil());
    EXPECT_TRUE(answer("get_rgba", {Val::nil()}).isNil());
}

TEST_F(ParticleNatives, ColourKeysRoundTripWithClampedTimes) {
    Root t = particleType();
    // Red's alpha is odd on purpose: the packed integer already holds 126, which is why the key
    // below has 126/127 and not 1.
    const int red = rgba(255, 0, 0, 127), blue = rgba(0, 0, 255, 0);
    // The answer is the number of keys set.
    EXPECT_EQ(answer("M3setParticleColors",
                     {S(), H(t), Val::list({Val::tuple({red, 0.0f}), Val::tuple({blue, 100.0f})})}),
              Val(2));
    const ParticleType* type = as<ParticleType>(t);
    ASSERT_EQ(type->colourKeys.size(), 2u);
    EXPECT_EQ(type->colourKeys[0].rgba[0], 1.0f);
    // Alpha is stored as a fraction of 127, whereas the full colour channel of 255 becomes 1.0.
    EXPECT_EQ(type->colourKeys[0].rgba[3], 126.0f / 127.0f);
    EXPECT_EQ(type->colourKeys[1].rgba[2], 1.0f);
    EXPECT_EQ(type->colourKeys[1].rgba[3], 0.0f);
    EXPECT_EQ(answer("M3getParticleColors", {S(), H(t)}),
              Val::list({Val::tuple({red, 0.0f}), Val::tuple({blue, 100.0f})}));
    // Times are percent of the life, clamped; keys are not sorted.
    answer("M3setParticleColors",
           {S(), H(t), Val::list({Val::tuple({red, 250.0f}), Val::tuple({red, -5.0f})})});
    // 250 is cut to 100 and -5 raised to 0. The later time stays first, which shows that setting
    // colours alone does not sort.
    EXPECT_EQ(type->colourKeys[0].time, 100.0f);
    EXPECT_EQ(type->colourKeys[1].time, 0.0f);
    // A nil element or list leaves the keys as they are.
    EXPECT_TRUE(answer("M3setParticleColors",
                       {S(), H(t), Val::list({Val::tuple({blue, 5.0f}), Val::nil()})})
                    .isNil());
    EXPECT_TRUE(answer("M3setParticleColors", {S(), H(t), Val::nil()}).isNil());
    // A tuple with a colour but no time is refused like a nil element.
    EXPECT_TRUE(
        answer("M3setParticleColors", {S(), H(t), Val::list({Val::tuple({blue})})}).isNil());
    // The blue key at 5 was well formed and came before the nil, yet it was not stored: a key list
    // is taken whole or not at all.
    EXPECT_EQ(type->colourKeys.size(), 2u);
    EXPECT_EQ(type->colourKeys[0].time, 100.0f);
}

TEST_F(ParticleNatives, SizeAndSpinKeysAreInHundredthsAndSizesSortEveryTrack) {
    Root t = particleType();
    const ParticleType* type = as<ParticleType>(t);
    EXPECT_EQ(answer("M3setParticleSpins", {S(), H(t), Val::list({Val::tuple({150.7f, 0.0f})})}),
              Val(1));
    // Spins drop the fraction before scaling: 150.7 becomes 150, then 1.5. Sizes keep it, so the
    // same 150.7 is stored as 1.507 below.
    EXPECT_FLOAT_EQ(type->spinKeys[0].value, 1.5f);
    // Colours in descending time, then sizes: all three tracks sorted.
    answer("M3setParticleColors", {S(), H(t),
                                   Val::list({Val::tuple({rgba(0, 0, 0, 127), 80.0f}),
                                              Val::tuple({rgba(255, 0, 0, 127), 10.0f})})});
    EXPECT_EQ(
        answer("M3setParticleSizes",
               {S(), H(t), Val::list({Val::tuple({150.7f, 60.0f}), Val::tuple({20.0f, 5.0f})})}),
        Val(2));
    // The sizes were given at times 60 and 5, so after sorting the 20.0 given second comes first,
    // as 0.2.
    EXPECT_FLOAT_EQ(type->sizeKeys[0].value, 0.2f);
    EXPECT_FLOAT_EQ(type->sizeKeys[1].value, 1.507f);
    EXPECT_EQ(type->colourKeys[0].time, 10.0f);
    // The expected values are computed from the stored floats through scaled and F, because
    // scaling down and up again and losing a bit in the answer need not give back exactly 20.0 or
    // 150.7.
    EXPECT_EQ(answer("M3getParticleSizes", {S(), H(t)}).str(),
              Val::list({Val::tuple({F(scaled(type->sizeKeys[0].value, 100.0f)), 5.0f}),
                         Val::tuple({F(scaled(type->sizeKeys[1].value, 100.0f)), 60.0f})})
                  .str());
    EXPECT_EQ(answer("M3getParticleSpins", {S(), H(t)}),
              Val::list({Val::tuple({F(scaled(type->spinKeys[0].value, 100.0f)), 0.0f})}));
}

TEST_F(ParticleNatives, EmittersAreMadeAndChangedInTheirUnits) {
    // Zeroed so that the check below shows that creating an emitter hangs it under the world root
    // without marking the tree as changed.
    session()->treeChanged = 0;
    Root e = call("M3createEmitter", {S(), 0, 100.0f, Val::nil()}).value;
    ASSERT_NE(e.word(), tark::NIL_VALUE);
    EmitterNode* node = as<EmitterNode>(e);
    EXPECT_EQ(node->parent, session()->worldRoot);
    EXPECT_EQ(session()->treeChanged, 0);
    // With a nil tuple the emitter gets volume 2, the sphere, with vector A at 100 hundredths
    // along x and vector B zero.
    EXPECT_EQ(answer("M3getEmitter", {S(), H(e)}),
              Val::tuple({0, 100.0f,
                          Val::tuple({2, Val::tuple({100.0f, 0.0f, 0.0f}),
                                      Val::tuple({0.0f, 0.0f, 0.0f})})}));
    // The flags are not tested for nil: nil sets them all.
    EXPECT_EQ(as<EmitterNode>(emitter(Val::nil()))->flags, -1);
    EXPECT_TRUE(
        answer("M3createEmitter", {S(), 0, Val::nil(), Val::tuple({9, Val::nil(), Val::nil()})})
            .isNil());
    // Volume 1 is valid, but the tuple is one field short, and that alone is enough to refuse it.
    EXPECT_TRUE(
        answer("M3createEmitter", {S(), 0, Val::nil(), Val::tuple({1, Val::nil()})}).isNil());

    // Emitter vectors keep their z; a nil component keeps the current one.
    EXPECT_EQ(
        answer("M3setEmitter", {S(), H(e), kPclAdditive, Val::nil(),
                                Val::tuple({kVolumeCone, Val::tuple({Val::nil(), 300.0f, 50.0f}),
                                            Val::tuple({1.0f, 2.0f, 3.0f})})}),
        Val(0));
    EXPECT_EQ(node->flags, kPclAdditive);
    // The nil duration kept the 1.0 that came from 100.0 at creation.
    EXPECT_EQ(node->duration, 1.0f);
    EXPECT_EQ(node->volume, kVolumeCone);
    // The nil x keeps the default 1.0, while 300 and 50 become 3.0 and 0.5. The z keeps its sign
    // here, unlike the z of an effect.
    EXPECT_EQ(node->vectorA.x, 1.0f);
    EXPECT_EQ(node->vectorA.y, 3.0f);
    EXPECT_EQ(node->vectorA.z, 0.5f);
    // [nil nil nil]: the sphere and no vector B, vector A kept.
    answer("M3setEmitter",
           {S(), H(e), Val::nil(), Val::nil(), Val::tuple({Val::nil(), Val::nil(), Val::nil()})});
    EXPECT_EQ(node->volume, kVolumeSphere);
    EXPECT_EQ(node->vectorA.y, 3.0f);
    EXPECT_EQ(node->vectorB.x, 0.0f);
    // A bad volume changes nothing.
    EXPECT_TRUE(
        answer("M3setEmitter", {S(), H(e), 0, 500.0f, Val::tuple({0, Val::nil(), Val::nil()})})
            .isNil());
    // Flags 0 and duration 500 were good by themselves. Had they been written before the volume
    // was checked, they would show here as 0 and 5.0.
    EXPECT_EQ(node->flags, kPclAdditive);
    EXPECT_EQ(node->duration, 1.0f);
}

TEST_F(ParticleNatives, StatesAndStepsOfTheEmissionClock) {
    Root e = emitter();
    EmitterNode* node = as<EmitterNode>(e);
    // Linked on the node directly, since an emitter with no particle type has nothing to spawn.
    node->LinkParticleType(as<ParticleType>(particleType()));
    EXPECT_EQ(answer("M3setEmitterState", {S(), H(e), 2}), Val(2));
    node->Update();
    node->Update();
    // The getter answers the number of particles, not the state number that was set.
    EXPECT_EQ(answer("M3getEmitterState", {S(), H(e)}), Val(node->particleCount));
    EXPECT_GT(node->particleCount, 0);
    // A restart keeps the particles and starts the clock again.
    const std::size_t particles = node->links[0].particles.size();
    // Restart is requested with 4 but answers 2, the same as enabling.
    EXPECT_EQ(answer("M3setEmitterState", {S(), H(e), 4}), Val(2));
    EXPECT_EQ(node->emissionCounter, 0);
    EXPECT_EQ(node->elapsed, 0.0f);
    EXPECT_EQ(node->links[0].particles.size(), particles);
    // Neighbours of the accepted 0, 2 and 4 are refused, so the state is not treated as a set of
    // bits.
    for (Val bad : {Val(1), Val(3), Val(-1), Val::nil()}) {
        EXPECT_TRUE(answer("M3setEmitterState", {S(), H(e), bad}).isNil()) << bad.str();
    }
    EXPECT_EQ(answer("M3setEmitterState", {S(), H(e), 0}), Val(0));
    // Particles were alive just before, so a disabled emitter reads 0 whatever it had spawned.
    EXPECT_EQ(answer("M3getEmitterState", {S(), H(e)}), Val(0));

    // The step: 0 keeps it, a negative one counts by its size and keeps
    // the number of emitting steps taken.
    node->elapsed = 0.3f;
    // The default step is 0.01. F clears the lowest bit of the expected float, as the answer does.
    EXPECT_EQ(answer("M3setEmitterTimestep", {S(), H(e), 0.0f}), F(0.01f));
    EXPECT_EQ(answer("M3setEmitterTimestep", {S(), H(e), -0.02f}), F(0.02f));
    // An elapsed time of 0.3 at a step of 0.01 is 30 steps; at 0.02 the same 30 steps make 0.6.
    // The sign of the given step is dropped.
    EXPECT_FLOAT_EQ(node->elapsed, 0.6f);
    // A step that is no number would stop the clock for good: kept.
    EXPECT_EQ(answer("M3setEmitterTimestep", {S(), H(e), std::nanf("")}), F(0.02f));
    EXPECT_TRUE(answer("M3setEmitterTimestep", {S(), H(e), Val::nil()}).isNil());
    EXPECT_EQ(node->timeStep, 0.02f);
}

TEST_F(ParticleNatives, ParticleTypesTakeDefaultsAndKeepWhatIsNil) {
    Root t = particleType();
    ASSERT_NE(t.word(), tark::NIL_VALUE);
    const ParticleType* type = as<ParticleType>(t);
    // Life is stored in whole units, so the default 100 is read back as 10000 hundredths below.
    EXPECT_EQ(type->life, 100.0f);
    EXPECT_EQ(type->rate, 100.0f);
    EXPECT_EQ(type->weight, 0.0f);
    EXPECT_EQ(type->sizeKeys[0].value, 1.0f);
    EXPECT_EQ(type->spinKeys[0].value, 0.0f);
    EXPECT_EQ(type->polarity, 0.0f);
    EXPECT_EQ(session()->particleTypes.count, 1);
    // The type holds a reference on its shape, which deleting the type has to give back.
    EXPECT_EQ(shape_->referenceCount, 1);
    const Val got = answer("M3getParticle", {S(), H(t)});
    ASSERT_EQ(got.items().size(), 8u);
    // The answer is the very handle the script passed in, not a new one for the same topology.
    EXPECT_EQ(got.items()[0].ref(), shapeHandle_.word());
    EXPECT_EQ(got.items()[2], Val(10000.0f));
    EXPECT_EQ(got.items()[5], Val(100.0f));

    // Hundredths in; nil keeps; a shape that is no topology keeps the shape.
    Root camera = adopt(new CameraNode(session()));
    // The camera is silently ignored and the call still answers 0, whereas creating a type with
    // the same handle is refused below.
    EXPECT_EQ(answer("M3setParticle", {S(), H(t), H(camera), kPclBillboard, 250.0f, Val::nil(),
                                       Val::nil(), 300.0f, Val::nil(), Val::nil()}),
              Val(0));
    EXPECT_EQ(type->shape, shape_);
    EXPECT_EQ(type->flags, kPclBillboard);
    EXPECT_EQ(type->life, 2.5f);
    EXPECT_EQ(type->rate, 100.0f);
    // The size argument lands in the first size key, 300 hundredths as 3.0.
    EXPECT_EQ(type->sizeKeys[0].value, 3.0f);

    // Shapes must be topologies of the session.
    auto nilArgs = [&](Val shape) {
        std::vector<Val> args = {S(), shape};
        for (int i = 0; i < 7; i++) args.push_back(Val::nil());
        return args;
    };
    EXPECT_TRUE(answer("M3createParticle", nilArgs(H(camera))).isNil());
    Root other = newSession();
    // A real topology with a real handle, but from another session's node table, so only the
    // session is wrong.
    Root foreign(machine(), tark::BlockRef(newNodeHandle(&machine(), topology(session(other)),
                                                         table(other, kS3DNodes))));
    EXPECT_TRUE(answer("M3createParticle", nilArgs(H(foreign))).isNil());
    Root released = shell("gone");
    call("M3delObj", {S(), H(released)});
    EXPECT_TRUE(answer("M3createParticle", nilArgs(H(released))).isNil());
    // The three refused creations left no half-made type in the session's list.
    EXPECT_EQ(session()->particleTypes.count, 1);
}

TEST_F(ParticleNatives, LookupsTakeTheNewestOfANameAndNamesAreAnyObjects) {
    // Creation order matters: b and g are the newest of their kind, so they are the ones the
    // lookups must find.
    Root a = particleType(), b = particleType(), f = effect(), g = effect();
    for (const Root* h : {&a, &b, &f, &g}) {
        EXPECT_EQ(answer("M3HPart3dName", {S(), H(*h)}), Val(""));
        EXPECT_EQ(answer("M3renameHPart3d", {S(), H(*h), "twin"}), Val(0));
    }
    EXPECT_EQ(call("M3getHPart3d", {S(), "twin"}).word(), b.word());
    // Types and effects all bear the same name here, yet each lookup answers only its own kind.
    EXPECT_EQ(call("M3getHEffect3d", {S(), "twin"}).word(), g.word());
    EXPECT_TRUE(answer("M3getHPart3d", {S(), "none"}).isNil());
    // The name natives read any object of the node table.
    Root e = emitter();
    EXPECT_EQ(answer("M3renameHEffect3d", {S(), H(e), "smoke"}), Val(0));
    EXPECT_EQ(answer("M3HEffect3dName", {S(), H(e)}), Val("smoke"));
    EXPECT_TRUE(answer("M3renameHPart3d", {S(), H(e), Val::nil()}).isNil());
}

TEST_F(ParticleNatives, LinkListsReplaceTheLinksAndSkipWhatIsNoLongerThere) {
    Root e = emitter();
    EmitterNode* node = as<EmitterNode>(e);
    Root a = particleType(), b = particleType(), f = effect();
    Root gone = particleType();
    // The object goes, but the Root keeps the handle, so the list below carries a handle with
    // nothing behind it.
    call("M3delPart3d", {S(), H(gone)});
    Root other = newSession();
    Root foreignShape(machine(), tark::BlockRef(newNodeHandle(&machine(), topology(session(other)),
                                                              table(other, kS3DNodes))));
    std::vector<Val> args = {Val::word(other.word()), H(foreignShape)};
    for (int i = 0; i < 7; i++) args.push_back(Val::nil());
    Root foreign = call("M3createParticle", args).value;
    ASSERT_NE(foreign.word(), tark::NIL_VALUE);

    // The answer counts the elements given, six, not the links made. The deleted type, the effect
    // and the other session's type are skipped.
    EXPECT_EQ(answer("M3linkParticleList",
                     {S(), H(e), Val::list({H(a), H(gone), H(b), H(a), H(f), H(foreign)})}),
              Val(6));
    // The links are a, b, a: a type given twice is linked twice, in the order of the list.
    ASSERT_EQ(node->links.size(), 3u);
    EXPECT_EQ(answer("M3getLinkedParticleList", {S(), H(e)}).str(),
              Val::list({Val::word(a.word()), Val::word(b.word()), Val::word(a.word())}).str());
    // Lets a step of emission run first, because dropping the links must also bring the particle
    // count back to zero.
    node->stateFlags |= kEmitterEmitting;
    node->Update();
    // A nil element answers nil, after the links are gone.
    EXPECT_TRUE(answer("M3linkParticleList", {S(), H(e), Val::list({H(a), Val::nil()})}).isNil());
    // Unlike the key lists, which survive a nil element, the old links are already gone, and the
    // good a before the nil is not linked either.
    EXPECT_TRUE(node->links.empty());
    EXPECT_EQ(node->particleCount, 0);
    EXPECT_TRUE(answer("M3getLinkedParticleList", {S(), H(e)}).isNil());
    answer("M3linkParticleList", {S(), H(e), Val::list({H(a)})});
    // Here nil is a valid empty list that clears the links and answers 0; for the key setters nil
    // is refused.
    EXPECT_EQ(answer("M3linkParticleList", {S(), H(e), Val::nil()}), Val(0));
    EXPECT_TRUE(node->links.empty());

    // Effects the same way; a type is no effect.
    EXPECT_EQ(answer("M3linkEffectList", {S(), H(e), Val::list({H(f), H(a), H(f)})}), Val(3));
    EXPECT_EQ(node->effects.size(), 2u);
    // This is a flag, not a count: it is 1 although two links were made.
    EXPECT_EQ(node->effectsLinked, 1);
    EXPECT_EQ(answer("M3linkEffectList", {S(), H(e), Val::nil()}), Val(0));
    EXPECT_EQ(node->effectsLinked, 0);
}

TEST_F(ParticleNatives, DeletingATypeOrEffectUnlinksItEverywhere) {
    Root e = emitter(), e2 = emitter();
    Root a = particleType(), b = particleType(), f = effect();
    for (const Root* x : {&e, &e2}) {
        // The type stands at both ends of the list with another between, so deletion has to remove
        // each occurrence and not just the first.
        answer("M3linkParticleList", {S(), H(*x), Val::list({H(a), H(b), H(a)})});
        answer("M3linkEffectList", {S(), H(*x), Val::list({H(f), H(f)})});
    }
    // Deleting through the native of the other kind is refused, and the proper deletions that
    // follow still find both objects intact.
    EXPECT_TRUE(answer("M3delPart3d", {S(), H(f)}).isNil());
    EXPECT_TRUE(answer("M3delEffect3d", {S(), H(a)}).isNil());
    EXPECT_EQ(answer("M3delPart3d", {S(), H(a)}), Val(0));
    EXPECT_TRUE(released(a));
    EXPECT_EQ(answer("M3delEffect3d", {S(), H(f)}), Val(0));
    for (const Root* x : {&e, &e2}) {
        const EmitterNode* node = as<EmitterNode>(*x);
        // Three links shrink to the one for b, in both emitters.
        ASSERT_EQ(node->links.size(), 1u);
        EXPECT_EQ(node->links[0].type, as<ParticleType>(b));
        EXPECT_TRUE(node->effects.empty());
        EXPECT_EQ(node->effectsLinked, 0);
    }
    EXPECT_EQ(session()->particleTypes.count, 1);
    EXPECT_EQ(session()->effects.count, 0);
    // Both types used this shape, so the count falls from 2 to 1 when one of them is deleted.
    EXPECT_EQ(shape_->referenceCount, 1);
    EXPECT_TRUE(answer("M3delPart3d", {S(), H(a)}).isNil());
}

TEST_F(ParticleNatives, AFatherIsAPositionedNodeOfTheSessionUntilItGoes) {
    Root e = emitter();
    EmitterNode* node = as<EmitterNode>(e);
    Root father = shell("father");
    EXPECT_EQ(answer("M3setParticleFather", {S(), H(e), H(father)}), Val(0));
    EXPECT_EQ(node->father, object(father));
    // A topology handle sits in the same node table but is no positioned node, so it cannot be a
    // father.
    EXPECT_TRUE(answer("M3setParticleFather", {S(), H(e), H(shapeHandle_)}).isNil());
    Root other = newSession();
    Root stranger = shell("x", nullptr, &other);
    EXPECT_TRUE(answer("M3setParticleFather", {S(), H(e), H(stranger)}).isNil());
    EXPECT_EQ(node->father, object(father));
    // Deleting the father clears the link; a released father handle clears
    // it too.
    call("M3delObj", {S(), H(father)});
    // The node holds a plain pointer to its father, so deletion must clear it or the emitter would
    // be left pointing at a dead object.
    EXPECT_EQ(node->father, nullptr);
    Root second = shell("second");
    // A live father is set again so that the clearing by the released handle can be seen.
    answer("M3setParticleFather", {S(), H(e), H(second)});
    Root gone = shell("gone");
    call("M3delObj", {S(), H(gone)});
    EXPECT_EQ(answer("M3setParticleFather", {S(), H(e), H(gone)}), Val(0));
    EXPECT_EQ(node->father, nullptr);
}

TEST_F(ParticleNatives, EffectsTakeOneToSevenAndReverseTheirZ) {
    // The vectors go in as A, B and C. The z of A is reversed as well as scaled, 300 to -3.0, and
    // the nil B becomes zero.
    Root f = call("M3createEffect", {S(), kEffectPlanColl, Val::tuple({100.0f, 200.0f, 300.0f}),
                                     Val::nil(), Val::tuple({1.0f, 2.0f, 3.0f})})
                 .value;
    ASSERT_NE(f.word(), tark::NIL_VALUE);
    const ParticleEffect* e = as<ParticleEffect>(f);
    EXPECT_EQ(e->effectType, kEffectPlanColl);
    EXPECT_FLOAT_EQ(e->vectorA.z, -3.0f);
    EXPECT_EQ(e->vectorB.x, 0.0f);
    EXPECT_FLOAT_EQ(e->vectorC.y, 0.02f);
    const Val got = answer("M3getEffect", {S(), H(f)});
    ASSERT_EQ(got.items().size(), 4u);
    EXPECT_EQ(got.items()[0], Val(6));
    // Reading reverses z again, so the script gets back the 300 it gave.
    EXPECT_FLOAT_EQ(got.items()[1].items()[2].asFloat(), 300.0f);
    // 0 and 8 lie just outside the accepted range of 1 to 7.
    for (int bad : {0, 8, -1}) {
        EXPECT_TRUE(answer("M3createEffect",
                           {S(), bad, Val::tuple({0.0f, 0.0f, 0.0f}), Val::nil(), Val::nil()})
                        .isNil());
    }
    // Only vector A is compulsory: type 1 is valid, and B and C were nil in the successful
    // creation above.
    EXPECT_TRUE(answer("M3createEffect", {S(), 1, Val::nil(), Val::nil(), Val::nil()}).isNil());
    // nil keeps; a bad type changes nothing.
    EXPECT_EQ(answer("M3setEffect", {S(), H(f), Val::nil(), Val::nil(),
                                     Val::tuple({0.0f, 0.0f, 100.0f}), Val::nil()}),
              Val(0));
    EXPECT_EQ(e->effectType, kEffectPlanColl);
    EXPECT_FLOAT_EQ(e->vectorB.z, -1.0f);
    EXPECT_FLOAT_EQ(e->vectorA.z, -3.0f);
    EXPECT_TRUE(answer("M3setEffect",
                       {S(), H(f), 9, Val::tuple({0.0f, 0.0f, 0.0f}), Val::nil(), Val::nil()})
                    .isNil());
    // The call also carried a zero vector A, so -3.0 here shows that the type is checked before
    // any vector is written.
    EXPECT_FLOAT_EQ(e->vectorA.z, -3.0f);
    EXPECT_EQ(session()->effects.count, 1);
}

TEST_F(ParticleNatives, EveryNativeRefusesUnusableSessionsAndHandles) {
    using namespace refusal_rows;
    // One live object of each kind, so a wrong handle in the rows below is a real object and not
    // just a bad number.
    Root e = emitter(), t = particleType(), f = effect(), sh = shell("plain");
    Root destroyed = newSession();
    call("M3destroy", {Val::word(destroyed.word())});
    enum Place { SESSION, EMITTER, TYPE, EFFECT };
    // On a good emitter a nil list answers 0, so a nil answer from the link natives can only be a
    // refusal.
    const Val list = Val::nil();
    const Val v3 = Val::tuple({0.0f, 0.0f, 0.0f});
    // A Place marks an argument that is filled with a good or a bad value; the other arguments are
    // passed as they stand.
    const Row<Place> rows[] = {
        {"M3setEmitter", {SESSION, EMITTER, 0, 1.0f, Val::nil()}},
        {"M3getEmitter", {SESSION, EMITTER}},
        {"M3setEmitterState", {SESSION, EMITTER, 2}},
        {"M3getEmitterState", {SESSION, EMITTER}},
        {"M3setEmitterTimestep", {SESSION, EMITTER, 0.5f}},
        {"M3getEmitterTimestep", {SESSION, EMITTER}},
        {"M3linkParticleList", {SESSION, EMITTER, list}},
        {"M3getLinkedParticleList", {SESSION, EMITTER}},
        {"M3linkEffectList", {SESSION, EMITTER, list}},
        {"M3getLinkedEffectList", {SESSION, EMITTER}},
        {"M3setParticle", {SESSION, TYPE, Val::nil(), 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"M3getParticle", {SESSION, TYPE}},
        {"M3setParticleSizes", {SESSION, TYPE, Val::list({Val::tuple({1.0f, 1.0f})})}},
        {"M3getParticleColors", {SESSION, TYPE}},
        {"M3delPart3d", {SESSION, TYPE}},
        {"M3setEffect", {SESSION, EFFECT, 1, v3, v3, v3}},
        {"M3getEffect", {SESSION, EFFECT}},
        {"M3delEffect3d", {SESSION, EFFECT}},
        {"M3createEmitter", {SESSION, 0, 1.0f, Val::nil()}},
        {"M3createEffect", {SESSION, 1, v3, v3, v3}},
        {"M3getHPart3d", {SESSION, ""}},
    };
    const Bads badSessions = {
        {"nil session", Val::nil()}, {"destroyed session", H(destroyed)}, {"integer session", 3}};
    // A plain node, each of the other kinds, and nil.
    const Bads kinds = {{"a plain node", H(sh)},
                        {"an emitter", H(e)},
                        {"a particle type", H(t)},
                        {"an effect", H(f)}};
    auto good = [&](Place p) -> Val {
        switch (p) {
            case SESSION: return S();
            case EMITTER: return H(e);
            case TYPE: return H(t);
            case EFFECT: return H(f);
        }
        return Val();
    };
    // An emitter place, for example, gets the plain node, the type, the effect and nil: its own
    // kind is taken out of the list because it would be accepted.
    auto bad = [&](Place p) -> Bads {
        if (p == SESSION) return badSessions;
        return plus(without(kinds, good(p)), {{"nil handle", Val::nil()}});
    };
    for (const Row<Place>& row : rows) {
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        EXPECT_TRUE(answer(row.name, args).isNil()) << what;
                    });
    }
    // Nothing was deleted or changed on the way.
    EXPECT_EQ(session()->particleTypes.count, 1);
    EXPECT_EQ(session()->effects.count, 1);
    // The timestep row passes 0.5, so the default 0.01 shows that it never reached this emitter.
    EXPECT_EQ(as<EmitterNode>(e)->timeStep, 0.01f);
    EXPECT_FALSE(released(e));
}

}  // namespace
