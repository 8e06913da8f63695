// A streamed file changed in place while it plays: cut short (as
// `truncate -s 1044` leaves a file), cut to nothing, or shortened by a
// header rewritten to claim less. A rewind cannot go back to it: it answers
// nil, reports the file corrupt by the name the script gave, and leaves the
// sound as it was, which plays on from the ring; where the refills then
// find the file's bytes gone, that is reported too and the sound ends.
// Never is the follow-on file played in the changed file's place. WAV and
// MP3 files, with a follow-on queued and without, checked sample by sample
// against the files' own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound_natives_support.h"

// A namespace of its own: the unity build puts this file beside the
// others of the folder.
namespace sound_natives_test::changed_file {
namespace {

namespace mf = media_support;
using tark::NIL_VALUE;

constexpr int kRate = 44100;
// One millisecond of 44100 Hz stereo: the fades of a switch, in samples.
constexpr std::size_t kFade = 2 * 44;

std::vector<int> samples16(const Bytes& pcm) {
    std::vector<int> s(pcm.size() / 2);
    for (std::size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    return s;
}

// How many samples from `from` on match the reference's from `at` on,
// within a unit in the last place.
std::size_t matching(const std::vector<int>& mixed, std::size_t from, const std::vector<int>& ref,
                     std::size_t at) {
    std::size_t n = 0;
    while (from + n < mixed.size() && at + n < ref.size() &&
           std::abs(mixed[from + n] - ref[at + n]) <= 1)
        n++;
    return n;
}

bool silentFrom(const std::vector<int>& mixed, std::size_t from) {
    return std::all_of(mixed.begin() + static_cast<std::ptrdiff_t>(std::min(from, mixed.size())),
                       mixed.end(), [](int v) { return v == 0; });
}

// A sweep from 300 to 900 Hz, so that every stretch of it is found in one
// place only, over a rising level.
std::vector<std::int16_t> sweep(int ms) {
    const int frames = kRate * ms / 1000;
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * 2);
    double phase = 0;
    for (int i = 0; i < frames; i++) {
        const double t = static_cast<double>(i) / frames;
        phase += 2 * M_PI * (300 + 600 * t) / kRate;
        const auto v = static_cast<std::int16_t>((4000 + 6000 * t) * std::sin(phase));
        s[2 * static_cast<std::size_t>(i)] = v;
        s[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(-v);
    }
    return s;
}

// A quiet square wave, the follow-on.
std::vector<std::int16_t> square(int ms) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(kRate) * ms / 1000 * 2);
    for (std::size_t i = 0; i < s.size(); i++) s[i] = (i / 2) % 50 < 25 ? 1500 : -1500;
    return s;
}

enum class Change { Truncated, Emptied, HeaderShortened };

const char* describe(Change c) {
    switch (c) {
        case Change::Truncated: return "cut to 1044 bytes";
        case Change::Emptied: return "cut to nothing";
        case Change::HeaderShortened: return "shortened by its header";
    }
    return "";
}

void writeAt(const std::string& path, std::size_t at, std::uint32_t v, bool bigEndian) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; i++)
        b[i] = static_cast<std::uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, b, 4, static_cast<off_t>(at)), 4);
    close(fd);
}

std::uint32_t bigEndianAt(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

class ChangedFile : public SoundNativesTest {
protected:
    // The played file and its follow-on, of one kind, and the samples each
    // plays (an MP3 follow-on's first two frames are skipped at the switch).
    struct Files {
        std::string x, y;
        Bytes xBytes;
        std::vector<int> xSamples, ySamples;
    };
    Files Make(bool mp3, int xMs) {
        Files f;
        const auto tone = sweep(xMs);
        const auto next = square(1000);
        if (mp3) {
            f.xBytes = mf::EncodeMp3(tone, kRate, 2, 128);
            f.x = mf::WritePackageFile("x.mp3", f.xBytes);
            f.y = mf::WritePackageFile("y.mp3", mf::EncodeMp3(next, kRate, 2, 128));
            f.xSamples = samples16(mf::ReferenceDecode(f.x));
            f.ySamples = samples16(mf::ReferenceDecode(f.y));
            f.ySamples.erase(f.ySamples.begin(), f.ySamples.begin() + 2 * 2 * 1152);
        } else {
            f.xBytes = mf::Wave(2, kRate, 16, mf::ToBytes(tone));
            f.x = mf::WritePackageFile("x.wav", f.xBytes);
            f.y = mf::WritePackageFile("y.wav", mf::Wave(2, kRate, 16, mf::ToBytes(next)));
            f.xSamples = samples16(mf::ToBytes(tone));
            f.ySamples = samples16(mf::ToBytes(next));
        }
        return f;
    }

    void Apply(Change c, const Files& f, bool mp3) {
        const std::string path = mf::ScratchPath(f.x);
        switch (c) {
            case Change::Truncated: ASSERT_EQ(truncate(path.c_str(), 1044), 0); break;
            case Change::Emptied: ASSERT_EQ(truncate(path.c_str(), 0), 0); break;
            case Change::HeaderShortened:
                if (mp3) {
                    // The Info header's frame and byte counts, halved.
                    const auto magic = std::search(f.xBytes.begin(), f.xBytes.begin() + 64,
                                                   std::begin("Info"), std::end("Info") - 1);
                    const auto at = static_cast<std::size_t>(magic - f.xBytes.begin());
                    ASSERT_LT(at, 64u);
                    writeAt(path, at + 8, bigEndianAt(f.xBytes, at + 8) / 2, true);
                    writeAt(path, at + 12, bigEndianAt(f.xBytes, at + 12) / 2, true);
                } else {
                    // The data chunk's size, halved.
                    const std::uint32_t data = static_cast<std::uint32_t>(f.xBytes.size() - 44);
                    writeAt(path, 40, data / 8 * 4, false);
                    writeAt(path, 4, 36 + data / 8 * 4, false);
                }
                break;
        }
    }

    // Plays x (with y queued when `follow`) for `changeMs`, changes it,
    // rewinds at `rewindMs` (or seeks to 500 ms, with `seek`) and plays on
    // until `endMs`, when the sound has ended (the end of a follow-on is
    // found within a chunk of it): the mix from the start, as 16-bit
    // samples. The rewind or the seek answers nil, is reported once and
    // leaves the time where it was; a seek stops the sound, which plays on
    // when asked.
    std::vector<int> PlayChangeAndGoBack(const Files& f, bool mp3, Change c, bool follow,
                                         int changeMs, int rewindMs, int endMs, bool seek = false) {
        Root s = loaded(f.x, 1);
        EXPECT_TRUE(buffer(s)->streaming);
        EXPECT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
        if (follow) {
            EXPECT_EQ(word("asSndNext", {V(s), Val(), 0, f.y}), s.word());
        }
        machine().clearLog();
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
        Run(static_cast<std::uint32_t>(changeMs));
        Apply(c, f, mp3);
        Run(static_cast<std::uint32_t>(rewindMs - changeMs));
        const int before = number("asSndGetTime", {V(s)});
        if (seek) {
            EXPECT_EQ(word("asSndSetTime", {V(s), 500, 0}), NIL_VALUE);
        } else {
            EXPECT_EQ(word("asSndReset", {V(s)}), NIL_VALUE);
        }
        machine().pump();
        EXPECT_EQ(countLines("Corrupt file " + f.x + ".\n"), 1);
        EXPECT_EQ(number("asSndIsPlaying", {V(s)}), seek ? 0 : 1);
        EXPECT_NEAR(number("asSndGetTime", {V(s)}), before, 10);
        if (seek) {
            EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
        }
        Run(static_cast<std::uint32_t>(endMs - rewindMs));
        const std::vector<int> mixed = samples16(ds::test::takeOutput().bytes);
        ds::test::recordOutput(false);
        EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
        EXPECT_EQ(word("asSndStop", {V(s)}), s.word());
        return mixed;
    }

    // The whole of x as it was, uninterrupted (but for the fade into the
    // follow-on in its last millisecond), then the follow-on from its start
    // or silence.
    static void ExpectXThen(const std::vector<int>& mixed, const Files& f, bool follow) {
        const std::size_t end = f.xSamples.size();
        ASSERT_GT(mixed.size(), end + kFade + kRate);
        EXPECT_GE(matching(mixed, 0, f.xSamples, 0), end - (follow ? kFade : 0));
        if (follow) {
            const std::size_t heard = matching(mixed, end + kFade, f.ySamples, kFade);
            EXPECT_GE(heard, f.ySamples.size() - 2 * kFade);
            EXPECT_TRUE(silentFrom(mixed, end + kFade + heard + kFade));
        } else {
            EXPECT_TRUE(silentFrom(mixed, end));
        }
    }
};

// All of the file was in the ring when it changed: after the failed rewind
// the rest of it plays as it was, then the follow-on from its start, or
// silence. (Files a little longer than the ring, which holds 2 s of the WAV
// and 3.3 s of the MP3 stream: shorter ones would play from a static
// buffer.)
TEST_F(ChangedFile, ARewindFailsAndTheRingPlaysOn) {
    for (bool mp3 : {false, true}) {
        const int length = mp3 ? 4000 : 2500;
        const Files f = Make(mp3, length);
        for (Change c : {Change::Truncated, Change::Emptied, Change::HeaderShortened}) {
            for (bool follow : {true, false}) {
                SCOPED_TRACE(std::string(mp3 ? "MP3 " : "WAV ") + describe(c) +
                             (follow ? ", a follow-on queued" : ""));
                // Rewritten each time: the change took the last one.
                mf::WritePackageFile(f.x, f.xBytes);
                ExpectXThen(PlayChangeAndGoBack(f, mp3, c, follow, 1000, 1200, length + 1600), f,
                            follow);
            }
        }
    }
}

// A seek back into the changed file fails as the rewind does, the sound
// stopped where it was; played again, it goes on from there.
TEST_F(ChangedFile, ASeekFailsAsTheRewindDoes) {
    for (bool mp3 : {false, true}) {
        const int length = mp3 ? 4000 : 2500;
        const Files f = Make(mp3, length);
        for (Change c : {Change::Truncated, Change::HeaderShortened}) {
            for (bool follow : {true, false}) {
                SCOPED_TRACE(std::string(mp3 ? "MP3 " : "WAV ") + describe(c) +
                             (follow ? ", a follow-on queued" : ""));
                mf::WritePackageFile(f.x, f.xBytes);
                ExpectXThen(PlayChangeAndGoBack(f, mp3, c, follow, 1000, 1200, length + 1600, true),
                            f, follow);
            }
        }
    }
}

// The file was still being read when it was cut short: after the failed
// rewind the ring plays on until the refills find its bytes gone, which is
// reported, and the sound ends there; the follow-on is not played.
TEST_F(ChangedFile, WhereTheRefillsFindTheBytesGoneTheSoundEnds) {
    for (bool mp3 : {false, true}) {
        const Files f = Make(mp3, 6000);
        for (Change c : {Change::Truncated, Change::Emptied}) {
            for (bool follow : {true, false}) {
                SCOPED_TRACE(std::string(mp3 ? "MP3 " : "WAV ") + describe(c) +
                             (follow ? ", a follow-on queued" : ""));
                mf::WritePackageFile(f.x, f.xBytes);
                const std::vector<int> mixed =
                    PlayChangeAndGoBack(f, mp3, c, follow, 1050, 1100, 2600);
                EXPECT_EQ(countLines("Corrupt file " + f.x + ".\n"), 2);
                // Uninterrupted past the rewind, up to a refill after it.
                const std::size_t heard = matching(mixed, 0, f.xSamples, 0);
                EXPECT_GE(heard, std::size_t{2} * kRate * 1100 / 1000);
                EXPECT_LE(heard, std::size_t{2} * kRate * 1600 / 1000);
                EXPECT_TRUE(silentFrom(mixed, heard + 1)) << heard;
            }
        }
    }
}

}  // namespace
}  // namespace sound_natives_test::changed_file
