// The switch to a queued follow-on file: the last millisecond of the old
// data fades out, the first of the new one fades in, in the same refill,
// and the switch is posted once.
#include "sound/sound_state.h"
#include "sound_support.h"

namespace sound_test {
namespace {

// The old file is all +127 (0xFF), the new one all -128 (0x00): 8-bit
// mono, one millisecond is 44 bytes. Fade-out: the frame r bytes before the
// end is scaled by (r - 1) / 44; fade-in: the frame at i by i / 44; products
// truncated toward zero.
std::vector<std::uint8_t> fadeOut() {
    std::vector<std::uint8_t> v;
    for (int r = kFade; r >= 1; r--)
        v.push_back(static_cast<std::uint8_t>(128 + 127 * (r - 1) / int(kFade)));
    return v;
}
std::vector<std::uint8_t> fadeIn() {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < int(kFade); i++)
        v.push_back(static_cast<std::uint8_t>(128 - 128 * i / int(kFade)));
    return v;
}

TEST(FadeCurves, KnownValues) {
    // 127 x 43 / 44 = 124.1; -128 / 44 = -2.9; -128 x 43 / 44 = -125.1.
    EXPECT_EQ(fadeOut().front(), 252);
    EXPECT_EQ(fadeOut().back(), 128);
    EXPECT_EQ(fadeIn()[1], 126);
    EXPECT_EQ(fadeIn().back(), 3);
}

struct FadeCase {
    const char* what;
    std::uint32_t oldBytes;  // the old file's length
    std::uint32_t playMs;    // time played before the ring is read
    std::uint32_t endAt;     // ring offset where the old data ends
};

class CrossFade : public SoundTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(CrossFade, FadesBothFilesAroundTheSwitch) {
    const FadeCase& c = GetParam();
    files()["old"] = std::vector<std::uint8_t>(c.oldBytes, 0xFF);
    files()["new"] = std::vector<std::uint8_t>(40000, 0x00);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("old")));
    SoundObject* const ownerWord = reinterpret_cast<SoundObject*>(0x5670);
    b.owner = ownerWord;
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    b.QueueNext(SoundName("new"));
    EXPECT_EQ(b.stopAtEnd.load(), 0);
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    Play(c.playMs);
    const std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
    auto at = [&](std::int64_t k) { return ring[static_cast<std::size_t>((k + kRing) % kRing)]; };
    std::vector<std::uint8_t> out, in;
    const std::int64_t end = c.endAt;
    for (std::int64_t k = 0; k < kFade; k++) out.push_back(at(end - kFade + k));
    for (std::int64_t k = 0; k < kFade; k++) in.push_back(at(end + k));
    EXPECT_EQ(out, fadeOut()) << c.what;
    EXPECT_EQ(in, fadeIn()) << c.what;
    EXPECT_EQ(at(end - kFade - 1), 0xFF) << c.what;
    EXPECT_EQ(at(end + kFade), 0x00) << c.what;
    EXPECT_EQ(Count(gSoundNextMessage, PostWord(ownerWord)), 1) << c.what;
    // The refills read the new file.
    {
        BusyGuard guard(b.busy);
        EXPECT_EQ(b.source.Name().path, "new");
    }
    b.owner = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Refills, CrossFade,
                         ::testing::Values(FadeCase{"in the first fill", 100, 0, 100},
                                           FadeCase{"in a chunk refill", kRing + 60, 10, 60},
                                           // The fade-out reaches back over the ring's end.
                                           FadeCase{"across the ring's end", kRing + 4, 10, 4}));

TEST_F(SoundTest, ThePlayedCountMovesToTheNewFileOnceItsStartHasPlayed) {
    files()["old"] = std::vector<std::uint8_t>(1000, 0xFF);
    files()["new"] = std::vector<std::uint8_t>(40000, 0x00);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("old")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    b.QueueNext(SoundName("new"));
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    Play(30);  // 1323 bytes: 323 into the new file
    EXPECT_EQ(b.GetPlayedBytes(), 323u);
    EXPECT_EQ(b.dataBytes.load(), 40000u);
    EXPECT_FALSE(b.Ring().FollowOnPending());
    EXPECT_TRUE(b.IsPlaying());
}

TEST_F(SoundTest, AFollowOnFileThatCannotBeOpenedEndsTheDataInSilence) {
    files()["old"] = std::vector<std::uint8_t>(1000, 0xFF);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("old")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    b.QueueNext(SoundName("missing.wav"));
    ASSERT_TRUE(b.Restart());
    const std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
    EXPECT_TRUE(
        std::all_of(ring.begin() + 1000, ring.end(), [](std::uint8_t v) { return v == 0x80; }));
    EXPECT_FALSE(b.Ring().FollowOnPending());
    EXPECT_EQ(b.stopAtEnd.load(), 1);
    EXPECT_EQ(b.Name().path, "old");
    machine().pump();
    EXPECT_TRUE(logged("Corrupt file missing.wav.\n"));
    EXPECT_EQ(Count(gSoundNextMessage, 0), 0);
    ASSERT_TRUE(b.Play(false));
    Play(30);
    EXPECT_FALSE(b.IsPlaying());
}

TEST_F(SoundTest, ACancelledFollowOnFileIsNotReached) {
    files()["old"] = std::vector<std::uint8_t>(1000, 0xFF);
    files()["new"] = std::vector<std::uint8_t>(40000, 0x00);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("old")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    b.QueueNext(SoundName("new"));
    b.CancelNext();
    ASSERT_TRUE(b.Restart());
    const std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
    EXPECT_EQ(ring[999], 0xFF);  // no fade without a switch
    EXPECT_TRUE(
        std::all_of(ring.begin() + 1000, ring.end(), [](std::uint8_t v) { return v == 0x80; }));
    EXPECT_EQ(b.Name().path, "old");
}

}  // namespace
}  // namespace sound_test
