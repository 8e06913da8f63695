// The group "3D Sound" through the machine: its entries, the answers of the
// distance, cone and roll-off natives, the making of sound nodes, the kinds
// each native takes, and the 3D modes the natives choose.
#include <functional>

#include "kernel/faults.h"
#include "kestgl/sound/sound3d_support.h"
#include "sound/sound_levels.h"
#include "sound/sound_state.h"

namespace sound_test {
namespace {

using ThreeDSound = Sound3DTest;

// Entries are compared by index, so their order is part of what is checked: a native added in the
// middle of the group needs its row at the same place in this table.
TEST_F(ThreeDSound, TheGroupHoldsItsTwelveEntriesInOrder) {
    struct Entry {
        const char* name;
        int argc;
        const char* type;
    } want[] = {
        {"AS_SND_LINKED_TO_H3D", -1, "I"},
        {"as3dListenerCreate", 1, "fun [S3d] H3d"},
        {"as3dListenerSetActive", 2, "fun [S3d H3d] H3d"},
        {"as3dListenerSetRollOff", 3, "fun [S3d H3d I] H3d"},
        {"as3dListenerGetRollOff", 2, "fun [S3d H3d] I"},
        {"as3dSndCreate", 3, "fun [S3d AsSnd I] H3d"},
        {"as3dSndSetCone", 4, "fun [S3d H3d [I I] I] H3d"},
        {"as3dSndGetCone", 2, "fun [S3d H3d] [I I I]"},
        {"as3dSndSetDistance", 4, "fun [S3d H3d I I] H3d"},
        {"as3dSndGetDistance", 2, "fun [S3d H3d] [I I]"},
        {"as3dSndEnable", 2, "fun [S3d H3d] H3d"},
        {"as3dSndDisable", 2, "fun [S3d H3d] H3d"},
    };
    const std::vector<const tark::NativeInfo*> entries = machine().entries("3D Sound");
    // This has to stop the test on a mismatch, because the loop below indexes the table by the
    // position of the entry and would read past its end if the group were longer.
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i]->name, want[i].name) << i;
        EXPECT_EQ(entries[i]->argc, want[i].argc) << want[i].name;
        EXPECT_EQ(entries[i]->type, want[i].type) << want[i].name;
    }
    EXPECT_EQ(machine().constant("AS_SND_LINKED_TO_H3D"), tark::IntValue(1));
}

// The script gives hundredths and the device gets whole units: 250 becomes 2.5 and 2000 becomes
// 20. A nil minimum reads as 100, while a nil maximum stays nil in the answer and reaches the
// device as 1e9. Negative values are read as 0, and a 0 is answered as 0 although the device is
// given 0.0001.
TEST_F(ThreeDSound, DistancesInHundredths) {
    Scene& s = Soft();
    Root snd = NewAsSnd();
    Root node = NewSoundNode(s, snd);
    struct Case {
        Val min, max;
        Val answer;
        float deviceMin, deviceMax;
    } cases[] = {
        {Val(), Val(), Val::tuple({100, Val()}), 1.0f, 1e9f},
        {-5, 250, Val::tuple({0, 250}), 0.0001f, 2.5f},
        {0, 0, Val::tuple({0, 0}), 0.0001f, 0.0001f},
        {150, 2000, Val::tuple({150, 2000}), 1.5f, 20.0f},
        // No order between the two is enforced.
        {300, 100, Val::tuple({300, 100}), 3.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min.str() + " " + c.max.str());
        EXPECT_EQ(answer("as3dSndSetDistance", {V(s.s3d), V(node), c.min, c.max}), V(node));
        EXPECT_EQ(answer("as3dSndGetDistance", {V(s.s3d), V(node)}), c.answer);
        // Read without the second argument, these are the values in force: distances take effect
        // at once, with no frame in between, unlike the outside volume of a cone.
        const ds::test::Params3D p = Params(Sound(snd));
        EXPECT_FLOAT_EQ(p.minDistance, c.deviceMin);
        EXPECT_FLOAT_EQ(p.maxDistance, c.deviceMax);
    }
}

// The cases share one node and depend on their order, since a nil volume keeps the one set before:
// the second case answers the 40 of the first, the fourth the 50 of the third. Angles are held to
// 0 to 360 and the volume to 0 to 100. Angles that are nil, hold a nil or are not a pair give 360
// and 0, so (90, nil) does not keep its 90.
TEST_F(ThreeDSound, ConeAnglesAndOutsideVolume) {
    Scene& s = Soft();
    Root snd = NewAsSnd();
    Root node = NewSoundNode(s, snd);
    struct Case {
        Val angles, volume;
        Val answer;
    } cases[] = {
        {Val::tuple({90, 180}), 40, Val::tuple({90, 180, 40})},
        {Val::tuple({400, -10}), Val(), Val::tuple({360, 0, 40})},
        {Val::tuple({90, Val()}), 50, Val::tuple({360, 0, 50})},
        {Val(), Val(), Val::tuple({360, 0, 50})},
        {Val::tuple({10, 20, 30}), 150, Val::tuple({360, 0, 100})},
        {Val::tuple({0, 0}), -5, Val::tuple({0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angles.str() + " " + c.volume.str());
        EXPECT_EQ(answer("as3dSndSetCone", {V(s.s3d), V(node), c.angles, c.volume}), V(node));
        EXPECT_EQ(answer("as3dSndGetCone", {V(s.s3d), V(node)}), c.answer);
    }
    // The outside volume waits for the frame's commit.
    call("as3dSndSetCone", {V(s.s3d), V(node), Val(), 50});
    // With the second argument true, Params shows the pending settings, where the new volume
    // already stands.
    EXPECT_EQ(Params(Sound(snd), true).coneOutsideVolume, ConeOutsideAttenuation(100, 50));
    // Still 0, although the loop above has set volumes too: none of them has been committed yet.
    EXPECT_EQ(Params(Sound(snd)).coneOutsideVolume, 0);
    ActiveListener(s);
    Frame(s);
    EXPECT_EQ(Params(Sound(snd)).coneOutsideVolume, ConeOutsideAttenuation(100, 50));
}

// The factor is set through the first listener and read back through the second, which shows that
// it is shared. It is held to 0 to 10: 2500 would be 25.0, is cut to 10.0 and reads back as 1000.
// The case of 1 checks the rounding, as 0.01 has no exact float and must still come back as 1, not
// 0.
TEST_F(ThreeDSound, OneRollOffForEveryListener) {
    Scene& s = Soft();
    Root first = NewListener(s);
    Root second = NewListener(s);
    struct Case {
        Val given;
        float factor;
        int answer;
    } cases[] = {{2500, 10.0f, 1000}, {-5, 0.0f, 0}, {150, 1.5f, 150}, {1, 0.01f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.str());
        EXPECT_EQ(answer("as3dListenerSetRollOff", {V(s.s3d), V(first), c.given}), V(first));
        EXPECT_FLOAT_EQ(Listener().rolloffFactor, c.factor);
        EXPECT_EQ(answer("as3dListenerGetRollOff", {V(s.s3d), V(second)}), Val(c.answer));
    }
    // A nil factor is refused and changes nothing, so the 1 of the last case is still there.
    EXPECT_TRUE(answer("as3dListenerSetRollOff", {V(s.s3d), V(first), Val()}).isNil());
    EXPECT_EQ(answer("as3dListenerGetRollOff", {V(s.s3d), V(first)}), Val(1));
}

TEST_F(ThreeDSound, ASoundGetsOneNode) {
    Scene& s = Soft();
    Root snd = NewAsSnd();
    const BlockHandle block = HandleOf(snd.word());
    // Field 1 of the sound's block tells whether it has a node: 0 for none, otherwise the node
    // table of the session that holds the node.
    EXPECT_EQ(machine().fetch(block, 1), tark::IntValue(0));
    Root node = NewSoundNode(s, snd);
    SoundNode* n = Object<SoundNode>(node);
    // No parent is named on creation, so the node is put under the world root.
    EXPECT_EQ(n->parent, SessionOf(s)->worldRoot);
    EXPECT_EQ(n->soundObject, Sound(snd));
    EXPECT_EQ(Sound(snd)->session, SessionOf(s));
    EXPECT_EQ(Sound(snd)->enable3D, 1);
    const tark::Word table = machine().fetch(HandleOf(s.s3d.word()), kS3DNodes);
    EXPECT_EQ(machine().fetch(block, 1), table);
    // Asked again, in the same session: the same node.
    EXPECT_EQ(answer("as3dSndCreate", {V(s.s3d), V(snd), 0}), V(node));
    // In another session: nil, and the sound still records its node's table.
    Scene& other = GL();
    EXPECT_TRUE(answer("as3dSndCreate", {V(other.s3d), V(snd), 0}).isNil());
    EXPECT_EQ(machine().fetch(block, 1), table);
    // The refused call must leave the link to the first node alone as well.
    EXPECT_EQ(Sound(snd)->node, n);

    // A sound made without the 3D control gets none.
    Root flat = NewAsSnd(0);
    EXPECT_TRUE(answer("as3dSndCreate", {V(s.s3d), V(flat), 0}).isNil());
    // The refusal leaves no mark: field 1 still says that there is no node.
    EXPECT_EQ(machine().fetch(HandleOf(flat.word()), 1), tark::IntValue(0));
    // One not loaded yet may be attached.
    Root later = NewAsSnd(kCtrl3D, false);
    EXPECT_TRUE(tark::IsRef(call("as3dSndCreate", {V(s.s3d), V(later), 0}).word()));
    // Nil flags read as -1: the node owns its sound.
    Root owned = NewAsSnd();
    Root ownedNode = call("as3dSndCreate", {V(s.s3d), V(owned), Val()}).value;
    EXPECT_EQ(Object<SoundNode>(ownedNode)->flags & kAsSndLinkedToH3D, kAsSndLinkedToH3D);

    call("M3destroy", {V(other.s3d)});
    // A session can be wrong in three ways: nil, a handle whose session was destroyed, and a plain
    // integer. The sound already has a node in the first session, so a nil here comes from the
    // session argument.
    for (const Val& session : {Val(), V(other.s3d), Val(5)}) {
        EXPECT_TRUE(answer("as3dSndCreate", {session, V(owned), 0}).isNil()) << session.str();
        EXPECT_TRUE(answer("as3dListenerCreate", {session}).isNil()) << session.str();
    }
    EXPECT_TRUE(answer("as3dSndCreate", {V(s.s3d), Val(), 0}).isNil());
    EXPECT_TRUE(answer("as3dSndCreate", {V(s.s3d), Val::tuple({1, 2}), 0}).isNil());
}

TEST_F(ThreeDSound, EachNativeTakesItsKindOfNode) {
    Scene& s = Soft();
    Root listener = NewListener(s);
    Root loaded = NewSoundNode(s, NewAsSnd());
    Root notLoaded = NewSoundNode(s, NewAsSnd(kCtrl3D, false));
    // Loaded without the 3D interface, as a copy whose duplicate refused it.
    Root flatBuffer = NewAsSnd();
    // Made again without the 3D control flag, the buffer exists but has no 3D interface, which the
    // assertion confirms before the node is built on it.
    Sound(flatBuffer)->soundBuffer->CreateStatic(kSoundBaseFlags);
    ASSERT_EQ(Sound(flatBuffer)->soundBuffer->ds3dBuffer, nullptr);
    Root without3D = NewSoundNode(s, flatBuffer);
    Root shell = call("M3createShell", {V(s.s3d)}).value;
    Root released = call("M3createShell", {V(s.s3d)}).value;
    // The handle is kept after its object is deleted, so the natives are given a reference that no
    // longer leads to a node.
    call("M3delObj", {V(s.s3d), V(released)});
    Scene& other = GL();
    Root foreign = NewSoundNode(other, NewAsSnd());

    // The remaining arguments are valid ones, so that a nil answer can only be due to the node or
    // the session.
    struct Native {
        const char* name;
        std::vector<Val> rest;
        bool listenerKind;
    } natives[] = {
        {"as3dListenerSetActive", {}, true},  {"as3dListenerSetRollOff", {100}, true},
        {"as3dListenerGetRollOff", {}, true}, {"as3dSndSetCone", {Val::tuple({10, 20}), 30}, false},
        {"as3dSndGetCone", {}, false},        {"as3dSndSetDistance", {100, 200}, false},
        {"as3dSndGetDistance", {}, false},    {"as3dSndEnable", {}, false},
        {"as3dSndDisable", {}, false},
    };
    // A row with both flags false must be refused by every native. The sound that is not loaded
    // and the one without a 3D buffer are such rows, although both are real sound nodes.
    struct Node {
        const char* what;
        Val handle;
        bool listenerKind, soundKind;
    } nodes[] = {
        {"listener", V(listener), true, false},
        {"loaded sound", V(loaded), false, true},
        {"sound not loaded", V(notLoaded), false, false},
        {"sound without 3D buffer", V(without3D), false, false},
        {"shell", V(shell), false, false},
        {"released", V(released), false, false},
        {"other session's sound", V(foreign), false, false},
        {"nil", Val(), false, false},
    };
    for (const Native& n : natives) {
        for (const Node& node : nodes) {
            SCOPED_TRACE(std::string(n.name) + " on " + node.what);
            std::vector<Val> args{V(s.s3d), node.handle};
            args.insert(args.end(), n.rest.begin(), n.rest.end());
            // For example, as3dSndGetCone on the listener looks at soundKind, which is false
            // there, so nil is expected; as3dListenerGetRollOff on the same node looks at
            // listenerKind and expects an answer.
            const bool accepted = n.listenerKind ? node.listenerKind : node.soundKind;
            const Val got = answer(n.name, args);
            EXPECT_EQ(!got.isNil(), accepted) << got.str();
            // The same call with a nil session is refused even when the node is of the right kind.
            args[0] = Val();
            EXPECT_TRUE(answer(n.name, args).isNil());
        }
    }
}

TEST_F(ThreeDSound, NodeTypesAndCopies) {
    Scene& s = Soft();
    Root listener = NewListener(s);
    Root snd = NewAsSnd();
    Root node = NewSoundNode(s, snd);
    EXPECT_EQ(answer("M3getObjType", {V(s.s3d), V(listener)}), Val(55));
    EXPECT_EQ(answer("M3getObjType", {V(s.s3d), V(node)}), Val(60));
    EXPECT_EQ(machine().constant("M3_LISTENER"), tark::IntValue(55));
    EXPECT_EQ(machine().constant("M3_SOUND"), tark::IntValue(60));
    // Not copied: a sound has one node, and the listener's object is its own.
    const TreeNode* first = SessionOf(s)->worldRoot->firstChild;
    EXPECT_TRUE(answer("M3copyObj", {V(s.s3d), V(listener)}).isNil());
    EXPECT_TRUE(answer("M3copyObj", {V(s.s3d), V(node)}).isNil());
    EXPECT_EQ(SessionOf(s)->worldRoot->firstChild, first);
    // The sound still points to its original node, so the refused copy has not taken it over.
    EXPECT_EQ(Sound(snd)->node, Object<SoundNode>(node));
}

// A buffer is in 3D mode only when its own flag is on and its session holds the active listener.
// The listener of A is made active before the sounds exist, so each gets its mode when its node is
// made.
TEST_F(ThreeDSound, TheActiveSessionDecidesTheModes) {
    Scene& a = Soft();
    Scene& b = GL();
    ActiveListener(a);
    Root inA = NewAsSnd(), inB = NewAsSnd();
    Root nodeA = NewSoundNode(a, inA);
    Root nodeB = NewSoundNode(b, inB);
    auto mode = [&](const Root& snd) { return Params(Sound(snd)).mode; };
    EXPECT_EQ(mode(inA), ds::MODE_3D_NORMAL);
    EXPECT_EQ(mode(inB), ds::MODE_3D_DISABLE);

    EXPECT_EQ(answer("as3dSndDisable", {V(a.s3d), V(nodeA)}), V(nodeA));
    // Disabling clears the flag and, in the active session, switches the mode at once, without
    // waiting for a frame.
    EXPECT_EQ(Sound(inA)->enable3D, 0);
    EXPECT_EQ(mode(inA), ds::MODE_3D_DISABLE);
    EXPECT_EQ(answer("as3dSndEnable", {V(a.s3d), V(nodeA)}), V(nodeA));
    EXPECT_EQ(Sound(inA)->enable3D, 1);
    EXPECT_EQ(mode(inA), ds::MODE_3D_NORMAL);

    // Outside the active session enabling changes the flag only.
    EXPECT_EQ(answer("as3dSndDisable", {V(b.s3d), V(nodeB)}), V(nodeB));
    EXPECT_EQ(answer("as3dSndEnable", {V(b.s3d), V(nodeB)}), V(nodeB));
    EXPECT_EQ(Sound(inB)->enable3D, 1);
    EXPECT_EQ(mode(inB), ds::MODE_3D_DISABLE);

    // Making B's listener active turns B's sounds on and A's off.
    ActiveListener(b);
    EXPECT_EQ(mode(inA), ds::MODE_3D_DISABLE);
    EXPECT_EQ(mode(inB), ds::MODE_3D_NORMAL);
}

TEST_F(ThreeDSound, WithoutTheListenerInterface) {
    Scene& s = Soft();
    // The primary buffer of the listener cannot be made.
    kern::test::injectFault("Device.createSoundBuffer");
    Root listener = NewListener(s);
    // The rest of the test means something only if the fault really left the listener without its
    // interface.
    ASSERT_EQ(gListener3D, nullptr);
    Place(s, listener, 100, 0, 0);
    // Activation succeeds without the interface, while the roll-off natives, which have nowhere to
    // keep the factor, answer nil even for a valid value.
    EXPECT_EQ(answer("as3dListenerSetActive", {V(s.s3d), V(listener)}), V(listener));
    EXPECT_TRUE(answer("as3dListenerSetRollOff", {V(s.s3d), V(listener), 100}).isNil());
    EXPECT_TRUE(answer("as3dListenerGetRollOff", {V(s.s3d), V(listener)}).isNil());
    Root snd = NewAsSnd();
    Place(s, NewSoundNode(s, snd), 500, 0, 0);
    Frame(s);
    // The sound is still placed; nothing is committed.
    EXPECT_TRUE(Near(Params(Sound(snd), true).position, 5, 0, 0));
    EXPECT_TRUE(Near(Params(Sound(snd)).position, 0, 0, 0));
}

}  // namespace
}  // namespace sound_test
