// Time cues of static and streaming sounds, the end request, the cue list's
// changes, and the busy flag the thread shares with the natives.
#include <thread>

#include "sound/playback_notify_thread.h"
#include "sound/sound_state.h"
#include "sound_support.h"
#include "support/wait_support.h"

namespace sound_test {
namespace {

using TimeEvents = SoundTest;

// The word recue sets as timeWParam; the tests count the posted time messages that carry it.
constexpr std::uint32_t kWord = 0x4440;

// Restarts the thread with the cues given (the order the cue natives use).
template <class AddCues>
void recue(SoundBuffer& b, AddCues add) {
    // A streaming sound already has its thread from CreateStreaming, so a new one is stored in the
    // buffer only where there is none. A failed ASSERT below returns from recue alone; the calling
    // test goes on.
    if (!b.notifyThread) b.notifyThread = new PlaybackNotifyThread(b.Ring());
    b.notifyThread->Stop();
    b.notifyThread->timeWParam = kWord;
    add(*b.notifyThread);
    ASSERT_TRUE(b.notifyThread->ApplyPositions());
    ASSERT_TRUE(b.notifyThread->Start());
}

// At 44100 bytes a second, 250 ms is 11025 bytes, so the looping cursor passes byte 1000 at 1000,
// 5410 and 9820. The two cues share one entry but each posts on every pass: 3 * 2 = 6.
TEST_F(TimeEvents, TwoCuesAtOnePositionOfAStaticSoundShareAnEntryAndPostTwice) {
    files()["a"] = ramp(4410);  // 100 ms
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    recue(b, [](PlaybackNotifyThread& t) {
        t.AddCue(1000, false);
        t.AddCue(1000, false);
    });
    EXPECT_EQ(b.notifyThread->Entries().size(), 1u);
    ASSERT_TRUE(b.Play(true));
    Play(250);  // the position passes three times
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 6);
}

// The end cue sits on the last byte, 4409, not on the length. In 11025 bytes the loop reaches it
// at 4409 and 8819; the third time would be 13229.
TEST_F(TimeEvents, TheEndOfALoopingStaticSoundIsPostedOncePerPass) {
    files()["a"] = ramp(4410);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    recue(b, [](PlaybackNotifyThread& t) { t.AddEndCue(); });
    ASSERT_EQ(b.notifyThread->Entries().size(), 1u);
    EXPECT_EQ(b.notifyThread->Entries()[0].position, 4409u);
    ASSERT_TRUE(b.Play(true));
    Play(250);
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 2);
}

TEST_F(TimeEvents, AStreamingCueIsPostedOnlyOnThePassThatPlaysItsData) {
    files()["a"] = ramp(6 * kRing);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    // The cue's place in the ring is its offset modulo the ring, here 10, which the cursor crosses
    // on every pass.
    recue(b, [](PlaybackNotifyThread& t) { t.AddCue(3 * kRing + 10, false); });
    // 8 chunks (the last holds the end), the cue.
    ASSERT_EQ(b.notifyThread->Entries().size(), 9u);
    // The end, byte 6 * kRing - 1, falls on the last byte of the ring, where chunk 7 already has
    // its entry, so it adds none of its own.
    EXPECT_EQ(b.notifyThread->Entries()[7].endIndex, 0);
    EXPECT_EQ(b.notifyThread->Entries()[8].position, 10u);
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    // A ring lasts 80 ms. After three of them position 10 has gone by three times with other data;
    // the cue's own data comes in the fourth pass, and the fifth must not post again.
    Play(3 * 80);
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 0);
    Play(2 * 80);
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 1);
}

TEST_F(TimeEvents, ClearingTheCuesOfAStreamingSoundKeepsItsEnd) {
    files()["a"] = ramp(2 * kRing + 1000);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags));
    recue(b, [](PlaybackNotifyThread& t) {
        t.AddEndCue();
        t.AddCue(500, false);
        t.AddCue(kChunk - 1, false);  // joins chunk 0
    });
    EXPECT_EQ(b.endWParam.load(), kWord);
    recue(b, [](PlaybackNotifyThread& t) { t.ClearCues(); });
    EXPECT_EQ(b.endWParam.load(), 0u);
    const auto& entries = b.notifyThread->Entries();
    ASSERT_EQ(entries.size(), 9u);
    for (int i = 0; i < kStreamChunks; i++) EXPECT_TRUE(entries[i].cues.empty()) << i;
    // The end at ring offset 999 matches no chunk's last byte, so it keeps a ninth entry even
    // without an end cue: the thread needs it to stop the sound, while endWParam 0 keeps it from
    // posting.
    EXPECT_EQ(entries[8].cues, std::vector<std::int64_t>{2 * kRing + 999});
    EXPECT_EQ(entries[8].endIndex, 0);
    ASSERT_TRUE(b.Restart());
    ASSERT_TRUE(b.Play(false));
    Play(250);  // 11025 bytes: past the end
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_EQ(b.GetPlayedBytes(), 0u);
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 0);
}

TEST_F(TimeEvents, CuesPastWhatOneWaitWatchesAreSkippedWithALogLine) {
    files()["a"] = ramp(4410);
    ToneBuffer b;
    ASSERT_TRUE(b.Open(SoundName("a")));
    ASSERT_TRUE(b.CreateStatic(kSoundBaseFlags));
    recue(b, [](PlaybackNotifyThread& t) {
        for (int i = 1; i <= 70; i++) t.AddCue(10 * i, false);
    });
    EXPECT_TRUE(logged("Too many sound cue positions: 63 of 70 are watched.\n"));
    EXPECT_EQ(State(b.dsBuffer).notifications.size(), 63u);
    ASSERT_TRUE(b.Play(false));
    // 30 ms is 1323 bytes, beyond the last cue at 700, so the seven missing messages come from the
    // limit and not from playing too little.
    Play(30);
    EXPECT_EQ(Count(gSoundTimeMessage, kWord), 63);
    EXPECT_TRUE(b.notifyThread->IsRunning());
}

TEST(BusyFlagTest, ExcludesOtherThreadsAndLetsItsOwnerIn) {
    BusyFlag flag;
    flag.Acquire(1);
    flag.Acquire(1);  // the owner again
    EXPECT_TRUE(flag.HeldByCaller());
    std::atomic<bool> took{false};
    std::thread other([&] {
        BusyGuard guard(flag, 1);
        took = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(took.load());
    flag.Release();
    // The owner acquired twice, so one release still leaves the flag held.
    EXPECT_TRUE(flag.Held());
    flag.Release();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return took.load(); }));
    // The other thread sets took while its guard still holds the flag; only after the join is the
    // guard surely gone.
    other.join();
    EXPECT_FALSE(flag.Held());
}

}  // namespace
}  // namespace sound_test
