// Sound nodes in the frame: the listener and the sounds handed to the device
// from the frame's matrices (z reversed), in the OpenGL and the software
// frame; and what goes with a sound node, or a sound, when it is deleted.
#include <cmath>

#include "sound/sound_state.h"
#include "sound3d_support.h"

namespace sound_test {
namespace {

// These tests place listeners and sounds in a scene by script calls, draw a frame, and read back
// what the sound device was given. The parameterized ones run once for each kind of frame. A moved
// node reaches the device only when a frame is drawn with an active listener, so each change is
// followed by Frame before the device is read. The later tests delete nodes, sounds and sessions,
// and check that the pointers between sound and node, the session's listener and the global active
// session are cleared or kept as they should be.
class SoundNodes : public Sound3DTest, public ::testing::WithParamInterface<bool> {};

// The parameter is true for OpenGL and false for software, and the function turns it into a
// readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Frames, SoundNodes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "OpenGL" : "Software");
                         });

// Script angles divide a full turn into 65536 steps, so a quarter is 16384.
constexpr int kQuarterTurn = 16384;

TEST_P(SoundNodes, TheListenerIsGivenItsPlaceWithZReversed) {
    Scene& s = SceneOf(GetParam());
    // Script (100, 200, -300) is the engine's (1, 2, 3).
    Root listener = ActiveListener(s, 100, 200, -300);
    Frame(s);
    ds::test::ListenerParams p = Listener();
    // Script z -300 is engine z 3, and reversing it for the device gives -3. With the camera at
    // the origin, x and y are only divided by 100.
    EXPECT_TRUE(Near(p.position, 1, 2, -3)) << Text(p.position);
    EXPECT_TRUE(Near(p.front, 0, 0, 1)) << Text(p.front);
    EXPECT_TRUE(Near(p.top, 0, 1, 0)) << Text(p.top);

    // A quarter turn about Y faces the engine's -x.
    call("M3setObjAng", {V(s.s3d), V(listener), Val::tuple({kQuarterTurn, 0, 0})});
    Frame(s);
    p = Listener();
    // Reversing z leaves x alone, so the engine's -x is also the device's -x.
    EXPECT_TRUE(Near(p.front, -1, 0, 0)) << Text(p.front);
    EXPECT_TRUE(Near(p.top, 0, 1, 0)) << Text(p.top);

    // Everything is placed as the camera sees it: a camera 5 units behind
    // the listener's place puts it 5 units ahead.
    call("M3setObjAng", {V(s.s3d), V(listener), Val::tuple({0, 0, 0})});
    call("M3setObjVec", {V(s.s3d), V(listener), Val::tuple({0, 0, 0})});
    call("M3setObjVec", {V(s.s3d), V(s.eye), Val::tuple({0, 0, -500})});
    Frame(s);
    p = Listener();
    // The camera's script z of -500 is engine z 5. Seen from there the listener lies at engine z
    // -5, which is 5 once reversed.
    EXPECT_TRUE(Near(p.position, 0, 0, 5)) << Text(p.position);
}

TEST_P(SoundNodes, SoundsAreGivenTheirPlaceAndConeDirection) {
    Scene& s = SceneOf(GetParam());
    ActiveListener(s);
    Root snd = NewAsSnd();
    Root node = Place(s, NewSoundNode(s, snd), 500, 0, -1000);
    Frame(s);
    ds::test::Params3D p = Params(Sound(snd));
    EXPECT_TRUE(Near(p.position, 5, 0, -10)) << Text(p.position);
    // An unturned node faces the engine's -z, which the device gets as +z, the same as for the
    // listener's front.
    EXPECT_TRUE(Near(p.coneOrientation, 0, 0, 1)) << Text(p.coneOrientation);

    call("M3setObjAng", {V(s.s3d), V(node), Val::tuple({kQuarterTurn, 0, 0})});
    Frame(s);
    p = Params(Sound(snd));
    EXPECT_TRUE(Near(p.coneOrientation, -1, 0, 0)) << Text(p.coneOrientation);
    EXPECT_EQ(p.velocity.x, 0.0f);  // never given: no Doppler shift
}

TEST_P(SoundNodes, AListenerCarriedByTheCameraHearsWhatItSees) {
    Scene& s = SceneOf(GetParam());
    Root listener = ActiveListener(s);
    // This moves the listener from the world to the camera. Its own position is zero, so it now
    // sits exactly where the camera is and turns with it.
    call("M3link", {V(s.s3d), V(listener), V(s.eye)});
    // Turned a quarter turn, the camera faces the engine's -x, where the
    // sound is.
    call("M3setObjAng", {V(s.s3d), V(s.eye), Val::tuple({kQuarterTurn, 0, 0})});
    Root snd = NewAsSnd();
    Place(s, NewSoundNode(s, snd), -500, 0, 0);
    Frame(s);
    const ds::test::ListenerParams p = Listener();
    EXPECT_TRUE(Near(p.position, 0, 0, 0)) << Text(p.position);
    EXPECT_TRUE(Near(p.front, 0, 0, 1)) << Text(p.front);
    const ds::Vector3 at = Params(Sound(snd)).position;
    // The sound is at engine (-5, 0, 0) and the camera looks along -x, so it lies 5 units straight
    // ahead: device z 5, x 0.
    EXPECT_TRUE(Near(at, 0, 0, 5)) << Text(at);
}

TEST_P(SoundNodes, WithoutAnActiveListenerNothingIsUpdated) {
    Scene& s = SceneOf(GetParam());
    // The listener is linked and placed but not made active, so its presence in the tree is not
    // enough to start updates.
    Root listener = Place(s, NewListener(s), 100, 0, 0);
    Root snd = NewAsSnd();
    Root node = Place(s, NewSoundNode(s, snd), 500, 0, 0);
    ds::test::enableCallLog(true);
    ds::test::clearCallLog();
    Frame(s);
    EXPECT_EQ(ds::test::countCalls("Listener3D.commitDeferredSettings"), 0);
    // The node is at engine x 5, so a zero here shows that the frame did not hand its place over.
    EXPECT_TRUE(Near(Params(Sound(snd)).position, 0, 0, 0));

    EXPECT_EQ(answer("as3dListenerSetActive", {V(s.s3d), V(listener)}), V(listener));
    Frame(s);
    EXPECT_TRUE(Near(Params(Sound(snd)).position, 5, 0, 0));

    // Once the listener is gone the sound keeps its last place.
    call("M3delObj", {V(s.s3d), V(listener)});
    ds::test::clearCallLog();
    call("M3setObjVec", {V(s.s3d), V(node), Val::tuple({-500, 0, 0})});
    Frame(s);
    EXPECT_EQ(ds::test::countCalls("Listener3D.commitDeferredSettings"), 0);
    // The node has moved to engine x -5, yet the device still holds the 5 of the last frame drawn
    // with a listener.
    EXPECT_TRUE(Near(Params(Sound(snd)).position, 5, 0, 0));
    ds::test::enableCallLog(false);
}

TEST_P(SoundNodes, ASoundNotLoadedOnlyCommits) {
    Scene& s = SceneOf(GetParam());
    ActiveListener(s);
    // Passing false skips the loading, so there is no tone or 3D buffer whose place could be set.
    Root snd = NewAsSnd(kCtrl3D, false);
    Place(s, NewSoundNode(s, snd), 500, 0, 0);
    ds::test::enableCallLog(true);
    ds::test::clearCallLog();
    Frame(s);
    ds::test::enableCallLog(false);
    EXPECT_EQ(ds::test::countCalls("Buffer3D.setPosition"), 0);
    EXPECT_EQ(ds::test::countCalls("Buffer3D.setConeOrientation"), 0);
    // One commit by the listener, one by the sound.
    EXPECT_EQ(ds::test::countCalls("Listener3D.commitDeferredSettings"), 2);
}

using SoundNodeLife = Sound3DTest;

TEST_F(SoundNodeLife, ALinkedNodeTakesItsSoundWithIt) {
    Scene& s = Soft();
    for (const std::string how : {"M3delObj", "its father deleted", "M3reset"}) {
        SCOPED_TRACE(how);
        machine().clearLog();
        Root snd = NewAsSnd();
        // Read before the deletion, because the handle's field is zeroed with the sound and the
        // address is still needed to ask whether the object exists.
        const tark::Word address = machine().fetch(HandleOf(snd.word()), 0);
        // The flag ties the sound's life to the node's; the next test passes 0 and the sound
        // survives.
        Root node = NewSoundNode(s, snd, kAsSndLinkedToH3D);
        if (how == "M3delObj") {
            EXPECT_EQ(answer("M3delObj", {V(s.s3d), V(node)}), Val(0));
        } else if (how == "M3reset") {
            call("M3reset", {V(s.s3d)});
        } else {
            // Here the node is not named in the deletion: it goes as a child of the shell, and its
            // sound has to go too.
            Root father = call("M3createShell", {V(s.s3d)}).value;
            call("M3link", {V(s.s3d), V(node), V(father)});
            EXPECT_EQ(answer("M3delObj", {V(s.s3d), V(father)}), Val(0));
        }
        EXPECT_TRUE(logged("AsSnd destroyed\n", kLogError));
        EXPECT_FALSE(machine().objectExists(gAsSndType, address));
        EXPECT_EQ(machine().fetch(HandleOf(snd.word()), 0), 0u);
    }
}

TEST_F(SoundNodeLife, AnUnlinkedNodeLeavesItsSoundUsable) {
    Scene& s = Soft();
    Root snd = NewAsSnd();
    Root node = NewSoundNode(s, snd, 0);
    // Sound and node point at each other. Deleting the node has to clear the sound's node and
    // session, or the sound would keep pointers to freed objects.
    EXPECT_EQ(Sound(snd)->node, Object<SoundNode>(node));
    EXPECT_EQ(answer("M3delObj", {V(s.s3d), V(node)}), Val(0));
    EXPECT_FALSE(logged("AsSnd destroyed\n", kLogError));
    ASSERT_NE(Sound(snd), nullptr);
    EXPECT_EQ(Sound(snd)->node, nullptr);
    EXPECT_EQ(Sound(snd)->session, nullptr);
    // It can be attached again, and gets a new node.
    Root again = NewSoundNode(s, snd, 0);
    EXPECT_NE(again.word(), node.word());
    EXPECT_EQ(Sound(snd)->node, Object<SoundNode>(again));
}

TEST_F(SoundNodeLife, ANodeWhoseSoundIsDestroyedStopsUsingIt) {
    Scene& s = Soft();
    Root listener = ActiveListener(s);
    Root snd = NewAsSnd();
    Root node = Place(s, NewSoundNode(s, snd, 0), 500, 0, 0);
    Frame(s);
    // The script destroys its sound while the node is in the tree.
    EXPECT_EQ(Host().HostDeleteObject(&machine(), gAsSndType, snd.word()), 0);
    EXPECT_TRUE(logged("AsSnd destroyed\n", kLogError));
    // The reverse direction: destroying the sound clears the node's pointer, so the next frame
    // passes over the node without touching a buffer.
    EXPECT_EQ(Object<SoundNode>(node)->soundObject, nullptr);
    ds::test::enableCallLog(true);
    ds::test::clearCallLog();
    Frame(s);
    ds::test::enableCallLog(false);
    EXPECT_EQ(ds::test::countCalls("Buffer3D.setPosition"), 0);
    // The node itself is still a valid object of its type (60, where a listener gives 55). Only
    // what needs the sound changes: the distance becomes nil.
    EXPECT_EQ(answer("M3getObjType", {V(s.s3d), V(node)}), Val(60));
    EXPECT_TRUE(answer("as3dSndGetDistance", {V(s.s3d), V(node)}).isNil());
    EXPECT_EQ(answer("M3delObj", {V(s.s3d), V(node)}), Val(0));
    EXPECT_EQ(answer("M3getObjType", {V(s.s3d), V(listener)}), Val(55));
}

TEST_F(SoundNodeLife, ADeletedListenerIsForgotten) {
    for (const char* how : {"M3delObj", "M3reset", "M3destroy"}) {
        SCOPED_TRACE(how);
        // Each round gets a session of its own, since M3reset and M3destroy would spoil a shared
        // one for the rounds and lines that follow.
        Scene s = NewScene(false);
        Root listener = ActiveListener(s);
        Session* session = SessionOf(s);
        EXPECT_EQ(session->listener, Object<SoundNode>(listener));
        EXPECT_EQ(gActiveListenerSession, session);
        // Only this way removes the listener alone, so only here is the session read again and
        // another frame drawn from its camera.
        if (std::string(how) == "M3delObj") {
            EXPECT_EQ(answer("M3delObj", {V(s.s3d), V(listener)}), Val(0));
            EXPECT_EQ(session->listener, nullptr);
            ds::test::enableCallLog(true);
            ds::test::clearCallLog();
            Frame(s);
            ds::test::enableCallLog(false);
            EXPECT_EQ(ds::test::countCalls("Listener3D.setPosition"), 0);
        } else {
            call(how, {V(s.s3d)});
        }
        EXPECT_EQ(gActiveListenerSession, nullptr);
    }
}

TEST_F(SoundNodeLife, AListenerOfAnotherSessionStaysActive) {
    Scene& a = Soft();
    Scene& b = GL();
    Root listenerA = ActiveListener(a);
    Root listenerB = NewListener(b);
    // This listener was never made active, and its session is not the active one, so deleting it
    // must leave the global pointer on the first session.
    EXPECT_EQ(answer("M3delObj", {V(b.s3d), V(listenerB)}), Val(0));
    EXPECT_EQ(gActiveListenerSession, SessionOf(a));
    // A listener of the active session that is not its listener.
    Root spare = NewListener(a);
    // Matching the session is not enough to clear the active listener: the node deleted must be
    // the one the session holds.
    EXPECT_EQ(answer("M3delObj", {V(a.s3d), V(spare)}), Val(0));
    EXPECT_EQ(gActiveListenerSession, SessionOf(a));
    EXPECT_EQ(SessionOf(a)->listener, Object<SoundNode>(listenerA));
}

// Sum of squares of each channel of 16-bit stereo samples.
void energies(const ds::test::Output& out, double* left, double* right) {
    // A failed assertion returns from this function only. The caller's sums then stay at the 0
    // they started with, and its own check on their total ends the test.
    ASSERT_EQ(out.format.channels, 2);
    ASSERT_EQ(out.format.bitsPerSample, 16);
    *left = *right = 0;
    const auto* samples = reinterpret_cast<const std::int16_t*>(out.bytes.data());
    // A frame is 4 bytes, two channels of 2 bytes each, with the left sample first.
    const std::size_t frames = out.bytes.size() / 4;
    for (std::size_t i = 0; i < frames; i++) {
        *left += static_cast<double>(samples[2 * i]) * samples[2 * i];
        *right += static_cast<double>(samples[2 * i + 1]) * samples[2 * i + 1];
    }
}

TEST_F(SoundNodeLife, TheMixIsLouderOnTheSideOfTheSound) {
    Scene& s = GL();
    ActiveListener(s);
    Root snd = NewAsSnd();
    Root node = Place(s, NewSoundNode(s, snd), 500, 0, 0);
    Frame(s);
    // Looped, so the one-second tone cannot run out while the two sides are measured.
    ASSERT_TRUE(Sound(snd)->soundBuffer->Play(true));
    ds::test::recordOutput(true);
    struct Side {
        int x;
        bool rightLouder;
    };
    for (const Side& side : {Side{500, true}, Side{-500, false}}) {
        SCOPED_TRACE(side.x);
        call("M3setObjVec", {V(s.s3d), V(node), Val::tuple({side.x, 0, 0})});
        Frame(s);
        // Throws away what was mixed while the sound was still at its former place, which would
        // blur the comparison.
        ds::test::takeOutput();
        Play(200);
        double left = 0, right = 0;
        energies(ds::test::takeOutput(), &left, &right);
        ASSERT_GT(left + right, 0.0);
        // The sums are energies, so a factor of 2 asks for about 1.4 times the amplitude, or 3 dB,
        // on the nearer side.
        if (side.rightLouder)
            EXPECT_GT(right, 2 * left);
        else
            EXPECT_GT(left, 2 * right);
    }
    ds::test::recordOutput(false);
    Sound(snd)->soundBuffer->Stop();
}

}  // namespace
}  // namespace sound_test
