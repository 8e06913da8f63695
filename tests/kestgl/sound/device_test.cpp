// The device's start-up and release, and the worker thread base.
#include "sound/sound_state.h"
#include "sound/sound_thread.h"
#include "sound_support.h"

namespace sound_test {
namespace {

// Brings the global sound device up and down through EnsureSoundDevice and ReleaseSoundDevice,
// then starts and stops a small worker built on SoundThread. NoDevice clears makeDevice in its
// constructor, which GoogleTest runs before SetUp, so its tests make the device themselves. The
// device tests share gSoundDevice, so their order of release, set-up and start matters.
class NoDevice : public SoundTest {
protected:
    NoDevice() { makeDevice = false; }
};

TEST_F(NoDevice, AFailedStartIsNotRetried) {
    kern::test::injectFault("coCreateInstance");
    EXPECT_FALSE(EnsureSoundDevice());
    EXPECT_TRUE(logged("DirectX is not properly installed.\n"));
    EXPECT_TRUE(logged("Error initializing DirectSound.\n"));
    // The failed start leaves the object in place with a null directSound. The second call must
    // fail too, and the log emptied before it shows that it reported nothing again.
    ASSERT_NE(gSoundDevice, nullptr);
    EXPECT_EQ(gSoundDevice->directSound, nullptr);
    machine().clearLog();
    EXPECT_FALSE(EnsureSoundDevice());
    EXPECT_TRUE(machine().log().empty());
}

TEST_F(NoDevice, ThePrimaryFormatFollowsTheCaps) {
    struct Case {
        std::uint32_t caps;
        int bits, channels;
    };
    for (const Case& c : {Case{ds::CAPS_DEFAULT, 16, 2}, Case{0, 8, 1}}) {
        // The device of the previous round has to go first, since the format is checked on a newly
        // started one.
        ReleaseSoundDevice();
        ds::test::setCaps(c.caps);
        ASSERT_TRUE(EnsureSoundDevice());
        EXPECT_TRUE(logged("DirectSound initialized.\n"));
        ds::WaveFormat f{};
        ASSERT_TRUE(ds::test::primaryFormat(gSoundDevice->directSound, &f));
        const std::uint16_t bits = f.bitsPerSample, channels = f.channels, align = f.blockAlign;
        const std::uint32_t rate = f.samplesPerSec, perSecond = f.avgBytesPerSec;
        EXPECT_EQ(rate, 44100u);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(channels, c.channels);
        // 16 bits and 2 channels give 4 bytes a frame and 176400 a second; 8 bits mono gives 1 and
        // 44100.
        EXPECT_EQ(align, c.bits / 8 * c.channels);
        EXPECT_EQ(perSecond, 44100u * align);
    }
    ds::test::setCaps(ds::CAPS_DEFAULT);
}

TEST_F(SoundTest, ReleaseLeavesTheBuffersUsable) {
    files()["a"] = ramp(400);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    EXPECT_EQ(gSoundDevice->buffers.size(), 1u);
    ReleaseSoundDevice();
    EXPECT_TRUE(logged("Release DirectSound.\n"));
    EXPECT_EQ(gSoundDevice, nullptr);
    EXPECT_TRUE(b.Play(false));
    ReleaseSoundDevice();
}

class Worker : public SoundThread {
public:
    explicit Worker(bool leaveAtOnce) : leave(leaveAtOnce) {}
    // Run uses runs and leave, so the thread must end before these members are destroyed; a base
    // destructor would stop it too late.
    ~Worker() override { Stop(); }
    std::atomic<int> runs{0};

protected:
    std::uint32_t Run() override {
        runs++;
        if (leave) return 7;  // ends without taking the quit
        while (running.load()) {
            // With no handles to wait for, WAIT_OBJECT + 0 means that a message has arrived.
            const std::uint32_t r = kern::waitForObjectsOrMessages(
                0, nullptr, false, kern::WAIT_FOREVER, kern::QUEUE_ALL_INPUT);
            if (r == kern::WAIT_OBJECT) TakeQueuedMessages();
        }
        return 0;
    }

private:
    bool leave;
};

TEST(SoundThreadBase, StartsOnceAndStops) {
    Worker w(false);
    w.Stop();  // never started: at once
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.Start());
    EXPECT_TRUE(w.IsRunning());
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.runs.load(), 1);
    ASSERT_TRUE(w.Start());
    w.Stop();
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(SoundThreadBase, StopEndsWhenTheThreadHasLeftByItself) {
    Worker w(true);
    ASSERT_TRUE(w.Start());
    // The thread never takes the quit message, so Stop must not depend on that to return.
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.runs.load(), 1);
}

}  // namespace
}  // namespace sound_test
