// Time events and follow-on files of the group "Sound": the sound threads
// post their messages, and the script's reflexes are called once the machine
// delivers them.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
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
    // Plays s with `next` queued until a refill has written the switch,
    // whose reflex f is called once.
    void PlayUntilTheSwitchIsWritten(const Root& s, const Root& f, const ReflexCalls& calls,
                                     const std::string& next) {
        ASSERT_EQ(word("asSndNext", {V(s), V(f), 0, next}), s.word());
        ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
        for (int i = 0; i < 20 && calls.count == 0; i++) Run(100);
        ASSERT_EQ(calls.count, 1);
    }
    // The mix of the next `ms`, as ToneLevels shows it.
    std::string Heard(std::uint32_t ms) {
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        Run(ms);
        const std::string heard = ToneLevels(ds::test::takeOutput());
        ds::test::recordOutput(false);
        return heard;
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
    EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(second));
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
    Run(1200);  // the switch heard
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(third));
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
    EXPECT_EQ(buffer(t)->Name().path, media_support::ScratchPath(first));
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
    EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(second));
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

TEST_F(FollowOn, FilesOfAnotherFormatOrStaticSoundsAreRefused) {
    Root s = loaded(first, 1);
    ReflexCalls calls;
    Root f = reflex(&calls);
    const std::string other = Wav("other_rate.wav", 1, 44100, 8, 500);
    EXPECT_EQ(word("asSndNext", {V(s), V(f), 0, other}), NIL_VALUE);
    // Both named as the script named them.
    EXPECT_TRUE(
        logged("Wave file " + other + " have different audio properties than " + first + ".", 0));
    EXPECT_TRUE(logged("asSndNext error, bad AsSnd type.", 0));
    EXPECT_FALSE(buffer(s)->Ring().FollowOnPending());
    // A static sound is never refilled, so it would never reach the file.
    Root still = loaded(Wav("still.wav", 1, kRate, 8, 500), 0);
    EXPECT_EQ(word("asSndNext", {V(still), V(f), 0, second}), NIL_VALUE);
    Root fed = create();
    ASSERT_EQ(word("asSndInit", {V(fed), 1, kRate, 8, 1}), fed.word());
    EXPECT_EQ(word("asSndNext", {V(fed), V(f), 0, second}), NIL_VALUE);
}

// With the follow-on file in the ring, the played count is still in the
// file before it: a seek or a rewind there lands in that file, which plays
// on to its end before the follow-on, whose reflex is not called again; its
// length is that file's, and a copy loads that file. Then the time names
// the follow-on, and a seek lands in it. WAV and MP3 streams alike.
TEST_F(FollowOn, ASeekOrARewindBeforeTheSwitchIsHeardLandsInThePlayedFile) {
    // The follow-on is quiet and longer, so that both show in the mix and
    // in the length.
    const auto quietTone = [](int ms) {
        std::vector<std::int16_t> s(static_cast<std::size_t>(kRate) * ms / 1000);
        for (std::size_t i = 0; i < s.size(); i++) s[i] = i % 20 < 10 ? 3000 : -3000;
        return s;
    };
    Bytes soft;
    for (std::int16_t v : quietTone(2600)) soft.push_back(static_cast<std::uint8_t>(128 + v / 256));
    const struct {
        const char* kind;
        std::string first, next;
        std::size_t slack;  // blocks the switch may lie off the file's length
    } kinds[] = {
        {"WAV", first,
         media_support::WritePackageFile("quiet.wav", media_support::Wave(1, kRate, 8, soft)), 1},
        {"MP3", Mp3("loud.mp3", 1, kRate, 2100),
         media_support::WritePackageFile("quiet.mp3",
                                         media_support::EncodeMp3(quietTone(2600), kRate, 1, 64)),
         3},
    };
    const struct {
        const char* what;
        const char* native;
        std::vector<Val> args;
    } cases[] = {
        {"a seek from the start", "asSndSetTime", {500, 0}},
        {"a seek from where it plays", "asSndSetTime", {100, 1}},
        {"a seek from the end", "asSndSetTime", {1600, 2}},
        {"a rewind", "asSndReset", {}},
    };
    for (const auto& k : kinds) {
        // The lengths as the files alone give them.
        const int firstMs = number("asSndGetSize", {V(loaded(k.first, 1))});
        const int nextMs = number("asSndGetSize", {V(loaded(k.next, 1))});
        // The rest of the first file, `rest` ms of it from block `start` on,
        // then the follow-on; the blocks around the switch may hold the
        // fades.
        const auto expectRestThenNext = [&](const std::string& heard, int rest,
                                            std::size_t start) {
            const std::size_t cut = static_cast<std::size_t>(rest / 10);
            const std::size_t loud = heard.find_first_not_of('A', start);
            EXPECT_LE(loud + k.slack, cut + k.slack * 2) << heard;
            EXPECT_GE(loud + k.slack, cut) << heard;
            const std::size_t soft = cut + k.slack + 1;
            ASSERT_LE(soft, heard.size()) << heard;
            EXPECT_EQ(heard.substr(soft), std::string(heard.size() - soft, 'b')) << heard;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.kind) + ": " + c.what);
            Root s = loaded(k.first, 1);
            ReflexCalls calls;
            Root f = reflex(&calls);
            ASSERT_NO_FATAL_FAILURE(PlayUntilTheSwitchIsWritten(s, f, calls, k.next));
            EXPECT_EQ(number("asSndGetSize", {V(s)}), firstMs);
            Root copy = call("asSndCopy", {channel(), V(s)}).value;
            EXPECT_EQ(number("asSndGetSize", {V(copy)}), firstMs);

            const int now = number("asSndGetTime", {V(s)});
            const int origin = c.args.empty() ? -1 : c.args[1].asInt();
            const int at = origin == -1  ? 0
                           : origin == 1 ? now + 100
                           : origin == 2 ? firstMs - 1600
                                         : 500;
            std::vector<Val> args{V(s)};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ASSERT_EQ(word(c.native, args), s.word());
            EXPECT_NEAR(number("asSndGetTime", {V(s)}), at, 10);
            const int rest = firstMs - at;
            const std::string heard = Heard(static_cast<std::uint32_t>(rest + 400));
            ASSERT_EQ(heard.size(), static_cast<std::size_t>((rest + 400) / 10));
            // An MP3 stream rewound starts with the encoder's silence.
            const std::size_t start = heard.find_first_not_of('.');
            EXPECT_LE(start, c.args.empty() ? 2 * k.slack : 0) << heard;
            expectRestThenNext(heard, rest, start);
            EXPECT_EQ(calls.count, 1);
            EXPECT_NEAR(number("asSndGetTime", {V(s)}), 400, 10 * k.slack + 10);
            EXPECT_EQ(number("asSndGetSize", {V(s)}), nextMs);
            EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(k.next));

            // Now the time is the follow-on's, and so is a seek.
            ASSERT_EQ(word("asSndSetTime", {V(s), 1000, 0}), s.word());
            const std::string after = Heard(200);
            EXPECT_EQ(after.substr(k.slack), std::string(20 - k.slack, 'b')) << after;
            EXPECT_NEAR(number("asSndGetTime", {V(s)}), 1200, 20);
            EXPECT_EQ(word("asSndStop", {V(s)}), s.word());
        }

        // The played file rewritten in place once the switch is in the
        // ring: neither can go back to it. It is reported, the seek answers
        // nil with the sound stopped where it was, the rewind answers nil
        // and it plays on; then the rest of it, and the follow-on.
        const struct {
            const char* what;
            const char* native;
            std::vector<Val> args;
            bool stops;
        } changed[] = {
            {"seek", "asSndSetTime", {500, 0}, true},
            {"rewind", "asSndReset", {}, false},
        };
        for (const auto& c : changed) {
            SCOPED_TRACE(std::string(k.kind) + ": a " + c.what + " into the changed file");
            // Each time a copy of the file, with its own descriptor.
            const std::string played = c.what + ("_" + k.first);
            {
                std::ifstream in(media_support::ScratchPath(k.first), std::ios::binary);
                media_support::WritePackageFile(
                    played, Bytes(std::istreambuf_iterator<char>(in), {}));
            }
            Root s = loaded(played, 1);
            ReflexCalls calls;
            Root f = reflex(&calls);
            ASSERT_NO_FATAL_FAILURE(PlayUntilTheSwitchIsWritten(s, f, calls, k.next));
            {
                const int fd =
                    open(media_support::ScratchPath(played).c_str(), O_WRONLY | O_TRUNC);
                ASSERT_GE(fd, 0);
                const std::string junk(4096, 'x');
                EXPECT_EQ(write(fd, junk.data(), junk.size()),
                          static_cast<ssize_t>(junk.size()));
                close(fd);
            }
            const int now = number("asSndGetTime", {V(s)});
            std::vector<Val> args{V(s)};
            args.insert(args.end(), c.args.begin(), c.args.end());
            EXPECT_EQ(word(c.native, args), NIL_VALUE);
            machine().pump();
            EXPECT_TRUE(logged("Corrupt file " + played + ".\n"));
            EXPECT_EQ(number("asSndIsPlaying", {V(s)}), c.stops ? 0 : 1);
            EXPECT_NEAR(number("asSndGetTime", {V(s)}), now, 10);
            if (c.stops) {
                ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
            }
            const int rest = firstMs - now;
            expectRestThenNext(Heard(static_cast<std::uint32_t>(rest + 400)), rest, 0);
            EXPECT_EQ(calls.count, 1);
            EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(k.next));
            EXPECT_EQ(word("asSndStop", {V(s)}), s.word());
        }
    }
}

}  // namespace
}  // namespace sound_natives_test
