// Static and streaming playback, refills, the end of the data and loops,
// positions, frequency, and the pause and resume of every sound.
#include "sound/all_sounds.h"
#include "sound/playback_notify_thread.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "sound_support.h"

namespace sound_test {
namespace {

using Playback = SoundTest;

// The 4000 bytes last about 91 ms: after 30 ms the cursor is at 1323, three chunks of 441, and
// after 100 ms the sound has ended.
TEST_F(Playback, StaticBufferHoldsTheWholeSoundAndStopsAtItsEnd) {
    files()["a"] = ramp(4000);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    // Filling is a step of its own after CreateStatic. Tests that look only at cursors, lengths or
    // messages leave it out.
    ASSERT_TRUE(b.Fill(0, b.dsBytes));
    EXPECT_EQ(b.dsBytes, 4000u);
    EXPECT_EQ(Ring(b.dsBuffer), files()["a"]);
    EXPECT_TRUE(b.Play(false));
    Play(30);
    EXPECT_TRUE(b.IsPlaying());
    EXPECT_EQ(b.GetPlayedBytes(), 3 * kChunk);
    Play(70);
    EXPECT_FALSE(b.IsPlaying());
}

TEST_F(Playback, StreamingBufferRefillsEachChunkAfterItHasPlayed) {
    files()["a"] = ramp(30000);
    const std::vector<std::uint8_t>& a = files()["a"];
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    EXPECT_EQ(b.dsBytes, kRing);
    ASSERT_TRUE(b.Restart());
    EXPECT_EQ(Ring(b.dsBuffer), std::vector<std::uint8_t>(a.begin(), a.begin() + kRing));
    ASSERT_TRUE(b.Play(false));
    Play(25);  // chunks 0 and 1 have played; chunk 2 is playing
    std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
    // Two whole chunks, 882 bytes, lie behind the cursor at 1102. They now hold the data that
    // follows the first ring, while chunks 2 to 7 still hold the first pass.
    EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + 2 * kChunk, a.begin() + kRing));
    EXPECT_TRUE(std::equal(ring.begin() + 2 * kChunk, ring.end(), a.begin() + 2 * kChunk));
    // The next chunk to refill is the one now playing; it has to wait until the cursor leaves it.
    EXPECT_EQ(b.writeOffset.load(), 2 * kChunk);
    EXPECT_EQ(b.GetPlayedBytes(), 1102u);  // 25 ms
}

TEST_F(Playback, AChunkEventWhileThatChunkPlaysRefillsNothing) {
    files()["a"] = ramp(30000);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    // The cursor lies inside chunk 0, which is the next to refill.
    Play(5);
    const std::vector<std::uint8_t> before = Ring(b.dsBuffer);
    // Calls the refill directly, as a chunk's event would. 5 ms is about 220 bytes, still within
    // the 441 of chunk 0, so writing there would replace data not yet heard. The call still
    // succeeds, since having nothing to refill is no error.
    EXPECT_TRUE(b.Ring().StreamUpdate());
    EXPECT_EQ(Ring(b.dsBuffer), before);
    EXPECT_EQ(b.writeOffset.load(), 0u);
}

// Whether the sound is played as a loop, and whether it should still be playing once its end has
// passed.
struct EndCase {
    bool loop;
    bool playingAfter;
};

class EndOfData : public SoundTest, public ::testing::WithParamInterface<EndCase> {};

// The stream ends inside its third ring, so the end must be found by the data's length and not by
// a turn of the ring. 250 ms is 11025 bytes: past the end at 10000, but well short of a second
// one.
TEST_P(EndOfData, StopsOrLoopsRewindsAndPostsTheEndOnce) {
    files()["a"] = ramp(10000);  // 227 ms
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    // CreateStreaming has already set the thread going, so it is stopped before the word and the
    // end cue change, and started again once the positions are applied.
    b.notifyThread->Stop();
    b.notifyThread->timeWParam = 0x1234;
    b.notifyThread->AddEndCue();
    ASSERT_TRUE(b.notifyThread->ApplyPositions());
    ASSERT_TRUE(b.notifyThread->Start());
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(GetParam().loop));
    Play(250);  // past the end once
    EXPECT_EQ(Count(gSoundTimeMessage, 0x1234), 1);
    EXPECT_EQ(b.IsPlaying(), GetParam().playingAfter);
    EXPECT_EQ(b.shouldPlay.load(), GetParam().playingAfter ? 1 : 0);
    if (!GetParam().loop) {
        // Rewound and refilled, ready to play from the start.
        EXPECT_EQ(State(b.dsBuffer).play, 0u);
        const std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
        EXPECT_TRUE(std::equal(ring.begin(), ring.end(), files()["a"].begin()));
    } else {
        // The played count starts over with each pass: 11025 - 10000 = 1025, less than a ring.
        EXPECT_LT(b.GetPlayedBytes(), kRing);
        // 480 ms in all is 21168 bytes, past the second end at 20000 and short of the third at
        // 30000.
        Play(230);  // the second pass ends too
        EXPECT_EQ(Count(gSoundTimeMessage, 0x1234), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndOfData,
                         ::testing::Values(EndCase{false, false}, EndCase{true, true}));

TEST_F(Playback, AReadErrorIsLoggedAsCorruptAndEndsTheSound) {
    files()["broken.wav"] = ramp(30000);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("broken.wav")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    // Set only after Restart has filled the ring, so that the first refill is what fails. 15 ms is
    // about 661 bytes, enough to leave chunk 0 and ask for that refill.
    b.source.failReads = true;
    Play(15);
    EXPECT_TRUE(logged("Corrupt file broken.wav.\n"));
    EXPECT_FALSE(b.IsPlaying());
}

// A move by x from origin: done is what SetPosition should answer, and cursor the play position
// expected after it, looked at only when done is true.
struct PositionCase {
    std::int64_t x;
    int origin;
    bool done;
    std::uint32_t cursor;
};

class StaticPosition : public SoundTest, public ::testing::WithParamInterface<PositionCase> {};

// The sound is never started, so the moves from the current position begin at 0.
TEST_P(StaticPosition, TargetsClampToTheData) {
    files()["a"] = ramp(1000);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    const PositionCase& c = GetParam();
    EXPECT_EQ(b.SetPosition(c.x, c.origin), c.done);
    if (c.done) {
        EXPECT_EQ(State(b.dsBuffer).play, c.cursor);
    }
}

// From the begin or the end only the magnitude of x counts: -300 from the begin gives 300, and
// both -500 and 200 go back from the end, to 500 and 800. From the current position the sign
// counts, and -5 clamps to 0. Origin 7 takes the offset as given and refuses a negative one.
INSTANTIATE_TEST_SUITE_P(
    Origins, StaticPosition,
    ::testing::Values(
        PositionCase{300, kAsSndBegin, true, 300}, PositionCase{-300, kAsSndBegin, true, 300},
        PositionCase{5000, kAsSndBegin, true, 0},  // the end: 1000 modulo 1000
        PositionCase{-500, kAsSndEnd, true, 500}, PositionCase{200, kAsSndEnd, true, 800},
        PositionCase{5000, kAsSndCurrent, true, 0}, PositionCase{-5, kAsSndCurrent, true, 0},
        PositionCase{-5, 7, false, 0}, PositionCase{640, 7, true, 640}));

TEST_F(Playback, StreamingSeekRefillsFromTheChunkOfTheTarget) {
    files()["a"] = ramp(50000);
    const std::vector<std::uint8_t>& a = files()["a"];
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    ASSERT_TRUE(b.Restart());
    // With chunks of 441 bytes this is 10584 + 882 + 10 = 11476, which is 892 within the ring. The
    // file is long enough that the refilled ring does not reach its end.
    const std::uint32_t target = 3 * kRing + 2 * kChunk + 10;  // ring offset 170
    ASSERT_TRUE(b.SetPosition(target, kAsSndBegin));
    EXPECT_EQ(State(b.dsBuffer).play, 2 * kChunk + 10);
    EXPECT_EQ(b.writeOffset.load(), 2 * kChunk);
    EXPECT_EQ(b.playedBytes.load(), target);
    const std::vector<std::uint8_t> ring = Ring(b.dsBuffer);
    // The data is read from the start of the target's chunk, not from the target, so that every
    // chunk keeps its place in the ring.
    EXPECT_TRUE(
        std::equal(ring.begin() + 2 * kChunk, ring.end(), a.begin() + 3 * kRing + 2 * kChunk));
    // Chunks 0 and 1 are played after the ring wraps, so they hold the start of the next ring's
    // data.
    EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + 2 * kChunk, a.begin() + 4 * kRing));
}

TEST_F(Playback, FrequencyIsClampedAndTheLengthFollowsIt) {
    files()["a"] = ramp(kRate);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    // This sound is created with frequency control on top of the base flags, as the test changes
    // its rate.
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags | ds::BUF_CTRL_FREQUENCY));
    EXPECT_EQ(b.GetLengthMs(), 1000u);
    struct Case {
        int asked, set;
        std::uint32_t lengthMs;
    };
    // The set frequency is kept between 100 and 100000, and the length comes from that value, not
    // the one asked: 44100 bytes at 100 a second last 441000 ms, at 100000 a second 441 ms.
    for (const Case& c :
         {Case{50, 100, 441000}, Case{200000, 100000, 441}, Case{22050, 22050, 2000}}) {
        EXPECT_TRUE(b.SetFrequency(c.asked));
        EXPECT_EQ(b.GetFrequency(), c.set);
        EXPECT_EQ(State(b.dsBuffer).frequency, static_cast<std::uint32_t>(c.set));
        EXPECT_EQ(b.GetLengthMs(), c.lengthMs) << c.asked;
    }
}

TEST_F(Playback, PauseAndResumeRestartExactlyTheSoundsThatShouldPlay) {
    files()["a"] = ramp(8000);
    ToneBuffer looping, stoppedInPause, askedInPause;
    for (ToneBuffer* b : {&looping, &stoppedInPause, &askedInPause}) {
        ASSERT_TRUE(b->Open(SoundName("a")));
        ASSERT_TRUE(b->CreateStatic(kSoundBaseFlags));
    }
    ASSERT_TRUE(looping.Play(true));
    ASSERT_TRUE(stoppedInPause.Play(false));
    PauseAllSounds();
    EXPECT_FALSE(looping.IsPlaying());
    // The pause stops the buffer but leaves shouldPlay set; that is how the resume knows which
    // sounds to start.
    EXPECT_EQ(looping.shouldPlay.load(), 1);
    // A stop during the pause takes effect on what the resume does: this sound was playing before
    // it and must stay silent after.
    EXPECT_TRUE(stoppedInPause.Stop());
    // Asked while paused: not started, the earlier loop flag kept.
    askedInPause.loop = 1;
    // Play answers false because nothing started, yet the wish is recorded. Its loop argument is
    // not taken over, so the resume below starts this sound looping.
    EXPECT_FALSE(askedInPause.Play(false));
    EXPECT_EQ(askedInPause.shouldPlay.load(), 1);
    EXPECT_EQ(askedInPause.loop.load(), 1);
    ResumeAllSounds();
    EXPECT_TRUE(looping.IsPlaying());
    EXPECT_TRUE(State(looping.dsBuffer).status & ds::STATUS_LOOPING);
    EXPECT_FALSE(stoppedInPause.IsPlaying());
    EXPECT_TRUE(askedInPause.IsPlaying());
    EXPECT_TRUE(State(askedInPause.dsBuffer).status & ds::STATUS_LOOPING);
}

TEST_F(Playback, CopyOfAStaticSoundSharesItsData) {
    files()["a"] = ramp(400);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    ASSERT_TRUE(b.Fill(0, b.dsBytes));
    // The caller owns what Copy returns. The copy is never filled here, so the bytes found in it
    // below are those put into b.
    std::unique_ptr<SoundBuffer> copy(b.Copy());
    ASSERT_NE(copy->dsBuffer, nullptr);
    EXPECT_TRUE(State(copy->dsBuffer).duplicate);
    EXPECT_EQ(Ring(copy->dsBuffer), files()["a"]);
    EXPECT_EQ(copy->Name().path, "a");
    // A copy has a position of its own and starts from zero.
    EXPECT_EQ(copy->playedBytes.load(), 0u);
}

}  // namespace
}  // namespace sound_test
