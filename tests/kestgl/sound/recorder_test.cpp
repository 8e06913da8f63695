// The recorder itself: its format checks, the level gate's threshold, sums
// and hold, the notification positions, and the copies its messages name.
#include <cstring>

#include "kestgl/sound/natives/recorder_support.h"
#include "sound/sound_recorder.h"
#include "sound/sound_state.h"

namespace recorder_test {
namespace {

using Recorder = RecorderFixture;

// These tests drive a SoundRecorder in the order it needs, Init, then CreateBuffer, then Start,
// and check what it refuses at each step. The level gate is tested alone by passing it byte chunks
// directly. The copy tests inject numbered chunks into the capture side, advance time and pump the
// machine. The handler then stores each message's value in one static list, and the tests pass
// those values to ClaimChunk and ReleaseChunk to reach the recorded bytes.
std::vector<std::uint32_t>& postedChunks() {
    static std::vector<std::uint32_t> v;
    return v;
}

int collectChunk(tark::Machine*, tark::Word, tark::Word, tark::Word, tark::Word lParam) {
    postedChunks().push_back(lParam);
    return 0;
}

// Low byte first: -32767 is 0x8001 and becomes 0x01, 0x80. The gate takes raw bytes, so 16-bit
// samples have to be laid out this way.
std::vector<std::uint8_t> Samples16(const std::vector<std::int16_t>& s) {
    std::vector<std::uint8_t> v(2 * s.size());
    for (std::size_t i = 0; i < s.size(); i++) {
        v[2 * i] = static_cast<std::uint8_t>(s[i] & 0xFF);
        v[2 * i + 1] = static_cast<std::uint8_t>((s[i] >> 8) & 0xFF);
    }
    return v;
}

TEST_F(Recorder, TheFormatIsCheckedAndBuiltFromItsThreeValues) {
    // Both ends of the rate range are included: 5000 and 48000 pass, 4999 and 48001 do not. The
    // last three cases have a good rate, so only the channel count or the sample width can fail
    // them.
    struct Case {
        int channels, bits, rate;
        bool ok;
    } cases[] = {{1, 8, 4999, false},   {2, 16, 48000, true}, {1, 8, 5000, true},
                 {2, 16, 48001, false}, {3, 8, 8000, false},  {0, 8, 8000, false},
                 {1, 12, 8000, false}};
    for (const Case& c : cases) {
        // Without this, the error logged by an earlier refused case would still be found for a
        // later accepted one.
        machine().clearLog();
        SoundRecorder r;
        EXPECT_EQ(r.Init(c.channels, c.bits, c.rate, 50), c.ok) << c.rate;
        EXPECT_EQ(logged("Error in setting record parameters\n"), !c.ok) << c.rate;
        if (!c.ok) continue;
        EXPECT_EQ(r.Format().channels, c.channels);
        // For the stereo 16-bit case this is 2 * 16 / 8 = 4 bytes a frame, and so 192000 bytes a
        // second at 48000.
        EXPECT_EQ(r.Format().blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(r.Format().avgBytesPerSec, static_cast<std::uint32_t>(r.Format().blockAlign) *
                                                 static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(r.Format().extraSize, 0);
    }
}

TEST_F(Recorder, WithoutACaptureDeviceTheInitSaysSo) {
    kern::test::injectFault("coCreateInstance");
    SoundRecorder r;
    EXPECT_FALSE(r.Init(1, 8, 8000, 0));
    EXPECT_TRUE(logged("DirectX is not properly installed.\n"));
    // A failed Init leaves the recorder refusing the later steps instead of working on a device it
    // never got.
    EXPECT_FALSE(r.CreateBuffer(80, 0));
    EXPECT_FALSE(r.Start());
}

TEST_F(Recorder, TheThresholdIsTheFourthPowerOfTheLevelOfFullScale) {
    // With full scale 128 for 8 bits, level 50 gives 0.5^4 * 128^2 = 1024. Levels are clamped to
    // 0..100, so 150 gives the whole 16384 and -5 gives 0.
    struct Case {
        int bits, level;
        double threshold;
    } cases[] = {{8, 50, 1024.0},   {16, 100, 1073741824.0}, {8, 0, 0.0},
                 {8, 150, 16384.0}, {16, -5, 0.0},           {16, 25, 4194304.0}};
    for (const Case& c : cases) {
        SoundRecorder r;
        ASSERT_TRUE(r.Init(1, c.bits, 8000, c.level));
        // The tolerance is relative, so a threshold of 0 has to match exactly.
        EXPECT_NEAR(r.LevelThreshold(), c.threshold, c.threshold * 1e-9) << c.level;
    }
}

TEST_F(Recorder, TheGateHoldsTenQuietChunksAfterALoudOneAndCountsDcAsQuiet) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 8, 8000, 50));
    // Unsigned 8-bit silence is 0x80, while a chunk of zeros sits at the bottom of the range. Both
    // are constant, so their deviation from the mean is 0 and the gate finds both quiet.
    const auto loud = LoudChunk(), dc = ConstantChunk(0), mid = ConstantChunk(0x80);
    EXPECT_FALSE(r.PassesLevelGate(dc.data(), dc.size()));
    EXPECT_TRUE(r.PassesLevelGate(loud.data(), loud.size()));
    for (int i = 0; i < 10; i++) EXPECT_TRUE(r.PassesLevelGate(mid.data(), mid.size())) << i;
    // The ten calls above used up the hold, one each, so the eleventh quiet chunk is dropped.
    EXPECT_FALSE(r.PassesLevelGate(mid.data(), mid.size()));
    EXPECT_FALSE(r.PassesLevelGate(dc.data(), dc.size()));
    EXPECT_TRUE(r.PassesLevelGate(loud.data(), loud.size()));
    EXPECT_EQ(r.Hold(), 10);
    // The hold is kept across a new Init; level 0 passes all and keeps it.
    ASSERT_TRUE(r.Init(1, 8, 8000, 0));
    EXPECT_TRUE(r.PassesLevelGate(dc.data(), dc.size()));
    EXPECT_EQ(r.Hold(), 10);
}

TEST_F(Recorder, TheGateSumsLongChunksAndWideDeviationsWhole) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 16, 48000, 90));  // threshold 0.6561 of full scale squared
    // A million full-scale samples: sums far past 32 bits.
    std::vector<std::int16_t> square(1 << 20);
    // The mean is 0 and each squared deviation is 32767^2, nearly 2^30, so 2^20 samples sum to
    // about 2^50.
    for (std::size_t i = 0; i < square.size(); i++) square[i] = i % 2 ? 32767 : -32767;
    const auto loud = Samples16(square);
    EXPECT_TRUE(r.PassesLevelGate(loud.data(), static_cast<std::uint32_t>(loud.size())));

    // One sample at the top, the rest at the bottom: that sample lies 65469
    // from the mean (more than 16 bits hold); the variance is 4290410.7.
    SoundRecorder s;
    ASSERT_TRUE(s.Init(1, 16, 48000, 25));  // threshold 4194304
    std::vector<std::int16_t> spike(1000, -32768);
    spike[0] = 32767;
    const auto bytes = Samples16(spike);
    EXPECT_TRUE(s.PassesLevelGate(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    // The new level puts the threshold just above the variance. The hold of 10 set by the pass at
    // level 25 survives this Init and lets the same bytes through once more, leaving 9.
    ASSERT_TRUE(s.Init(1, 16, 48000, 26));  // threshold 4906738
    EXPECT_TRUE(s.PassesLevelGate(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    EXPECT_EQ(s.Hold(), 9);  // passed on the hold only
}

TEST_F(Recorder, NotificationsMarkTheLastByteOfEveryChunk) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 8, 8000, 0));
    ASSERT_TRUE(r.CreateBuffer(4096, 0));
    EXPECT_EQ(r.BufferBytes(), 8u * 4096);
    const ds::test::CaptureState s = LastCapture();
    EXPECT_EQ(s.bytes, 8u * 4096);
    ASSERT_EQ(s.notifications.size(), 8u);
    // The offsets run 4095, 8191 and so on up to 32767, the last byte of the ring.
    for (std::uint32_t i = 0; i < 8; i++) EXPECT_EQ(s.notifications[i].offset, 4096 * (i + 1) - 1);
    // Given once per Init.
    EXPECT_FALSE(r.CreateBuffer(4096, 0));
}

TEST_F(Recorder, SizesBelowAFrameOrBeyondTheDeviceAreRefused) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(2, 16, 8000, 0));
    // A frame is 4 bytes here, so 3 is too short. Eight chunks of 0x2000000 come to 0x10000000
    // bytes, and 0x100000000 would turn into 0 if it were cut to 32 bits before the check.
    for (std::int64_t chunk : {0LL, -4LL, 3LL, 0x2000000LL, 0x100000000LL}) {
        EXPECT_FALSE(r.CreateBuffer(chunk, 0)) << chunk;
        EXPECT_TRUE(ds::test::captureBuffers().empty());
    }
    // One frame is the smallest size taken. The refusals before it have not used up the single
    // buffer an Init allows.
    EXPECT_TRUE(r.CreateBuffer(4, 0));
}

class RecorderCopies : public Recorder {
protected:
    void SetUp() override {
        Recorder::SetUp();
        // The list is static and outlives each test, so values left by an earlier one would spoil
        // the counts and indexes.
        postedChunks().clear();
        Host().HostSetMessageHandler(gRecBufferMessage, collectChunk);
    }
};

TEST_F(RecorderCopies, AClaimedCopyIsNotRewrittenAndAStaleMessageNamesNothing) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 8, kRate, 0));
    ASSERT_TRUE(r.CreateBuffer(kChunk, 0));
    ASSERT_TRUE(r.Start());
    Inject(NumberedChunk(1));
    Advance(10);
    machine().pump();
    ASSERT_EQ(postedChunks().size(), 1u);
    const std::uint32_t first = postedChunks()[0];
    const std::uint8_t* held = r.ClaimChunk(first);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(r.ClaimChunk(first), nullptr);  // taken already
    // A whole ring of chunks while the copy is held: none of them lands in it.
    for (int k = 2; k < 20; k++) Inject(NumberedChunk(k));
    for (int i = 0; i < 18; i++) {
        Advance(10);
        machine().pump();
        // Index 0 is the message of the copy still held. The others are claimed and released at
        // once, so their copies become free for the chunks that follow.
        for (std::size_t j = 1; j < postedChunks().size(); j++) {
            const std::uint8_t* p = r.ClaimChunk(postedChunks()[j]);
            if (p) r.ReleaseChunk(postedChunks()[j]);
        }
        // Drops the messages already dealt with, so the next round starts at index 1 again and
        // chunk 30 later lands there.
        postedChunks().resize(1);
    }
    EXPECT_EQ(std::memcmp(held, NumberedChunk(1).data(), kChunk), 0);
    r.ReleaseChunk(first);
    // Releasing does not make the old message valid again: one value can be claimed once.
    EXPECT_EQ(r.ClaimChunk(first), nullptr);

    Inject(NumberedChunk(30));
    Advance(10);
    machine().pump();
    ASSERT_EQ(postedChunks().size(), 2u);
    const std::uint32_t last = postedChunks()[1];
    // A new Init releases the copies: the message names none of the new ones.
    ASSERT_TRUE(r.Init(1, 8, kRate, 0));
    ASSERT_TRUE(r.CreateBuffer(kChunk, 0));
    EXPECT_EQ(r.ClaimChunk(last), nullptr);
    // Masking leaves just the slot number with the upper bits cleared. That too must name nothing,
    // so a slot is not found by its number alone.
    const std::uint8_t* fresh = r.ClaimChunk(last & ((1u << kChunkSlotBits) - 1));
    EXPECT_EQ(fresh, nullptr);
}

TEST_F(RecorderCopies, ALockFailureSkipsTheChunkAndKeepsTheReadPosition) {
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 8, kRate, 0));
    ASSERT_TRUE(r.CreateBuffer(kChunk, 0));
    ASSERT_TRUE(r.Start());
    Inject(NumberedChunk(1));
    Inject(NumberedChunk(2));
    // The fault is in force for the first advance only. That notification cannot lock the buffer
    // and posts nothing, and the second one runs with the fault cleared.
    kern::test::injectFault("CaptureBuffer.lock");
    Advance(10);
    kern::test::clearFaults();
    Advance(10);
    machine().pump();
    // The second notification reads the first chunk: the reading trails.
    ASSERT_EQ(postedChunks().size(), 1u);
    const std::uint8_t* p = r.ClaimChunk(postedChunks()[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, NumberedChunk(1).data(), kChunk), 0);
    r.ReleaseChunk(postedChunks()[0]);
}

}  // namespace
}  // namespace recorder_test
