// The device's numbers for volume, pan and the cone outside volume, and the
// sound object's clamping and use of the master volume.
#include "scene/session.h"
#include "sound/all_sounds.h"
#include "sound/sound_levels.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "sound_support.h"

namespace sound_test {
namespace {

// Checks how levels from 0 to 100 become DirectSound attenuations in hundredths of a decibel, and
// how those numbers reach a buffer. The first three tests call the conversions directly; the
// others go through a SoundObject and read the result back from the test device. The master
// volume, the active listener session and the listener interface are globals, so a call on one of
// them can affect sounds the test does not name.
TEST(SoundLevels, VolumeTable) {
    struct Case {
        int master, volume, value;
    };
    // The values fit 5000 x log10(master x volume / 10000), truncated toward zero: 75 gives
    // -624.7, so -624, and 50 gives -1505. The product is symmetric, so master 50 with volume 100
    // is the same. A zero has no logarithm and takes the floor of -10000.
    for (const Case& c :
         {Case{100, 100, 0}, Case{100, 75, -624}, Case{100, 50, -1505}, Case{50, 100, -1505},
          Case{100, 10, -5000}, Case{100, 1, -10000}, Case{100, 0, -10000}, Case{0, 100, -10000}}) {
        EXPECT_EQ(VolumeAttenuation(c.master, c.volume), c.value) << c.master << " " << c.volume;
    }
}

TEST(SoundLevels, PanTable) {
    // Full right 5828 and half right 3215, as given; tanh(2/3) x 10000 is
    // 5827.8, so the values are the nearest integers.
    struct Case {
        int pan, value;
    };
    // The curve is 10000 x tanh(pan / 150), so 25 gives tanh(1/6), or 1651, and the sign follows
    // the side.
    for (const Case& c : {Case{100, 5828}, Case{-100, -5828}, Case{50, 3215}, Case{-50, -3215},
                          Case{0, 0}, Case{25, 1651}}) {
        EXPECT_EQ(PanValue(c.pan), c.value) << c.pan;
    }
}

TEST(SoundLevels, ConeOutsideVolumeTableIsClampedAtTheDeviceFloor) {
    struct Case {
        int master, volume, value;
    };
    // Master 10 with volume 1 would come to 5000 x log10(0.001) = -15000, which is held at -10000.
    for (const Case& c :
         {Case{100, 100, 0}, Case{50, 100, -1505}, Case{100, 5, -6505}, Case{100, 1, -10000},
          Case{10, 1, -10000}, Case{1, 1, -10000}, Case{100, 0, -10000}}) {
        EXPECT_EQ(ConeOutsideAttenuation(c.master, c.volume), c.value)
            << c.master << " " << c.volume;
    }
}

using SoundObjects = SoundTest;

// Gives o a static buffer made with its own creation flags, so a control such as pan must be asked
// for in o's constructor. The raw pointer is handed to SetBuffer and the tests do not delete it.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
SoundBuffer* loaded(SoundObject& o, std::uint32_t extraFlags) {
    files()["a"] = ramp(800);
    auto* b = new ToneBuffer();
    EXPECT_TRUE(b->Open(SoundName("a")));
    EXPECT_TRUE(b->CreateStatic(o.creationFlags | extraFlags));
    return o.SetBuffer(b);
}

TEST_F(SoundObjects, VolumeAndPanAreClampedAndSentToTheDevice) {
    SoundObject o(ds::BUF_CTRL_PAN);
    EXPECT_EQ(o.creationFlags, kSoundBaseFlags | ds::BUF_CTRL_PAN);
    EXPECT_EQ(o.volume, 75);
    // Stored before there is a device buffer.
    EXPECT_TRUE(o.SetVolume(150));
    EXPECT_EQ(o.volume, 100);
    SoundBuffer* b = loaded(o, 0);
    EXPECT_EQ(b->owner, &o);
    EXPECT_TRUE(o.SetVolume(-3));
    EXPECT_EQ(o.volume, 0);
    EXPECT_EQ(State(b->dsBuffer).volume, -10000);
    EXPECT_TRUE(o.SetPan(-250));
    EXPECT_EQ(o.pan, -100);
    EXPECT_EQ(State(b->dsBuffer).pan, -5828);
    o.SetVolume(100);
    ApplyMasterVolume(50);
    // The object's own volume is 100 here, so the device value comes from the master alone; no
    // further SetVolume is needed for it to reach the buffer.
    EXPECT_EQ(State(b->dsBuffer).volume, -1505);
    ApplyMasterVolume(150);
    EXPECT_EQ(gSoundDevice->masterVolume, 100);
    EXPECT_EQ(State(b->dsBuffer).volume, 0);
    ApplyMasterVolume(-5);
    EXPECT_EQ(gSoundDevice->masterVolume, 0);
    EXPECT_EQ(State(b->dsBuffer).volume, -10000);
}

TEST_F(SoundObjects, ConeOutsideVolumeNeedsTheThreeDInterface) {
    SoundObject flat(0);
    // Without BUF_CTRL_3D the call has to report failure.
    EXPECT_FALSE(loaded(flat, 0)->SetConeOutsideVolume(50));
    SoundObject spatial(ds::BUF_CTRL_3D);
    SoundBuffer* b = loaded(spatial, 0);
    ASSERT_NE(b->ds3dBuffer, nullptr);
    ApplyMasterVolume(50);
    EXPECT_TRUE(b->SetConeOutsideVolume(150));
    EXPECT_EQ(b->coneOutsideVolume, 100);
    ds::test::Params3D p;
    ASSERT_TRUE(ds::test::buffer3D(b->dsBuffer, true, &p));
    // 150 was clamped to 100, and under master 50 that gives -1505.
    EXPECT_EQ(p.coneOutsideVolume, -1505);
    ApplyMasterVolume(1);
    EXPECT_TRUE(b->SetConeOutsideVolume(1));  // below the device's floor before the clamp
    ASSERT_TRUE(ds::test::buffer3D(b->dsBuffer, true, &p));
    EXPECT_EQ(p.coneOutsideVolume, -10000);
}

TEST_F(SoundObjects, TheActiveListenerSwitchesThreeDProcessing) {
    // Declared before the sound objects that point to them, so the sessions are destroyed after
    // them.
    Session a(false), other(false);
    SoundObject inA(ds::BUF_CTRL_3D), inOther(ds::BUF_CTRL_3D);
    SoundBuffer* ba = loaded(inA, 0);
    SoundBuffer* bo = loaded(inOther, 0);
    inA.session = &a;
    inOther.session = &other;
    inA.enable3D = inOther.enable3D = 1;
    auto mode = [](SoundBuffer* b) {
        ds::test::Params3D p;
        EXPECT_TRUE(ds::test::buffer3D(b->dsBuffer, false, &p));
        return p.mode;
    };
    // The two buffers start in opposite modes, so a first activation that touched either one would
    // show.
    bo->Set3DMode(false);
    // From no active session, nothing changes.
    SetActiveListener(&a, nullptr);
    EXPECT_EQ(gActiveListenerSession, &a);
    EXPECT_EQ(mode(ba), ds::MODE_3D_NORMAL);
    EXPECT_EQ(mode(bo), ds::MODE_3D_DISABLE);
    SetActiveListener(&other, nullptr);
    EXPECT_EQ(mode(ba), ds::MODE_3D_DISABLE);
    EXPECT_EQ(mode(bo), ds::MODE_3D_NORMAL);
    // The session is a local, so the global must not keep its address past this test.
    gActiveListenerSession = nullptr;
}

TEST_F(SoundObjects, OneListenerInterfaceForEveryListener) {
    ds::test::enableCallLog(true);
    ds::test::clearCallLog();
    SoundObject first(0), second(0);
    first.SetData(new ListenerMarker());
    ASSERT_NE(gListener3D, nullptr);
    second.SetData(new ListenerMarker());
    // Neither object was given a sound buffer, so the one creation counted served both listeners.
    EXPECT_EQ(ds::test::countCalls("Device.createSoundBuffer"), 1);
    ds::test::enableCallLog(false);
    EXPECT_NE(first.listenerMarker, nullptr);
}

TEST_F(SoundObjects, ACopyTakesTheLevelsAndACopyOfTheBuffer) {
    SoundObject o(ds::BUF_CTRL_PAN);
    loaded(o, 0);
    o.SetVolume(40);
    o.SetPan(20);
    SoundObject copy(o);
    EXPECT_EQ(copy.volume, 40);
    EXPECT_EQ(copy.pan, 20);
    EXPECT_EQ(copy.creationFlags, o.creationFlags);
    ASSERT_NE(copy.soundBuffer, nullptr);
    EXPECT_NE(copy.soundBuffer, o.soundBuffer);
    // The copied buffer must name the copy as its owner, not the object it was copied from.
    EXPECT_EQ(copy.soundBuffer->owner, &copy);
    EXPECT_EQ(copy.node, nullptr);
    EXPECT_EQ(copy.enable3D, 0);
}

}  // namespace
}  // namespace sound_test
