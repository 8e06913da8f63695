// The group "TDSound deprecated" through the machine: DS objects, DSBuffers
// over static device buffers that scripts fill from strings and wave
// readers, their 3D parameters and the listener's, deferred until the
// commit, read back from the simulated device's state and call log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "kernel/faults.h"
#include "kestgl/sound/media_support.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"
#include "support/module_support.h"
#include "support/refusal_support.h"

using namespace media_support;
using tark::Val;

namespace {

// Fills the bytes with a pattern, so a slice taken from the wrong place shows up. With the default
// step the values run 1, 8, 15 and so on, and the cast wraps them: index 36 gives 253, index 37
// gives 260, stored as 4. An odd step goes through 256 different values before it repeats, so in a
// 300-byte pattern the last 44 bytes equal the first 44.
Bytes counting(std::size_t n, int step = 7) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * step + 1);
    return b;
}

// Fixture with one live DS object per test. The helpers go from a script handle to the sound
// object and on to the simulated device buffer, so a test can compare what a native answers with
// what the device really holds.
class TDSoundTest : public testing_support::ModuleTest {
protected:
    TDSoundTest() : ModuleTest(testing_support::ModuleOptions{true, false, true}) {}
    void SetUp() override {
        // The clock is switched before the base set-up runs, so the machine comes up with the
        // manual clock already in place.
        ds::useManualClock();
        ModuleTest::SetUp();
        // Sound names resolve in the package: the scratch folder.
        machine().setEnvText("FirstPack", media_support::ScratchDir());
        // Made through the native itself, after the package folder is set. The fatal check below
        // keeps the test body from running without a device object, since almost every test passes
        // it on.
        ds_ = call("_CreateDirectSound", {chn(), 0, 0, 0, 0, Val()}).value;
        ASSERT_NE(ds_.word(), tark::NIL_VALUE);
    }
    // The call log and the injected faults belong to free functions, not to the fixture, so they
    // would outlive this test. Both are cleared before the base tears down, so that a fault still
    // armed cannot hit the clean-up or the next test.
    void TearDown() override {
        ds::test::enableCallLog(false);
        ds::test::clearCallLog();
        kern::test::clearFaults();
        ModuleTest::TearDown();
    }

    // The default channel, for the natives that take their channel as the first argument; the _CR
    // and _DUP forms use the current channel instead.
    Val chn() { return Val::word(machine().defaultChannel()); }
    Val dsv() { return Val::word(ds_.word()); }

    // A DSBuffer (kept alive by the root): channels, rate, bits, frames.
    tark::Root buffer(int channels, int rate, int bits, int frames, int flags = 1,
                      bool threeD = false) {
        // Both natives take the same argument list, so only the name changes. A failed creation is
        // reported but not fatal, because this function returns a value; the caller then goes on
        // with a nil root.
        tark::CallResult r = call(threeD ? "_CreateSoundBuffer3D" : "_CreateSoundBuffer",
                                  {chn(), dsv(), channels, rate, bits, frames, flags});
        EXPECT_NE(r.word(), tark::NIL_VALUE);
        return r.value;
    }
    // Looks the handle up anew at each call. It gives null once the object is gone, even while the
    // root still holds the old word.
    SoundObject* soundOf(const tark::Root& b) { return kSoundObjects.Of(&machine(), b.word()); }
    // Gives null both for a handle that no longer resolves and for a sound object without a
    // buffer; the callers below then fail on the device's answer.
    ds::Buffer* deviceOf(const tark::Root& b) {
        SoundObject* o = soundOf(b);
        return o && o->soundBuffer ? o->soundBuffer->dsBuffer : nullptr;
    }
    // Takes a snapshot: volume, flags and cursors are as they were at this call, so a test must
    // call it again after changing the buffer.
    ds::test::BufferState state(const tark::Root& b) {
        ds::test::BufferState s;
        EXPECT_TRUE(ds::test::bufferState(deviceOf(b), &s));
        return s;
    }
    // Copies the whole device memory into a string. The length is passed explicitly because sample
    // data holds zero bytes, which would otherwise end the string early.
    std::string memory(const tark::Root& b) {
        const ds::test::BufferState s = state(b);
        return std::string(reinterpret_cast<const char*>(s.memory), s.bytes);
    }
    // With pending true it reads the values waiting for a commit, with false the ones in force.
    // Comparing the two shows whether a setter was deferred.
    ds::test::Params3D params(const tark::Root& b, bool pending) {
        ds::test::Params3D p;
        EXPECT_TRUE(ds::test::buffer3D(deviceOf(b), pending, &p));
        return p;
    }
    // The listener is looked up through the device, not through a script handle, so the test must
    // have exactly one device; the first check reports any other number.
    ds::test::ListenerParams listenerParams(bool pending) {
        ds::test::ListenerParams p;
        EXPECT_EQ(ds::test::devices().size(), 1u);
        EXPECT_TRUE(ds::test::listener(ds::test::devices().at(0), pending, &p));
        return p;
    }
    // Writes each wave under the same name, so a later call in the same test replaces the file of
    // the earlier one.
    tark::Root openWave(const Bytes& file) {
        tark::CallResult r = call("_OPENwave", {WritePackageFile("td.wav", file)});
        EXPECT_NE(r.word(), tark::NIL_VALUE);
        return r.value;
    }

    // Root of the DS object, held for the whole test. After _ReleaseDirectSound the word stays
    // here but the natives refuse it.
    tark::Root ds_;
};

TEST_F(TDSoundTest, GroupEntriesAndSharedNatives) {
    const auto entries = machine().entries("TDSound deprecated");
    // Fatal, because the loop below indexes the first nine entries directly.
    ASSERT_EQ(entries.size(), 75u);
    const char* first[] = {"DS",
                           "DSBuffer",
                           "DSListener3D",
                           "MP3",
                           "Wave",
                           "DSSCL_NORMAL",
                           "DSSCL_PRIORITY",
                           "DSSCL_EXCLUSIVE",
                           "_CreateDirectSound"};
    // Position matters as well as presence: types come first, then constants, then the natives.
    for (std::size_t i = 0; i < std::size(first); i++) EXPECT_EQ(entries[i]->name, first[i]);
    EXPECT_EQ(entries.back()->name, "_GetMP3FrameInfo");
    EXPECT_EQ(tark::IntOf(machine().constant("DSSCL_EXCLUSIVE")), 3);

    // The entries that are natives of other groups under old names: the
    // same function as the entry of the other group.
    struct Shared {
        const char* name;
        const char* native;
        // The group of the native on the right, not of the old name, which must be in the
        // deprecated group.
        const char* group;
        int argc;
        // The type of the old name. It is written with this group's type names, such as DSBuffer,
        // and is checked on the old entry only.
        const char* type;
    } shared[] = {
        {"_PLAYSoundBuffer", "asSndPlay", "Sound", 2, "fun [DSBuffer I] DSBuffer"},
        {"_STOPSoundBuffer", "asSndStop", "Sound", 1, "fun [DSBuffer] DSBuffer"},
        {"_SETVolume", "asSndSetVolume", "Sound", 2, "fun [DSBuffer I] DSBuffer"},
        {"_SETFrequency", "asSndSetFrequency", "Sound", 2, "fun [DSBuffer I] DSBuffer"},
        {"_SETPan", "asSndSetPan", "Sound", 2, "fun [DSBuffer I] DSBuffer"},
        {"_GETVolume", "asSndGetVolume", "Sound", 1, "fun [DSBuffer] I"},
        {"_GETFrequency", "asSndGetFrequency", "Sound", 1, "fun [DSBuffer] I"},
        {"_GETPan", "asSndGetPan", "Sound", 1, "fun [DSBuffer] I"},
        {"_CLOSEwave", "asWaveDestroy", "Wave", 1, "fun [Wave] I"},
        {"_SEEKwave", "asWaveSeek", "Wave", 3, "fun [Wave I I] I"},
        {"_CRmp3", "asMp3Create", "Mp3", 1, "fun [Chn] MP3"},
        {"_DSmp3", "asMp3Destroy", "Mp3", 1, "fun [MP3] I"},
        {"_DecodeMp3", "asMp3Decode", "Mp3", 2, "fun [MP3 S] S"},
    };
    for (const Shared& s : shared) {
        SCOPED_TRACE(s.name);
        const tark::NativeInfo* n = machine().findNative(s.name);
        const tark::NativeInfo* original = machine().findNative(s.native);
        // These two are fatal because both pointers are followed below; a missing name therefore
        // ends the whole test, and the rows after it are not looked at.
        ASSERT_NE(n, nullptr);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(n->group, "TDSound deprecated");
        EXPECT_EQ(original->group, s.group);
        // Equal words mean that both names lead to one function, so a change to the native changes
        // the old name too.
        EXPECT_EQ(n->word, original->word);
        EXPECT_EQ(n->argc, s.argc);
        EXPECT_EQ(n->type, s.type);
    }
}

TEST_F(TDSoundTest, CreatesStaticBuffersOfTheGivenSize) {
    // A frame takes 2 channels times 2 bytes, so 22050 frames need 88200 bytes. The size argument
    // counts frames, the device counts bytes.
    tark::Root b = buffer(2, 22050, 16, 22050, 1);
    const ds::test::BufferState s = state(b);
    EXPECT_EQ(s.bytes, 88200u);  // one second
    EXPECT_EQ(s.format.channels, 2);
    EXPECT_EQ(s.format.samplesPerSec, 22050u);
    EXPECT_EQ(s.format.bitsPerSample, 16);
    // Masking first and comparing with the whole mask requires each of these bits, while other
    // flags may be set freely.
    const std::uint32_t controls = ds::BUF_STATIC | ds::BUF_CTRL_PAN | ds::BUF_CTRL_FREQUENCY |
                                   ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_POSITION_NOTIFY;
    EXPECT_EQ(s.flags & controls, controls);
    EXPECT_EQ(s.flags & ds::BUF_CTRL_3D, 0u);
    EXPECT_EQ(soundOf(b)->soundBuffer->Kind(), SourceKind::MemoryLinear);
    // It plays at the volume it answers: the same device level as a buffer
    // set to that volume.
    tark::Root set = buffer(2, 22050, 16, 100, 1);
    ASSERT_EQ(call("_SETVolume", {Val::word(set.word()), 75}).value.word(), set.word());
    EXPECT_EQ(call("_GETVolume", {Val::word(b.word())}).value.word(), tark::IntValue(75));
    EXPECT_EQ(s.volume, state(set).volume);
    // A buffer left at device level 0 would fail here, so the equality above cannot hold just
    // because neither volume reached the device.
    EXPECT_LT(s.volume, 0);

    tark::Root b3 = buffer(1, 44100, 8, 100, 4, true);
    // The 3D form must set both bits; the comparison with the whole mask fails if either is
    // missing.
    EXPECT_EQ(state(b3).flags & (ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE),
              ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE);
    EXPECT_NE(soundOf(b3)->soundBuffer->ds3dBuffer, nullptr);
}

TEST_F(TDSoundTest, RefusedBuffersAnswerNil) {
    using namespace refusal_rows;
    // Each Refused entry pairs a good value with labelled bad ones. With 2 channels of 16 bits a
    // frame takes 4 bytes, so 0x3fffffff frames ask for 4294967292 bytes, which is -4 if read as a
    // signed 32-bit number, and 0x4000000 frames ask for 268435456 bytes.
    const Args<NoPlace> args = {
        chn(),
        dsv(),
        Refused{2, {{"3 channels", 3}, {"no channels", 0}, {"nil channels", Val()}}},
        Refused{22050,
                {{"a rate of -1", -1}, {"a rate no sound may have", 200000}, {"nil rate", Val()}}},
        Refused{16, {{"12 bits", 12}}},
        Refused{100,
                {{"-1 frames", -1},
                 {"no frames: a buffer the device refuses", 0},
                 {"4 GiB: the size is not wrapped to 32 bits", 0x3fffffff},
                 {"256 MiB: beyond the device", 0x4000000}}},
        0};
    // Counted before the refusals so that the check after them shows that no refused call left a
    // device buffer behind.
    const std::size_t before = ds::test::buffers().size();
    eachRefusal("_CreateSoundBuffer", args,
                [&](const std::vector<Val>& refused, const std::string& what) {
                    EXPECT_TRUE(answer("_CreateSoundBuffer", refused).isNil()) << what;
                });
    EXPECT_EQ(ds::test::buffers().size(), before);
    EXPECT_TRUE(answer("_CreateSoundBuffer", {chn(), Val(), 1, 22050, 8, 100, 0}).isNil());
    EXPECT_TRUE(answer("_CreateSoundBuffer", {Val(), dsv(), 1, 22050, 8, 100, 0}).isNil());
    EXPECT_TRUE(answer("_CreateSoundStream", {chn(), dsv(), "x.wav", 0}).isNil());
    EXPECT_TRUE(answer("_CRSoundStream", {dsv(), "x.wav", 0}).isNil());

    // A released device object makes nothing any more.
    EXPECT_EQ(answer("_ReleaseDirectSound", {dsv()}), Val(0));
    EXPECT_TRUE(answer("_CreateSoundBuffer", {chn(), dsv(), 1, 22050, 8, 100, 0}).isNil());
    EXPECT_TRUE(answer("_CreateListener3D", {chn(), dsv()}).isNil());
    EXPECT_TRUE(answer("_ReleaseDirectSound", {dsv()}).isNil());
}

// These natives take no channel, so the owner is whichever channel is current. Closing that
// channel must destroy what was made on it; objects put on the default channel would survive and
// leave the counts below unchanged.
TEST_F(TDSoundTest, TwinsMakeTheirObjectsOnTheCurrentChannel) {
    const tark::Word channel = machine().newChannel();
    machine().setCurrentChannel(channel);
    tark::Root b = call("_CRSoundBuffer", {dsv(), 1, 22050, 8, 1000, 1}).value;
    tark::Root b3 = call("_CRSoundBuffer3D", {dsv(), 1, 22050, 8, 1000, 1}).value;
    tark::Root copy = call("_DUPSoundBuffer", {dsv(), Val::word(b.word())}).value;
    tark::Root l = call("_CRListener3D", {dsv()}).value;
    tark::Root w = call("_OPENwave", {WritePackageFile("c.wav", Wave(1, 8000, 8, counting(10)))}).value;
    // Checked before the channel closes, since a failed creation would also make the count of
    // destroyed objects wrong.
    for (const tark::Root* r : {&b, &b3, &copy, &l, &w}) ASSERT_NE(r->word(), tark::NIL_VALUE);
    const std::size_t live = ds::test::buffers().size();
    // The default channel is made current again first, so the channel being closed is not the
    // current one.
    machine().setCurrentChannel(machine().defaultChannel());
    machine().closeChannel(channel);
    // Three of the five objects are device buffers: the flat one, the 3D one and the copy. The
    // listener and the wave show up only in the log lines below.
    EXPECT_EQ(ds::test::buffers().size(), live - 3);
    EXPECT_EQ(countLines("DSBuffer destroyed\n"), 3);
    EXPECT_EQ(countLines("DSListener destroyed\n"), 1);
    EXPECT_EQ(countLines("AsWave destroyed.\n"), 1);
    // The root still holds the word, but holding it does not keep the object alive once its
    // channel is closed.
    EXPECT_EQ(soundOf(b), nullptr);
}

TEST_F(TDSoundTest, DestroyingObjects) {
    tark::Root b = buffer(1, 22050, 8, 1000);
    tark::Root l = call("_CreateListener3D", {chn(), dsv()}).value;
    // Counted after the listener is made, so the drop by one below comes from the buffer alone.
    const std::size_t live = ds::test::buffers().size();
    EXPECT_EQ(answer("_DSSoundBuffer", {Val::word(b.word())}), Val(0));
    EXPECT_TRUE(logged("DSBuffer destroyed\n"));
    EXPECT_EQ(ds::test::buffers().size(), live - 1);
    // A destroyed handle is refused with nil, by the destructor as by the other natives, and not
    // answered with a second 0.
    EXPECT_TRUE(answer("_DSSoundBuffer", {Val::word(b.word())}).isNil());
    EXPECT_TRUE(answer("_SETSoundBuffer", {Val::word(b.word()), "abc", 0}).isNil());
    EXPECT_EQ(answer("_DSListener3D", {Val::word(l.word())}), Val(0));
    EXPECT_TRUE(logged("DSListener destroyed\n"));
    EXPECT_TRUE(answer("_COMMITSoundSettings", {Val::word(l.word())}).isNil());
    EXPECT_TRUE(answer("_DSListener3D", {Val::word(l.word())}).isNil());
}

TEST_F(TDSoundTest, WritesBytesAcrossTheEnd) {
    tark::Root b = buffer(1, 22050, 8, 1000);
    const Val bv = Val::word(b.word());
    const Bytes bytes = counting(100);
    ds::test::enableCallLog(true);
    // 100 bytes at offset 950 of a 1000-byte buffer: 50 fill the end and the other 50 go on at
    // offset 0. One lock has to cover both parts, which the call counts confirm.
    EXPECT_EQ(answer("_SETSoundBuffer", {bv, text(bytes), 950}), bv);
    EXPECT_EQ(ds::test::countCalls("Buffer.lock"), 1);
    EXPECT_EQ(ds::test::countCalls("Buffer.unlock"), 1);
    const std::string m = memory(b);
    EXPECT_EQ(m.substr(950), text(bytes, 0, 50));
    EXPECT_EQ(m.substr(0, 50), text(bytes, 50));
    EXPECT_EQ(m.substr(50, 900), std::string(900, '\x80'));  // the device's silence
    // Every lock must be given back, also when the write was split in two.
    EXPECT_EQ(state(b).locks, 0);

    EXPECT_EQ(answer("_SETSoundBuffer", {bv, "xyz", Val()}), bv);  // nil offset: 0
    EXPECT_EQ(memory(b).substr(0, 3), "xyz");
    // Valid offsets run from 0 to 999; 1000 is the first one past the end and is refused, not
    // wrapped to 0.
    for (const Val& offset : {Val(-1), Val(1000), Val("x")}) {
        EXPECT_TRUE(answer("_SETSoundBuffer", {bv, "xyz", offset}).isNil()) << offset.str();
    }
    EXPECT_TRUE(answer("_SETSoundBuffer", {bv, "", 0}).isNil());
    // One byte more than the buffer holds: accepting it would make the write run over its own
    // start.
    EXPECT_TRUE(answer("_SETSoundBuffer", {bv, text(counting(1001)), 0}).isNil());
    kern::test::injectFault("Buffer.lock");
    EXPECT_TRUE(answer("_SETSoundBuffer", {bv, "abc", 0}).isNil());
    // A failed unlock is reported just like a failed lock; the buffer is answered only when both
    // succeed.
    kern::test::injectFault("Buffer.unlock");
    EXPECT_TRUE(answer("_SETSoundBuffer", {bv, "abc", 0}).isNil());
}

TEST_F(TDSoundTest, Cursors) {
    tark::Root b = buffer(1, 22050, 8, 1000);
    const Val bv = Val::word(b.word());
    EXPECT_EQ(answer("_SETPlayPosition", {bv, 400}), bv);
    EXPECT_EQ(answer("_GETPlayPosition", {bv}), Val(400));
    EXPECT_EQ(answer("_GETWritePosition", {bv}), Val(400));  // stopped: the same
    EXPECT_EQ(state(b).play, 400u);
    // A position must lie inside the 1000 bytes. Nil is refused here, although _SETSoundBuffer
    // takes a nil offset as 0.
    for (const Val& bad : {Val(-1), Val(1000), Val()}) {
        EXPECT_TRUE(answer("_SETPlayPosition", {bv, bad}).isNil()) << bad.str();
    }
    EXPECT_TRUE(answer("_GETPlayPosition", {Val()}).isNil());
}

TEST_F(TDSoundTest, CopiesShareTheSoundData) {
    tark::Root b = buffer(1, 22050, 8, 1000, 1, true);
    tark::Root copy = call("_CopySoundBuffer", {chn(), dsv(), Val::word(b.word())}).value;
    ASSERT_NE(copy.word(), tark::NIL_VALUE);
    EXPECT_TRUE(state(copy).duplicate);
    // The addresses are compared, not the contents: the copy has to use the very same memory,
    // which is why the write through the original below appears in it.
    EXPECT_EQ(state(copy).memory, state(b).memory);
    // The sound data is shared, but the copy needs a 3D interface of its own to answer the 3D
    // natives.
    EXPECT_NE(soundOf(copy)->soundBuffer->ds3dBuffer, nullptr);
    EXPECT_EQ(answer("_SETSoundBuffer", {Val::word(b.word()), "shared", 10}), Val::word(b.word()));
    EXPECT_EQ(memory(copy).substr(10, 6), "shared");
    EXPECT_TRUE(answer("_CopySoundBuffer", {chn(), dsv(), Val()}).isNil());
    EXPECT_TRUE(answer("_DUPSoundBuffer", {Val(), Val::word(b.word())}).isNil());
}

TEST_F(TDSoundTest, BufferSettingsWaitForTheCommit) {
    tark::Root b = buffer(1, 22050, 16, 1000, 1, true);
    tark::Root l = call("_CreateListener3D", {chn(), dsv()}).value;
    const Val bv = Val::word(b.word()), lv = Val::word(l.word());
    ds::test::enableCallLog(true);
    struct Case {
        // One setter with its arguments after the buffer, the matching getter, and what that
        // getter must answer once the commit is done. The cone angles differ in order: they are
        // set as inside 90, outside 180 and answered as 180, 90.
        const char* set;
        std::vector<Val> args;
        const char* get;
        Val answer;
    } cases[] = {
        {"_SETPosition3D", {1.5f, -2.0f, 3.0f}, "_GETPosition3D", Val::tuple({1.5f, -2.0f, 3.0f})},
        {"_SETVelocity3D", {4.0f, 5.0f, 6.0f}, "_GETVelocity3D", Val::tuple({4.0f, 5.0f, 6.0f})},
        {"_SETConeOrientation",
         {0.0f, 1.0f, 0.0f},
         "_GETConeOrientation",
         Val::tuple({0.0f, 1.0f, 0.0f})},
        {"_SETConeAngles", {90, 180}, "_GETConeAngles", Val::tuple({180, 90})},
        {"_SETConeOutsideVolume", {-1500}, "_GETConeOutsideVolume", Val(-1500)},
        {"_SETMinDistance", {2.5f}, "_GETMinDistance", Val(2.5f)},
        {"_SETMaxDistance", {50.0f}, "_GETMaxDistance", Val(50.0f)},
        {"_SETOperationMode", {1}, "_GETOperationMode", Val(1)},
    };
    const ds::test::Params3D defaults = params(b, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Read before the setter runs, because a deferred change must leave this answer as it is
        // until the commit.
        const Val before = answer(c.get, {bv});
        std::vector<Val> args = {bv};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Cleared after the getter, so that the log holds the setter's device calls alone; exactly
        // one is expected.
        ds::test::clearCallLog();
        EXPECT_EQ(answer(c.set, args), bv);
        // Deferred: the getter still answers the committed value.
        const std::vector<ds::test::Call> log = ds::test::callLog();
        ASSERT_EQ(log.size(), 1u);
        // The text after the last space is the last argument of the device call. Its value 1 is
        // DirectSound's deferred flag; with 0 the change would take effect at once.
        EXPECT_EQ(log[0].args.substr(log[0].args.rfind(' ') + 1), "1");
        EXPECT_EQ(answer(c.get, {bv}), before);
        // The commit goes through the listener, yet it brings the buffer's pending settings into
        // force, so a script needs a listener even if it only moves buffers.
        EXPECT_EQ(answer("_COMMITSoundSettings", {lv}), Val(1));
        EXPECT_EQ(answer(c.get, {bv}), c.answer);
    }
    const ds::test::Params3D p = params(b, false);
    EXPECT_EQ(p.position.x, 1.5f);
    // Read straight from the device, which settles which angle is which, independent of the order
    // the getter uses.
    EXPECT_EQ(p.insideAngle, 90u);
    EXPECT_EQ(p.outsideAngle, 180u);
    EXPECT_EQ(p.coneOutsideVolume, -1500);
    EXPECT_EQ(p.mode, ds::MODE_3D_HEAD_RELATIVE);
    // Shows that the value set differs from the device's default; otherwise the getter check could
    // pass without any change.
    EXPECT_NE(defaults.minDistance, p.minDistance);
}

TEST_F(TDSoundTest, PositionStaysPendingWithoutTheCommit) {
    tark::Root b = buffer(1, 22050, 16, 1000, 1, true);
    // Made before the position is set, because only a listener can commit it later.
    tark::Root l = call("_CreateListener3D", {chn(), dsv()}).value;
    EXPECT_EQ(answer("_SETPosition3D", {Val::word(b.word()), 1.0f, 2.0f, 3.0f}),
              Val::word(b.word()));
    EXPECT_EQ(params(b, true).position.z, 3.0f);
    // Still the default 0 while 3 is pending: the setter alone changes nothing that is in force.
    EXPECT_EQ(params(b, false).position.z, 0.0f);
    EXPECT_EQ(answer("_COMMITSoundSettings", {Val::word(l.word())}), Val(1));
    EXPECT_EQ(params(b, false).position.y, 2.0f);
}

TEST_F(TDSoundTest, RefusedBufferSettingsAnswerNil) {
    tark::Root flat = buffer(1, 22050, 16, 1000, 1, false);
    tark::Root b = buffer(1, 22050, 16, 1000, 1, true);
    const Val fv = Val::word(flat.word()), bv = Val::word(b.word());
    // A buffer without 3D interface.
    EXPECT_TRUE(answer("_SETPosition3D", {fv, 1.0f, 2.0f, 3.0f}).isNil());
    EXPECT_TRUE(answer("_GETConeAngles", {fv}).isNil());
    EXPECT_TRUE(answer("_GETMinDistance", {fv}).isNil());
    // Values the device refuses, and values no float is.
    EXPECT_TRUE(answer("_SETConeOutsideVolume", {bv, -20000}).isNil());
    EXPECT_TRUE(answer("_SETConeAngles", {bv, -1, 90}).isNil());
    // Cone angles are whole degrees from 0 to 360, so 400 is refused although the inside angle of
    // 90 is fine.
    EXPECT_TRUE(answer("_SETConeAngles", {bv, 90, 400}).isNil());
    EXPECT_TRUE(answer("_SETMinDistance", {bv, 0.0f}).isNil());
    EXPECT_TRUE(answer("_SETOperationMode", {bv, 9}).isNil());
    EXPECT_TRUE(answer("_SETPosition3D", {bv, Val(), 2.0f, 3.0f}).isNil());
    // Only the second coordinate is bad. The whole call must be refused before anything is stored,
    // which the next check shows: a partial write would have left x pending as 1.
    EXPECT_TRUE(answer("_SETPosition3D", {bv, 1.0f, std::nanf(""), 3.0f}).isNil());
    EXPECT_EQ(params(b, true).position.x, 0.0f);
}

TEST_F(TDSoundTest, ListenerSettingsWaitForTheCommit) {
    tark::Root l = call("_CreateListener3D", {chn(), dsv()}).value;
    const Val lv = Val::word(l.word());
    EXPECT_EQ(answer("_SETDistanceFactor", {lv, 2.0f}), lv);
    EXPECT_EQ(answer("_SETDopplerFactor", {lv, 3.0f}), lv);
    EXPECT_EQ(answer("_SETRollOffFactor", {lv, 4.0f}), lv);
    EXPECT_EQ(answer("_SETListenerPosition3D", {lv, 1.0f, 2.0f, 3.0f}), lv);
    EXPECT_EQ(answer("_SETListenerVelocity3D", {lv, 0.5f, 0.0f, 0.0f}), lv);
    EXPECT_EQ(answer("_SETListenerOrientation", {lv, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}), lv);
    // One setting is checked on both sides of the commit: 2 is pending while the default 1 is
    // still in force, and the getter answers the latter.
    EXPECT_EQ(listenerParams(true).distanceFactor, 2.0f);
    EXPECT_EQ(listenerParams(false).distanceFactor, 1.0f);
    EXPECT_EQ(answer("_GETDistanceFactor", {lv}), Val(1.0f));
    // A single commit applies all six settings made above.
    EXPECT_EQ(answer("_COMMITSoundSettings", {lv}), Val(1));
    EXPECT_EQ(answer("_GETDistanceFactor", {lv}), Val(2.0f));
    EXPECT_EQ(answer("_GETDopplerFactor", {lv}), Val(3.0f));
    EXPECT_EQ(answer("_GETRollOffFactor", {lv}), Val(4.0f));
    EXPECT_EQ(answer("_GETListenerPosition3D", {lv}), Val::tuple({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(answer("_GETListenerVelocity3D", {lv}), Val::tuple({0.5f, 0.0f, 0.0f}));
    // The setter takes six plain numbers, the getter answers two tuples: first the front vector,
    // then the top vector.
    EXPECT_EQ(answer("_GETListenerOrientation3D", {lv}),
              Val::tuple({Val::tuple({1.0f, 0.0f, 0.0f}), Val::tuple({0.0f, 0.0f, 1.0f})}));
    // Refused by the device, or no listener object.
    EXPECT_TRUE(answer("_SETRollOffFactor", {lv, 50.0f}).isNil());
    EXPECT_TRUE(
        answer("_SETListenerOrientation", {lv, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}).isNil());
    EXPECT_TRUE(answer("_SETDistanceFactor", {Val(), 2.0f}).isNil());
    EXPECT_TRUE(answer("_COMMITSoundSettings", {Val()}).isNil());
    kern::test::injectFault("Listener3D.commitDeferredSettings");
    EXPECT_TRUE(answer("_COMMITSoundSettings", {lv}).isNil());
}

TEST_F(TDSoundTest, WaveInfoAndData) {
    const Bytes pcm = counting(300);
    const std::string path = WritePackageFile("info.wav", Wave(2, 11025, 16, pcm));
    // The first number is the size of the data in bytes, not frames: 300 bytes here are 75 frames
    // of 4 bytes.
    EXPECT_EQ(answer("_GETwaveInfo", {path}), Val::tuple({300, 2, 11025, 16}));
    EXPECT_EQ(answer("_GETwaveData", {path}), Val(text(pcm)));
    // A data chunk claiming more than the file holds gives what is there.
    const std::string longer = WritePackageFile(
        "claims.wav", Riff({Chunk("fmt ", PcmFmt(1, 8000, 8)), Chunk("data", pcm, 5000000)}));
    // The chunk header says 5000000 bytes but only 300 follow, so the size answered has to be the
    // one found in the file; a script may use it to size a buffer.
    EXPECT_EQ(answer("_GETwaveInfo", {longer}), Val::tuple({300, 1, 8000, 8}));
    EXPECT_EQ(answer("_GETwaveData", {longer}), Val(text(pcm)));
    // The pattern begins with the bytes 1, 8, 15, so the file has no RIFF header.
    const std::string bad = WritePackageFile("bad.wav", counting(64));
    EXPECT_TRUE(answer("_GETwaveData", {bad}).isNil());
    EXPECT_TRUE(logged(bad + " is not a wav file.\n"));
    EXPECT_TRUE(answer("_GETwaveInfo", {Val()}).isNil());
}

TEST_F(TDSoundTest, ReadsWaveFromPositions) {
    const Bytes pcm = counting(300);
    tark::Root w = openWave(Wave(1, 8000, 8, pcm));
    const Val wv = Val::word(w.word());
    // The arguments after the wave are count, position and loop flag: 10 bytes starting at byte
    // 100.
    EXPECT_EQ(answer("_READwave", {wv, 10, 100, 0}), Val(text(pcm, 100, 10)));
    EXPECT_EQ(answer("_READwave", {wv, 10, Val(), Val()}), Val(text(pcm, 0, 10)));  // nil: 0
    EXPECT_EQ(answer("_READwave", {wv, 10, 10, Val()}), Val(text(pcm, 10, 10)));    // no move
    // Any loop flag but 0 loops.
    EXPECT_EQ(answer("_READwave", {wv, 400, 250, 2}),
              Val(text(pcm, 250) + text(pcm) + text(pcm, 0, 50)));
    // Without a count: the whole data from its start.
    EXPECT_EQ(answer("_READwave", {wv, Val(), 77, 1}), Val(text(pcm)));
    for (const Val& count : {Val(-1), Val(0x3fffffff)}) {
        EXPECT_TRUE(answer("_READwave", {wv, count, 0, 0}).isNil()) << count.str();
    }
    // The data is 300 bytes long, so 301 lies past its end and is refused instead of being read as
    // empty.
    EXPECT_TRUE(answer("_READwave", {wv, 10, 301, 0}).isNil());
    EXPECT_TRUE(answer("_READwave", {wv, 10, -1, 0}).isNil());
    EXPECT_EQ(answer("_SEEKwave", {wv, 20, 0}), Val(0));
    // The position asked for is the one the seek just reached, so the shared seek native and this
    // reader must agree on where byte 20 is.
    EXPECT_EQ(answer("_READwave", {wv, 5, 20, 0}), Val(text(pcm, 20, 5)));
    EXPECT_EQ(answer("_CLOSEwave", {wv}), Val(0));
    EXPECT_TRUE(answer("_READwave", {wv, 5, 0, 0}).isNil());
}

TEST_F(TDSoundTest, BufferFromWave) {
    const Bytes pcm = counting(300);
    struct Case {
        int bits;
        // Offset and count apply to the device buffer, position to the wave's data; all are in
        // bytes. Looping 100 bytes from position 250 gives the last 50 bytes and then the first
        // 50.
        int offset, count, position, loop;
        std::string want;  // the device bytes from `offset` on
        std::uint8_t loopFlag;
    } cases[] = {
        // Beyond the wave's data: silence.
        {16, 0, 600, 0, 0, text(pcm) + std::string(300, '\0'), 0},
        {8, 0, 600, 0, 0, text(pcm) + std::string(300, '\x80'), 0},
        // With loop: the data again from its start.
        {16, 0, 700, 0, 1, text(pcm) + text(pcm) + text(pcm, 0, 100), 1},
        {16, 0, 100, 250, 1, text(pcm, 250) + text(pcm, 0, 50), 1},
        {16, 20, 10, 5, 0, text(pcm, 5, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.count << " from " << c.offset);
        // Frames are chosen so that either sample size gives 1000 bytes: 500 frames of 2 bytes or
        // 1000 of 1 byte. The sample size also decides the silence, which is 0 for 16 bits and
        // 0x80 for 8 bits.
        tark::Root b = buffer(1, 8000, c.bits, c.bits == 16 ? 500 : 1000);
        tark::Root w = openWave(Wave(1, 8000, c.bits, pcm));
        const Val bv = Val::word(b.word());
        EXPECT_EQ(answer("_SETSoundBufferFromWave",
                         {bv, c.offset, Val::word(w.word()), c.count, c.position, c.loop}),
                  bv);
        // Only the expected stretch is compared; what lies before the offset or after it is not
        // looked at.
        EXPECT_EQ(memory(b).substr(c.offset, c.want.size()), c.want);
        // The loop argument does more than repeat the data while filling: it is also kept on the
        // sound buffer.
        EXPECT_EQ(soundOf(b)->soundBuffer->loop.load(), c.loopFlag);
    }
}

TEST_F(TDSoundTest, BufferFromWaveAcrossTheEndAndRefusals) {
    const Bytes pcm = counting(300);
    tark::Root b = buffer(1, 8000, 8, 1000);
    tark::Root w = openWave(Wave(1, 8000, 8, pcm));
    const Val bv = Val::word(b.word()), wv = Val::word(w.word());
    // 200 bytes at offset 900 split into 100 up to the end and 100 from offset 0. The nil position
    // reads the wave from its start.
    EXPECT_EQ(answer("_SETSoundBufferFromWave", {bv, 900, wv, 200, Val(), 0}), bv);
    EXPECT_EQ(memory(b).substr(900), text(pcm, 0, 100));
    EXPECT_EQ(memory(b).substr(0, 100), text(pcm, 100, 100));
    EXPECT_EQ(state(b).locks, 0);
    // Each row spoils one argument of a good call. The limits come from two sizes: an offset of
    // 1000 or a count of 1001 is too much for the 1000-byte buffer, and position 400 lies past the
    // wave's 300 bytes.
    struct Case {
        Val buffer, offset, wave, count, position;
    } cases[] = {
        {Val(), 0, wv, 10, 0}, {bv, 0, Val(), 10, 0}, {bv, 0, wv, Val(), 0}, {bv, 0, wv, 0, 0},
        {bv, 0, wv, -5, 0},    {bv, -1, wv, 10, 0},   {bv, 1000, wv, 10, 0}, {bv, 0, wv, 1001, 0},
        {bv, 0, wv, 10, 400},  {bv, 0, wv, 10, -1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(
            answer("_SETSoundBufferFromWave", {c.buffer, c.offset, c.wave, c.count, c.position, 0})
                .isNil());
    }
    kern::test::injectFault("Buffer.lock");
    EXPECT_TRUE(answer("_SETSoundBufferFromWave", {bv, 0, wv, 10, 0, 0}).isNil());
    // The wave path has its own lock and unlock around the copy, so both failures are tried here
    // again.
    kern::test::injectFault("Buffer.unlock");
    EXPECT_TRUE(answer("_SETSoundBufferFromWave", {bv, 0, wv, 10, 0, 0}).isNil());
}

TEST_F(TDSoundTest, Mp3FrameInfo) {
    const Bytes frame = SilentFrame(HeaderWord(3, 9, 0, 0, false));
    // The frame size follows from the rate: 144 times 128000 divided by 44100 is 417.9, cut to
    // 417, with no padding byte added.
    EXPECT_EQ(answer("_GetMP3FrameInfo", {text(frame)}),
              Val::tuple({2, Val(), Val(), 44100, 417, 128000}));
    // Text without a frame still answers a tuple, with zeros in it; only an argument that is no
    // string at all answers nil. A script must therefore look at the numbers.
    EXPECT_EQ(answer("_GetMP3FrameInfo", {"nothing"}), Val::tuple({0, Val(), Val(), 0, 0, 0}));
    EXPECT_TRUE(answer("_GetMP3FrameInfo", {Val()}).isNil());
}

}  // namespace

// Without a sound device nothing of it is made; the readers need none.
class TDSoundWithoutDeviceTest : public testing_support::ModuleTest {
protected:
    TDSoundWithoutDeviceTest() : ModuleTest(testing_support::ModuleOptions{false, false, true}) {}
    // Makes no DS object, unlike the other fixture, because here creating one is expected to fail.
    void SetUp() override {
        ds::useManualClock();
        ModuleTest::SetUp();
        // Sound names resolve in the package: the scratch folder.
        machine().setEnvText("FirstPack", media_support::ScratchDir());
    }
    void TearDown() override {
        // Clears the creation fault before the base tears down, so that it does not stay armed for
        // other tests.
        kern::test::clearFaults();
        ModuleTest::TearDown();
    }
};

TEST_F(TDSoundWithoutDeviceTest, ObjectsNeedTheDevice) {
    // The fault has to hold for both attempts below, the one with a channel and the one without.
    kern::test::injectFault("coCreateInstance", -1);
    const Val chn = Val::word(machine().defaultChannel());
    EXPECT_TRUE(answer("_CreateDirectSound", {chn, 0, 0, 0, 0, Val()}).isNil());
    EXPECT_TRUE(logged("Error initializing DirectSound.\n"));
    EXPECT_TRUE(answer("_InitDirectSound", {0, 0, 0, 0, Val()}).isNil());
    const std::string path = WritePackageFile("nodev.wav", Wave(1, 8000, 8, counting(20)));
    tark::Root w = call("_OPENwave", {path}).value;
    // Opening and reading a wave work without a device. With nil for count, position and loop, all
    // 20 bytes come back from the start.
    EXPECT_EQ(answer("_READwave", {Val::word(w.word()), Val(), Val(), Val()}),
              Val(text(counting(20))));
    // The failed attempts must not leave a half-made device behind, and the wave reader must not
    // have made one either.
    EXPECT_EQ(ds::test::devices().size(), 0u);
}
