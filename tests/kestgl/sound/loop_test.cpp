// Loop points of streamed sounds, heard in the mixed output: a looping
// stream, a looping CIRCULAR memory sound and a looping follow-on file go on
// into their next pass without a hole or a jump, a looping MP3 stream plays
// each pass as it decodes, a loop cleared while playing ends with its pass,
// and their time events, end events and played time follow what plays.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kestgl/sound/natives/sound_natives_support.h"

namespace sound_natives_test {
namespace {

using tark::IntValue;

// Tones of whole periods: a seamless loop of one is a sine without a hole or
// a step, so both show in the mix. A period is 147 frames (300 Hz at
// 44100 Hz). Most lengths below end off the 10 ms steps of the clock, where
// a loop point is not met by a step's end.
constexpr int kPeriod = 147;
constexpr int kAmplitude = 12000;

// `periods` of the tone, 16-bit (each channel the same) or 8-bit mono,
// starting at phase 0.
Bytes periodicPcm(int channels, int bits, int periods) {
    const int frames = periods * kPeriod;
    Bytes b;
    for (int i = 0; i < frames; i++) {
        const double s = std::sin(2 * M_PI * (i % kPeriod) / kPeriod);
        for (int c = 0; c < channels; c++) {
            if (bits == 8) {
                b.push_back(static_cast<std::uint8_t>(std::lround(128 + 47 * s)));
            } else {
                const auto v = static_cast<std::int16_t>(std::lround(kAmplitude * s));
                b.push_back(static_cast<std::uint8_t>(v & 0xFF));
                b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            }
        }
    }
    return b;
}

std::string periodicWav(const std::string& name, int channels, int rate, int bits, int periods) {
    return media_support::WritePackageFile(
        name, media_support::Wave(channels, static_cast<std::uint32_t>(rate), bits,
                                  periodicPcm(channels, bits, periods)));
}

// The left channel of the 16-bit stereo mix.
std::vector<int> leftChannel(const ds::test::Output& o) {
    return media_support::LeftChannel(o.bytes);
}

// What a seamless tone is not: the longest run of quiet samples (a hole),
// and the largest step from one sample to the next (a click), with where
// each lies.
struct Flaws {
    std::size_t quietRun = 0, quietAt = 0;
    int step = 0;
    std::size_t stepAt = 0;
};

Flaws flawsOf(const std::vector<int>& s, int quiet) {
    Flaws f;
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); i++) {
        run = std::abs(s[i]) <= quiet ? run + 1 : 0;
        if (run > f.quietRun) {
            f.quietRun = run;
            f.quietAt = i + 1 - run;
        }
        if (i > 0 && std::abs(s[i] - s[i - 1]) > f.step) {
            f.step = std::abs(s[i] - s[i - 1]);
            f.stepAt = i;
        }
    }
    return f;
}

// At full volume the mix holds the tone at its own amplitude: a sine of
// 147 frames moves at most 2 pi / 147 of it per sample (513 at 12000); the
// one-millisecond fades of a switch add less than half of that.
constexpr int kQuiet = kAmplitude / 50;
constexpr int kMaxStep = 800;
constexpr std::size_t kOneMs = 44;

std::string where(const Flaws& f) {
    return "hole of " + std::to_string(f.quietRun) + " samples at " +
           std::to_string(f.quietAt * 1000 / 44100) + " ms, step of " + std::to_string(f.step) +
           " at " + std::to_string(f.stepAt * 1000 / 44100) + " ms";
}

class LoopPoints : public SoundNativesTest {
protected:
    // Plays the sound looping for ms with the mix recorded; answers its
    // left channel.
    std::vector<int> PlayLooping(const Root& s, std::uint32_t ms) {
        EXPECT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        EXPECT_EQ(word("asSndPlay", {V(s), 1}), s.word());
        Run(ms);
        const std::vector<int> left = leftChannel(ds::test::takeOutput());
        ds::test::recordOutput(false);
        return left;
    }
    // A CIRCULAR memory sound fed that many periods of the tone.
    Root Circular(int channels, int rate, int bits, int periods) {
        Root s = create();
        EXPECT_EQ(word("asSndInit", {V(s), channels, rate, bits, 2}), s.word());
        const Bytes pcm = periodicPcm(channels, bits, periods);
        EXPECT_EQ(word("asSndFeed", {V(s), std::string(pcm.begin(), pcm.end()), 0}), s.word());
        return s;
    }
};

// The usual way to play music: an intro, then a part that loops.
TEST_F(LoopPoints, AnIntroThenALoopingFollowOnPlayWithoutAHole) {
    // 3 s and 1.3 s.
    Root l = loaded(periodicWav("a3.wav", 2, 44100, 16, 900), 1);
    ASSERT_TRUE(buffer(l)->streaming);
    const std::string loopPart = periodicWav("b13.wav", 2, 44100, 16, 390);
    ReflexCalls next, ends;
    Root onNext = reflex(&next), onEnd = reflex(&ends);
    ASSERT_EQ(word("asSndSetCallbackTime", {V(l), V(onEnd), 0, Val::list({-1})}), l.word());
    ASSERT_EQ(word("asSndNext", {V(l), V(onNext), 5, loopPart}), l.word());
    // 3 s of intro, then three passes of the loop and a part of the fourth.
    const std::vector<int> left = PlayLooping(l, 7300);
    ASSERT_GE(left.size(), 7300u * 44);
    const Flaws f = flawsOf(left, kQuiet);
    EXPECT_LE(f.quietRun, kOneMs) << where(f);
    EXPECT_LE(f.step, kMaxStep) << where(f);
    EXPECT_EQ(next.count, 1);
    EXPECT_EQ(next.user, IntValue(5));
    EXPECT_EQ(buffer(l)->Name().path, media_support::ScratchPath(loopPart));
    EXPECT_EQ(number("asSndIsPlaying", {V(l)}), 1);
    // Each pass of the loop ends once (at 4.3, 5.6 and 6.9 s); the time
    // counts in the pass that plays.
    EXPECT_EQ(ends.count, 3);
    EXPECT_NEAR(number("asSndGetTime", {V(l)}), 400, 20);
    EXPECT_EQ(number("asSndGetSize", {V(l)}), 1300);
}

struct LoopCase {
    const char* name;
    bool memory;  // a CIRCULAR sound fed the tone, else a streamed WAV file
    int channels, rate, bits, periods;
    std::uint32_t playMs;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopPointsOf : public LoopPoints, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopPointsOf, HoldNoHoleAndNoStep) {
    const LoopCase& c = GetParam();
    Root s = c.memory ? Circular(c.channels, c.rate, c.bits, c.periods)
                      : loaded(periodicWav(std::string(c.name) + ".wav", c.channels, c.rate, c.bits,
                                           c.periods),
                               1);
    ASSERT_TRUE(buffer(s)->streaming);
    ReflexCalls ends;
    Root onEnd = reflex(&ends);
    ASSERT_EQ(word("asSndSetCallbackTime", {V(s), V(onEnd), 0, Val::list({-1})}), s.word());
    const std::vector<int> left = PlayLooping(s, c.playMs);
    ASSERT_GE(left.size(), c.playMs * 44);
    const Flaws f = flawsOf(left, kQuiet);
    EXPECT_LE(f.quietRun, kOneMs) << where(f);
    EXPECT_LE(f.step, kMaxStep) << where(f);
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
    // One end per pass, and the time within the pass that plays.
    const double passMs = 1000.0 * c.periods * kPeriod / c.rate;
    const int passes = static_cast<int>(c.playMs / passMs);
    EXPECT_EQ(ends.count, passes);
    EXPECT_NEAR(number("asSndGetTime", {V(s)}), c.playMs - passes * passMs, 20);
}

INSTANTIATE_TEST_SUITE_P(Sounds, LoopPointsOf,
                         ::testing::Values(
                             // 3003 ms streamed in a ring of 2 s: the second pass starts about
                             // a second into the ring.
                             LoopCase{"stream", false, 2, 44100, 16, 901, 6300},
                             // 22050 Hz mono 8-bit, 2107 ms: rings of 5512-byte chunks.
                             LoopCase{"stream8", false, 1, 22050, 8, 316, 4400},
                             // Fed 1003 ms, looped in a ring of a quarter second.
                             LoopCase{"circular", true, 2, 44100, 16, 301, 3150},
                             // 103 ms, shorter than the ring: the refills write several passes
                             // into it, and the ring held the end with silence after it before
                             // the play.
                             LoopCase{"short_circular", true, 2, 44100, 16, 31, 1030}),
                         [](const ::testing::TestParamInfo<LoopCase>& i) {
                             return std::string(i.param.name);
                         });

// Time events are posted once per pass at their times, also one a few
// milliseconds after the loop point and one just before it; the end once
// per pass.
TEST_F(LoopPoints, TimeEventsFollowEachPassOfALoop) {
    // 22050 Hz mono 8-bit, 2106.7 ms: just more than the ring of 8 x 5512
    // bytes. Passes end at 2106.7, 4213.3 and 6320 ms.
    Root s = loaded(periodicWav("timed.wav", 1, 22050, 8, 316), 1);
    ASSERT_TRUE(buffer(s)->streaming);
    ReflexCalls calls;
    Root f = reflex(&calls);
    ASSERT_EQ(word("asSndSetCallbackTime", {V(s), V(f), 0, Val::list({5, 1000, 2100, -1})}),
              s.word());
    ASSERT_EQ(word("asSndPlay", {V(s), 1}), s.word());
    struct Checkpoint {
        std::uint32_t atMs;
        int calls;
    };
    std::uint32_t now = 0;
    for (const Checkpoint& c : {Checkpoint{50, 1}, Checkpoint{1050, 2}, Checkpoint{2090, 2},
                                Checkpoint{2150, 5}, Checkpoint{3100, 5}, Checkpoint{3120, 6},
                                Checkpoint{4200, 6}, Checkpoint{4260, 9}, Checkpoint{6380, 13}}) {
        Run(c.atMs - now);
        now = c.atMs;
        EXPECT_EQ(calls.count, c.calls) << "at " << now << " ms";
    }
    EXPECT_NEAR(number("asSndGetTime", {V(s)}), 60, 20);
}

// A follow-on file queued once the refills have written the loop's next pass
// after the end of its data takes that pass's place.
TEST_F(LoopPoints, AFileQueuedAfterTheNextPassIsWrittenPlaysInstead) {
    // 2107 ms, 22050 Hz mono 8-bit: the first refill writes the end and the
    // next pass after it.
    Root s = loaded(periodicWav("first_pass.wav", 1, 22050, 8, 316), 1);
    const std::string second = periodicWav("second_part.wav", 1, 22050, 8, 150);
    EXPECT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
    ds::test::recordOutput(true);
    ASSERT_EQ(word("asSndPlay", {V(s), 1}), s.word());
    Run(1000);
    ReflexCalls next;
    Root f = reflex(&next);
    ASSERT_EQ(word("asSndNext", {V(s), V(f), 0, second}), s.word());
    Run(1600);
    const Flaws flaws = flawsOf(leftChannel(ds::test::takeOutput()), kQuiet);
    ds::test::recordOutput(false);
    EXPECT_LE(flaws.quietRun, kOneMs) << where(flaws);
    EXPECT_LE(flaws.step, kMaxStep) << where(flaws);
    EXPECT_EQ(next.count, 1);
    EXPECT_EQ(buffer(s)->Name().path, media_support::ScratchPath(second));
    // 2600 ms: the second file's first 493 ms.
    EXPECT_NEAR(number("asSndGetTime", {V(s)}), 493, 20);
}

// A loop told to play once stops at the end of the pass that plays, though
// the refills have already written the next pass after it.
TEST_F(LoopPoints, ALoopToldToPlayOnceStopsAtTheEndOfThePass) {
    Root s = Circular(2, 44100, 16, 31);
    ASSERT_EQ(word("asSndPlay", {V(s), 1}), s.word());
    Run(250);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(100);
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
    EXPECT_EQ(number("asSndGetTime", {V(s)}), 0);
}

// While it lives, the device plays on during every unlock of a playing
// buffer, as under emulation where a refill takes as long as a step.
struct SlowWriter {
    explicit SlowWriter(std::uint32_t ms) { ds::test::playDuringLocks(ms); }
    ~SlowWriter() { ds::test::playDuringLocks(0); }
    SlowWriter(const SlowWriter&) = delete;
    SlowWriter& operator=(const SlowWriter&) = delete;
};

// The first mixed sample that is not `pass` played over and over (for
// `passes` passes, then silence); where it lies, or "" when none is.
std::string firstDifference(const std::vector<int>& mixed, const std::vector<int>& pass,
                            std::size_t passes = SIZE_MAX) {
    for (std::size_t i = 0; i < mixed.size(); i++) {
        const std::size_t n = i / pass.size();
        const int expected = n < passes ? pass[i % pass.size()] : 0;
        if (mixed[i] == expected) continue;
        return "pass " + std::to_string(n + 1) + " differs " +
               std::to_string((i % pass.size()) * 1000 / 44100) + " ms in (" +
               std::to_string(mixed[i]) + " for " + std::to_string(expected) + ")";
    }
    return "";
}

// The samples a streamed MP3 plays in a pass: all that decodes, of which
// the sound's length counts whole milliseconds.
std::vector<int> passOf(const std::string& path, const SoundBuffer* b) {
    const std::vector<int> decoded = media_support::LeftChannel(
        media_support::ReferenceDecode(path, nullptr, nullptr, 2, 44100));
    const std::size_t frames = b->dataBytes.load() / b->Format().blockAlign;
    EXPECT_LE(frames, decoded.size());
    EXPECT_GE(frames + 44, decoded.size());
    return decoded;
}

struct Mp3LoopCase {
    const char* name;
    int channels, kbps;  // kbps 0: variable bitrate
    bool infoFrame;
    int frames;
    std::uint32_t playMs;
};

void PrintTo(const Mp3LoopCase& c, std::ostream* os) { *os << c.name; }

class Mp3LoopPoints : public LoopPoints, public ::testing::WithParamInterface<Mp3LoopCase> {};

// Each pass of a looping streamed MP3 is its decode from the first sample,
// also while the device plays on during each refill: after the data end
// the ring gets the next pass's first samples, never what it held a ring
// length before.
TEST_P(Mp3LoopPoints, PlayEachPassAsItDecodes) {
    const Mp3LoopCase& c = GetParam();
    const std::string path = media_support::WritePackageFile(
        std::string(c.name) + ".mp3",
        media_support::EncodeMp3(media_support::Tone16(44100, c.channels, c.frames), 44100,
                                 c.channels, c.kbps, c.infoFrame));
    Root s = loaded(path, 1);
    ASSERT_TRUE(buffer(s)->streaming);
    const std::vector<int> pass = passOf(path, buffer(s));
    std::vector<int> left;
    {
        SlowWriter slow(10);
        left = PlayLooping(s, c.playMs);
    }
    ASSERT_GT(left.size(), 2 * pass.size() + 44100 / 2);
    EXPECT_EQ(firstDifference(left, pass), "");
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3LoopPoints,
                         ::testing::Values(
                             // 3631 ms of lame -b 128 with its Info frame, played for 9077 ms:
                             // stale audio 17 to 41 ms into the second and third passes.
                             Mp3LoopCase{"info_stereo", 2, 128, true, 160127, 9077},
                             // 1814 ms mono at 64 kbit/s without an Info frame: the end falls
                             // inside a refill's chunk.
                             Mp3LoopCase{"cbr_mono", 1, 64, false, 80000, 5000},
                             Mp3LoopCase{"vbr_mono", 1, 0, true, 83000, 5300}),
                         [](const ::testing::TestParamInfo<Mp3LoopCase>& i) {
                             return std::string(i.param.name);
                         });

struct ClearedLoopCase {
    const char* name;
    enum Kind { Wave, Memory, Mp3 } kind;
    std::uint32_t clearMs;  // when asSndPlay(s 0) clears the loop
};

void PrintTo(const ClearedLoopCase& c, std::ostream* os) { *os << c.name; }

class ClearedLoops : public LoopPoints, public ::testing::WithParamInterface<ClearedLoopCase> {};

// A loop cleared while it plays ends with the pass that was playing: the
// passes up to it are heard whole, then silence, though the refills had
// written the next pass after the data end.
TEST_P(ClearedLoops, EndWithThePassThatPlays) {
    const ClearedLoopCase& c = GetParam();
    Root s;
    std::vector<int> pass;
    if (c.kind == ClearedLoopCase::Mp3) {
        const std::string path = media_support::WritePackageFile(
            "cleared.mp3",
            media_support::EncodeMp3(media_support::Tone16(44100, 1, 80000), 44100, 1, 64, false));
        s = loaded(path, 1);
        pass = passOf(path, buffer(s));
    } else {
        // 2106.7 ms streamed, or 103 ms in a CIRCULAR sound.
        const int periods = c.kind == ClearedLoopCase::Wave ? 632 : 31;
        s = c.kind == ClearedLoopCase::Wave
                ? loaded(periodicWav("cleared.wav", 2, 44100, 16, periods), 1)
                : Circular(2, 44100, 16, periods);
        const Bytes pcm = periodicPcm(1, 16, periods);
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
            pass.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
    }
    ASSERT_TRUE(buffer(s)->streaming);
    std::vector<int> left = PlayLooping(s, c.clearMs);
    ds::test::recordOutput(true);
    ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    const std::size_t passes = left.size() / pass.size() + 1;
    Run(static_cast<std::uint32_t>((passes * pass.size() - left.size()) * 1000 / 44100) + 500);
    const std::vector<int> rest = leftChannel(ds::test::takeOutput());
    ds::test::recordOutput(false);
    left.insert(left.end(), rest.begin(), rest.end());
    EXPECT_EQ(firstDifference(left, pass, passes), "");
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

INSTANTIATE_TEST_SUITE_P(Sounds, ClearedLoops,
                         ::testing::Values(
                             // Cleared at 2.5 s: 1 to 48 ms of the third pass after the end.
                             ClearedLoopCase{"wave_second_pass", ClearedLoopCase::Wave, 2500},
                             ClearedLoopCase{"wave_first_pass", ClearedLoopCase::Wave, 500},
                             ClearedLoopCase{"wave_third_pass", ClearedLoopCase::Wave, 4700},
                             ClearedLoopCase{"memory_first_pass", ClearedLoopCase::Memory, 50},
                             ClearedLoopCase{"memory_third_pass", ClearedLoopCase::Memory, 260},
                             ClearedLoopCase{"mp3_first_pass", ClearedLoopCase::Mp3, 500},
                             ClearedLoopCase{"mp3_second_pass", ClearedLoopCase::Mp3, 2300}),
                         [](const ::testing::TestParamInfo<ClearedLoopCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace sound_natives_test
