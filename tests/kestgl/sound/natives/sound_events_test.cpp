// Time events and follow-on files of the group "Sound": the sound threads
// post their messages, and the script's reflexes are called once the machine
// delivers them.
#include <string>
#include <vector>

#include "sound/playback_notify_thread.h"
#include "sound/sound_device.h"
#include "sound/sound_state.h"
#include "sound_natives_support.h"
#include "win32/message.h"

namespace sound_natives_test {
namespace {

using tark::IntValue;
using tark::NIL_VALUE;

using SoundEvents = SoundNativesTest;

// 22050 Hz mono 8-bit: a quarter-second chunk is 5512 bytes, a ring of 8
// chunks just under 2 s, so 2.1 s streams.
constexpr int kRate = 22050;

TEST_F(SoundEvents, TimesAndTheEndOfAStaticSoundCallReflexZero) {
    Root s = loaded(Wav("events.wav", 1, kRate, 8, 2000), 0);
    ReflexCalls calls;
    Root f = reflex(&calls);
    const Val times = Val::list({500, 3000, -1});
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 7, times}), s.word());
    EXPECT_TRUE(logged("Time Event out of AsSnd.\n"));  // 3000 lies beyond the sound
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(450);
    EXPECT_EQ(calls.count, 0);
    // The thread posts; the reflex runs only when the machine delivers.
    ASSERT_TRUE(ds::test::run(100, 10, 5000));
    EXPECT_EQ(calls.count, 0);
    EXPECT_GE(machine().pump(), 1);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.sound, s.word());
    EXPECT_EQ(calls.user, IntValue(7));
    Run(1500);
    EXPECT_EQ(calls.count, 2);  // the end
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);

    // Cleared, the sound keeps no events and no thread.
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), Val(), 0, times}), s.word());
    EXPECT_EQ(buffer(s)->notifyThread, nullptr);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(2100);
    EXPECT_EQ(calls.count, 2);
}

TEST_F(SoundEvents, AStreamingSoundPostsEachTimeOnceAndItsEnd) {
    Root s = loaded(Wav("stream_events.wav", 1, kRate, 8, 3000), 1);
    ASSERT_TRUE(buffer(s)->streaming);
    ReflexCalls calls;
    Root f = reflex(&calls);
    // 2.5 s lies in the ring's second pass.
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, Val::list({2500, -1})}), s.word());
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(2400);
    EXPECT_EQ(calls.count, 0);
    Run(200);
    EXPECT_EQ(calls.count, 1);
    Run(600);
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

TEST_F(SoundEvents, EventsChangeOnlyWhileTheSoundIsStopped) {
    Root s = loaded(Wav("busy.wav", 1, kRate, 8, 2000), 0);
    ReflexCalls calls;
    Root f = reflex(&calls);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, Val::list({100})}), NIL_VALUE);
    EXPECT_EQ(buffer(s)->notifyThread, nullptr);
    Run(300);
    EXPECT_EQ(calls.count, 0);

    // Nor on a sound without buffer, nor on a LINEAR memory sound, nor with
    // a list too long to watch, such as one that runs in a circle.
    Root empty = create();
    EXPECT_EQ(word("asSndSetCallbackTime", {V(empty), V(f), 0, Val::list({100})}), NIL_VALUE);
    Root fed = create();
    ASSERT_EQ(word("asSndInit", {V(fed), 1, kRate, 8, 1}), fed.word());
    EXPECT_EQ(word("asSndSetCallbackTime", {V(fed), V(f), 0, Val::list({100})}), NIL_VALUE);
    EXPECT_EQ(word("asSndStop", {V(s)}), s.word());
    std::vector<Val> many(1025, Val(10));
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, Val::list(many)}), NIL_VALUE);
    ASSERT_EQ(machine().pushVal(Val::list({100, 200})), 0);
    Root circle(machine(), machine().pop());
    const BlockHandle last = tark::HandleOf(machine().fetch(tark::HandleOf(circle.word()), 1));
    machine().store(last, 1, circle.word());
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, V(circle)}), NIL_VALUE);
    EXPECT_EQ(buffer(s)->notifyThread, nullptr);
}

TEST_F(SoundEvents, AMessageForADestroyedSoundCallsNothing) {
    Root s = loaded(Wav("gone.wav", 1, kRate, 8, 500), 0);
    ReflexCalls calls;
    Root f = reflex(&calls);
    EXPECT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, Val::list({100})}), s.word());
    const Word address = machine().fetch(tark::HandleOf(s.word()), 0);
    win::postMessage(gSoundHostWindow, gSoundTimeMessage, address, 0);
    machine().pump();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(word("asSndDestroy", {V(s)}), IntValue(0));
    win::postMessage(gSoundHostWindow, gSoundTimeMessage, address, 0);
    win::postMessage(gSoundHostWindow, gSoundNextMessage, address, 0);
    machine().pump();
    EXPECT_EQ(calls.count, 1);
}

TEST_F(SoundEvents, ASoundTakesItsQueuedMessagesWithIt) {
    Root gone = loaded(Wav("gone.wav", 1, kRate, 8, 500), 0);
    Root kept = loaded(Wav("kept.wav", 1, kRate, 8, 500), 0);
    ReflexCalls calls;
    Root f = reflex(&calls);
    for (const Root* s : {&gone, &kept}) {
        EXPECT_EQ(word("asSndSetCallbackTime", {V(*s), V(f), 0, Val::list({100})}), s->word());
    }
    const Word goneAddress = machine().fetch(tark::HandleOf(gone.word()), 0);
    const Word keptAddress = machine().fetch(tark::HandleOf(kept.word()), 0);
    // Posted before the destruction, handled after it: a sound made at the
    // same address must not receive them.
    win::postMessage(gSoundHostWindow, gSoundTimeMessage, goneAddress, 0);
    win::postMessage(gSoundHostWindow, gSoundTimeMessage, keptAddress, 0);
    win::postMessage(gSoundHostWindow, gSoundNextMessage, goneAddress, 0);
    EXPECT_EQ(word("asSndDestroy", {V(gone)}), IntValue(0));
    std::vector<Word> queued;
    win::Message msg;
    while (win::peekMessage(&msg, gSoundHostWindow, gSoundTimeMessage, gSoundTimeMessage,
                            win::PEEK_NOREMOVE) &&
           queued.size() < 4) {
        queued.push_back(msg.wParam);
        machine().pump();
    }
    EXPECT_EQ(queued, std::vector<Word>{keptAddress});
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.sound, kept.word());
}

// ---- follow-on files

class FollowOn : public SoundNativesTest {
protected:
    void SetUp() override {
        SoundNativesTest::SetUp();
        first = Wav("first.wav", 1, kRate, 8, 2100);
        second = Wav("second.wav", 1, kRate, 8, 2100);
        third = Wav("third.wav", 1, kRate, 8, 2100);
    }
    std::string first, second, third;
};

TEST_F(FollowOn, TheSwitchCallsReflexOneOnceAndPlaysOn) {
    Root s = loaded(first, 1);
    ReflexCalls calls;
    Root f = reflex(&calls);
    EXPECT_EQ(word("asSndNext", {V(s), V(f), 3, second}), s.word());
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    // The refill reaches the end of the first file a ring ahead of the
    // play cursor.
    Run(1000);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.sound, s.word());
    EXPECT_EQ(calls.user, IntValue(3));
    Run(1600);  // 2.6 s: half a second into the second file
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
    EXPECT_NEAR(number("asSndGetTime", {V(s)}), 500, 20);
    EXPECT_EQ(buffer(s)->Name(), media_support::ScratchPath(second));
    Run(2000);  // past the end of the second: it stops there
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

TEST_F(FollowOn, ASecondNameReplacesTheFirstAndNilCancels) {
    Root s = loaded(first, 1);
    ReflexCalls calls;
    Root f = reflex(&calls);
    EXPECT_EQ(word("asSndNext", {V(s), V(f), 0, second}), s.word());
    EXPECT_EQ(word("asSndNext", {V(s), V(f), 0, third}), s.word());
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(1000);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(buffer(s)->Name(), media_support::ScratchPath(third));
    EXPECT_EQ(word("asSndStop", {V(s)}), s.word());

    // Queued, then cancelled: the sound stops at its end again.
    Root t = loaded(first, 1);
    EXPECT_EQ(word("asSndNext", {V(t), V(f), 0, second}), t.word());
    EXPECT_EQ(word("asSndNext", {V(t), V(f), 0, Val()}), NIL_VALUE);
    EXPECT_EQ(buffer(t)->stopAtEnd.load(), 1);
    EXPECT_EQ(word("asSndPlay", {V(t), 0}), t.word());
    Run(2400);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(number("asSndIsPlaying", {V(t)}), 0);
    EXPECT_EQ(buffer(t)->Name(), media_support::ScratchPath(first));
}

TEST_F(FollowOn, AFileQueuedOnceTheRestOfTheDataIsInTheRingPlaysAfterIt) {
    // 2.5 s into 3 s: the last half second is all the refill has left,
    // and the seek has already put it in the ring.
    Root s = loaded(Wav("three.wav", 1, kRate, 8, 3000), 1);
    ASSERT_EQ(word("asSndSetTime", {V(s), 2500, 0}), s.word());
    ReflexCalls calls;
    Root f = reflex(&calls);
    ASSERT_EQ(word("asSndNext", {V(s), V(f), 0, second}), s.word());
    ds::test::recordOutput(true);
    ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(2800);
    const std::string heard = AudibleBlocks(ds::test::takeOutput());
    ds::test::recordOutput(false);
    ASSERT_GE(heard.size(), 280u);
    // The first file's half second, then the 2.1 s of the second, then
    // the end. A block at each switch may be quiet for the fades.
    EXPECT_EQ(heard.substr(0, 49), std::string(49, '#')) << heard;
    EXPECT_EQ(heard.substr(51, 208), std::string(208, '#')) << heard;
    EXPECT_EQ(heard.substr(262), std::string(heard.size() - 262, '.')) << heard;
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(buffer(s)->Name(), media_support::ScratchPath(second));
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

TEST_F(FollowOn, FilesOfAnotherFormatOrStaticSoundsAreRefused) {
    Root s = loaded(first, 1);
    ReflexCalls calls;
    Root f = reflex(&calls);
    const std::string other = Wav("other_rate.wav", 1, 44100, 8, 500);
    EXPECT_EQ(word("asSndNext", {V(s), V(f), 0, other}), NIL_VALUE);
    EXPECT_TRUE(
        logged("Wave file " + media_support::ScratchPath(other) + " have different audio properties than " +
               media_support::ScratchPath(first) + ".",
           0));
    EXPECT_TRUE(logged("asSndNext error, bad AsSnd type.", 0));
    EXPECT_EQ(buffer(s)->nextPending.load(), 0);
    // A static sound is never refilled, so it would never reach the file.
    Root still = loaded(Wav("still.wav", 1, kRate, 8, 500), 0);
    EXPECT_EQ(word("asSndNext", {V(still), V(f), 0, second}), NIL_VALUE);
    Root fed = create();
    ASSERT_EQ(word("asSndInit", {V(fed), 1, kRate, 8, 1}), fed.word());
    EXPECT_EQ(word("asSndNext", {V(fed), V(f), 0, second}), NIL_VALUE);
}

}  // namespace
}  // namespace sound_natives_test
