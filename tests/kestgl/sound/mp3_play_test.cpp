// MP3 files as scripts load them, against libmpg123's decoding of the same
// bytes: lengths with LAME's tag frame, Xing headers without a frame count
// and tags at the end; seeks to the end; streams whose channel mode
// changes; damaged streams; the work of a move while playing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestgl/sound/natives/sound_natives_support.h"
#include "sound/file_sound_buffer.h"
#include "sound/mp3_header.h"

namespace sound_natives_test {
namespace {

namespace mf = media_support;
using tark::NIL_VALUE;

void putLe32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putSyncsafe(Bytes& b, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) b.push_back((v >> shift) & 0x7F);
}

// The 32 bytes of an APE tag's header or footer: the tag's size (items and
// footer) and whether the tag has a header.
Bytes apeBlock(std::uint32_t size, bool hasHeader, bool isHeader) {
    Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    putLe32(b, 2000);
    putLe32(b, size);
    putLe32(b, 1);
    putLe32(b, (hasHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0));
    b.resize(b.size() + 8, 0);
    return b;
}

// An APEv2 tag around the bytes of one item, with its header or without.
Bytes apeTag(const Bytes& item, bool header = true) {
    const auto size = static_cast<std::uint32_t>(item.size() + 32);
    return mf::Concat(
        {header ? apeBlock(size, true, true) : Bytes{}, item, apeBlock(size, header, false)});
}

// The bytes with their last ones replaced by `tail` (text or bytes).
template <class Tail>
Bytes endingIn(Bytes b, const Tail& tail) {
    std::copy(tail.begin(), tail.end(), b.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return b;
}

// A Lyrics3v2 tag with one field holding the bytes.
Bytes lyrics3Tag(const Bytes& field) {
    Bytes t = {'L', 'Y', 'R', 'I', 'C', 'S', 'B', 'E', 'G', 'I', 'N', 'L', 'Y', 'R'};
    const std::string length = std::to_string(100000 + field.size()).substr(1);
    t.insert(t.end(), length.begin(), length.end());
    t.insert(t.end(), field.begin(), field.end());
    const std::string size = std::to_string(1000000 + t.size()).substr(1);
    t.insert(t.end(), size.begin(), size.end());
    for (char c : std::string("LYRICS200")) t.push_back(static_cast<std::uint8_t>(c));
    return t;
}

// An ID3v2.4 tag with a footer, as appended at the end of a file.
Bytes appendedId3v2(const Bytes& body) {
    Bytes head = {'I', 'D', '3', 4, 0, 0x10};
    putSyncsafe(head, static_cast<std::uint32_t>(body.size()));
    Bytes foot = {'3', 'D', 'I', 4, 0, 0x10};
    putSyncsafe(foot, static_cast<std::uint32_t>(body.size()));
    return mf::Concat({head, body, foot});
}

// The milliseconds of sound libmpg123 decodes from the file.
int decodedMs(const std::string& path) {
    int rate = 0, channels = 0;
    const Bytes pcm = mf::ReferenceDecode(path, &rate, &channels);
    return static_cast<int>(static_cast<long long>(pcm.size() / (2 * channels)) * 1000 / rate);
}

// Where LAME's first frame keeps its Xing header.
std::size_t xingAt(const Bytes& mp3) {
    const auto magic =
        std::search(mp3.begin(), mp3.begin() + 64, std::begin("Xing"), std::end("Xing") - 1);
    return static_cast<std::size_t>(magic - mp3.begin());
}

std::uint32_t bigEndian(const Bytes& b, std::size_t at) { return Mp3HeaderWord(b.data() + at); }

using Mp3Play = SoundNativesTest;

// A file's length is what decodes from it: LAME's tag frame ("Info" in
// constant-bitrate files) and a Xing frame without frame count hold no
// sound, tags at the end are no frames even when their items hold some,
// the last bytes of the audio are no tag however they read, and a constant
// bitrate's padded frames are counted, not guessed from the file size.
TEST_F(Mp3Play, LengthsAreWhatDecodes) {
    const auto half = mf::Tone16(44100, 2, 22050);
    const Bytes info = mf::EncodeMp3(half, 44100, 2, 128);
    ASSERT_EQ(std::memcmp(info.data() + 36, "Info", 4), 0);
    const Bytes plain = mf::EncodeMp3(half, 44100, 2, 128, false);

    // 0.1 s under a Xing header that gives only its byte count.
    Bytes xingBytesOnly = mf::EncodeMp3(mf::Tone16(44100, 2, 4410), 44100, 2, 0);
    const std::size_t x = xingAt(xingBytesOnly);
    ASSERT_LT(x, 64u);
    const std::uint32_t bytes = bigEndian(xingBytesOnly, x + 12);
    const int tagFrameBytes = Mp3FrameBytes(DecodeMp3Header(bigEndian(xingBytesOnly, 0)));
    std::fill(xingBytesOnly.begin() + static_cast<std::ptrdiff_t>(x + 4),
              xingBytesOnly.begin() + tagFrameBytes, 0);
    xingBytesOnly[x + 7] = 2;  // bytes only
    for (int i = 0; i < 4; i++)
        xingBytesOnly[x + 8 + i] = static_cast<std::uint8_t>(bytes >> (24 - 8 * i));

    // Tags at the end; an APE item and an ID3v2 frame may be binary, as
    // frames of the stream.
    const Bytes frames = mf::SilentStream(mf::kCd, 4);
    const std::string text = "[00:01.00]la la la";
    const Bytes lyrics(text.begin(), text.end());
    // 626 ms that decode.
    const Bytes tail = mf::EncodeMp3(mf::Tone16(44100, 2, 26500), 44100, 2, 128, false);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"an Info frame", info},
        {"a Xing frame without frame count", xingBytesOnly},
        {"an APEv2 tag and an ID3v1 tag", mf::Concat({plain, apeTag(frames), mf::Id3v1()})},
        {"a Lyrics3v2 tag and an ID3v1 tag", mf::Concat({plain, lyrics3Tag(lyrics), mf::Id3v1()})},
        {"an ID3v2 tag at the end", mf::Concat({plain, appendedId3v2(frames)})},
        {"all three and an ID3v1 tag", mf::Concat({plain, appendedId3v2(frames), apeTag(frames),
                                                   lyrics3Tag(lyrics), mf::Id3v1()})},
        {"3 s at 64 kbit/s mono, frames padded in turn",
         mf::EncodeMp3(mf::Tone16(44100, 1, 3 * 44100), 44100, 1, 64, false)},
        {"an APE tag without its header", mf::Concat({plain, apeTag(lyrics, false)})},
        // The last frame's last bytes read as the end of a tag that would
        // begin inside the frames.
        {"an APE footer claiming 8000 bytes in the audio",
         endingIn(tail, apeBlock(8000, false, false))},
        {"an APE footer of a tag with header in the audio",
         endingIn(tail, apeBlock(8000, true, false))},
        {"LYRICS200 in the audio", endingIn(tail, std::string("000300LYRICS200"))},
        {"3DI in the audio", endingIn(tail, std::string("3DI\x04\x00\x10\x00\x00\x01\x48", 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = mf::WritePackageFile("length.mp3", c.file);
        const int decoded = decodedMs(path);
        ASSERT_GT(decoded, 50);
        Root s = loaded(path, 0);
        // The same frames, each length cut to the millisecond.
        EXPECT_NEAR(number("asSndGetSize", {V(s)}), decoded, 1);
        EXPECT_NEAR(static_cast<double>(buffer(s)->dataBytes.load()),
                    decoded * buffer(s)->Format().avgBytesPerSec / 1000.0,
                    buffer(s)->Format().avgBytesPerSec / 1000.0 + 4);
    }
}

// A seek to the end of a streamed sound lands there and plays what is left,
// whether the stream is found through a Xing table, in proportion, or read
// from a WAV: never from the start.
TEST_F(Mp3Play, ASeekToTheEndLandsThere) {
    // 193 frames of 1152 samples: the last chunk (16 frames) begins in
    // the Xing table's last percent.
    const auto tone = mf::Tone16(44100, 2, 193 * 1152 - 1105 - 576);
    const Bytes vbr = mf::EncodeMp3(tone, 44100, 2, 0);
    ASSERT_EQ(bigEndian(vbr, xingAt(vbr) + 8), 193u);
    const std::string files[] = {
        mf::WritePackageFile("end-vbr.mp3", vbr),
        mf::WritePackageFile("end-cbr.mp3", mf::EncodeMp3(tone, 44100, 2, 128)),
        Wav("end.wav", 2, 44100, 16, 5000),
    };
    const int end = machine().constant("AS_SND_END") >> 1;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Root s = loaded(path, 1);
        ASSERT_TRUE(buffer(s)->streaming);
        const int size = number("asSndGetSize", {V(s)});
        for (int back : {0, 200}) {
            SCOPED_TRACE(back);
            ASSERT_EQ(word("asSndSetTime", {V(s), back, end}), s.word());
            EXPECT_NEAR(number("asSndGetTime", {V(s)}), size - back, 1);
        }
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
        Run(500);
        const std::string blocks = AudibleBlocks(ds::test::takeOutput());
        ds::test::recordOutput(false);
        EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
        // The last 200 ms, in blocks of 10 ms.
        const auto audible = std::count(blocks.begin(), blocks.end(), '#');
        EXPECT_GE(audible, 18) << blocks;
        EXPECT_LE(audible, 21) << blocks;
    }
}

// How far the samples from `from` differ from the decode's from `at` on, at
// most: the largest difference over `count` samples (fewer at the end).
int differenceAt(const std::vector<int>& mixed, std::size_t from, const std::vector<int>& decoded,
                 std::size_t at, std::size_t count) {
    int worst = 0;
    for (std::size_t i = 0; i < count && from + i < mixed.size() && at + i < decoded.size(); i++)
        worst = std::max(worst, std::abs(mixed[from + i] - decoded[at + i]));
    return worst;
}

// A seek plays from the frame that holds the time asked, as the decode of
// the whole file has it there: to the sample in a constant-bitrate stream,
// found from its bitrate with or without an Info frame, and on a frame
// within the seek table's reach in a variable one. The frames before the
// landing are decoded for their bit reservoir, so the samples match from
// the first one played.
TEST_F(Mp3Play, ASeekPlaysFromTheFrameThatHoldsTheTime) {
    // 432 samples past 4 s the tone runs 529 samples into the last frame.
    const auto tone = mf::Tone16(44100, 2, 4 * 44100 + 432);
    struct Kind {
        const char* what;
        int kbps;
        bool infoFrame;
        int reach;  // samples the landing may be off
    } kinds[] = {
        // lame -b 128 -t: 1152 samples late at every time.
        {"CBR without an Info frame", 128, false, 0},
        {"CBR with an Info frame", 128, true, 0},
        // The table's entries are 256ths of the stream, rounded down.
        {"VBR", 0, true, 3 * 1152},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string path =
            mf::WritePackageFile("seek.mp3", mf::EncodeMp3(tone, 44100, 2, k.kbps, k.infoFrame));
        const std::vector<int> decoded = mf::LeftChannel(mf::ReferenceDecode(path));
        ASSERT_EQ(decoded.size() % 1152, 0u);
        // The last frame; in a variable stream the last place whose landing
        // within reach still sounds. Times on 10 ms read back as asked.
        const int last = static_cast<int>(decoded.size() / 1152 - 1) * 1152 - k.reach;
        Root s = loaded(path, 1);
        ASSERT_TRUE(buffer(s)->streaming);
        ASSERT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
        for (int ms : {0, 500, 2000, 3000, 3900, (last + 440) / 441 * 10}) {
            SCOPED_TRACE(ms);
            ASSERT_EQ(word("asSndSetTime", {V(s), ms, 0}), s.word());
            EXPECT_EQ(number("asSndGetTime", {V(s)}), ms);
            ds::test::takeOutput();
            ds::test::recordOutput(true);
            ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
            Run(300);
            const std::vector<int> mixed = mf::LeftChannel(ds::test::takeOutput().bytes);
            ds::test::recordOutput(false);
            ASSERT_EQ(word("asSndStop", {V(s)}), s.word());
            const std::int64_t at = buffer(s)->BytesFromMs(ms) / 4;
            // Two frames from the first sample played: the start of the file
            // is quiet for the encoder's delay.
            constexpr std::size_t kCompared = 2 * 1152;
            // The landing that differs least over the first samples, and by
            // how much over the two frames.
            std::int64_t best = -1;
            int least = 1 << 30;
            for (std::int64_t d = -k.reach - 1152; d <= k.reach + 1152; d++) {
                if (at + d < 0) continue;
                const int diff =
                    differenceAt(mixed, 0, decoded, static_cast<std::size_t>(at + d), 400);
                if (diff < least) least = diff, best = d;
            }
            const auto landing = static_cast<std::size_t>(at + best);
            ASSERT_GT(
                differenceAt(decoded, landing, std::vector<int>(decoded.size()), 0, kCompared),
                5000)
                << "the samples compared are sound";
            EXPECT_LE(differenceAt(mixed, 0, decoded, landing, kCompared), 1);
            EXPECT_LE(std::abs(best), k.reach) << best << " samples off";
            EXPECT_EQ((at + best) % 1152, at % 1152) << "a frame's first sample plays at the time";
        }
    }
}

// The longest run of silent sample frames (every channel 0) in the 16-bit
// mix from frame `from` on, in sample frames of the mix.
std::size_t longestSilence(const ds::test::Output& o, std::size_t from) {
    const std::size_t frame = o.format.blockAlign;
    std::size_t longest = 0, run = 0;
    for (std::size_t at = from * frame; at + frame <= o.bytes.size(); at += frame) {
        const bool silent = std::all_of(o.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        o.bytes.begin() + static_cast<std::ptrdiff_t>(at + frame),
                                        [](std::uint8_t b) { return b == 0; });
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A seek into a streamed sound resumes at once, whatever the stream: the
// frames before the one it lands on are decoded for the main data that
// frame takes from them (the bit reservoir), so the mix after it is never
// silent for as long as a frame plays. The small frames of a VBR stream of
// a steady tone reach furthest back: without them the seek was heard as a
// gap of a sixth of a second and more.
TEST_F(Mp3Play, ASeekResumesWithinAFrame) {
    for (int kbps : {0, 64}) {
        for (int rate : {22050, 44100}) {
            for (int channels : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << (kbps ? "CBR " : "VBR ") << rate << " Hz " << channels);
                const std::string path = mf::WritePackageFile(
                    "resume.mp3",
                    mf::EncodeMp3(mf::Tone16(rate, channels, 4 * rate), rate, channels, kbps));
                Root s = loaded(path, 1);
                auto* mp3 = dynamic_cast<Mp3FileBuffer*>(buffer(s));
                ASSERT_NE(mp3, nullptr);
                ASSERT_TRUE(mp3->streaming);
                ASSERT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
                ds::test::takeOutput();
                ds::test::recordOutput(true);
                ds::test::Output o;
                const auto take = [&o] {
                    const ds::test::Output part = ds::test::takeOutput();
                    o.format = part.format;
                    o.bytes.insert(o.bytes.end(), part.bytes.begin(), part.bytes.end());
                    return o.bytes.size() / std::max<std::size_t>(o.format.blockAlign, 1);
                };
                ASSERT_EQ(word("asSndPlay", {V(s), 0}), s.word());
                Run(300);
                // To the first millisecond of a ring chunk, where the decoding
                // starts: whatever it begins with is heard.
                const std::int64_t chunk = mp3->chunkBytes / mp3->Format().blockAlign;
                std::vector<std::size_t> seeks;
                for (std::int64_t near : {2000, 800}) {
                    const std::int64_t k = near * rate / 1000 / chunk;
                    const std::int64_t ms = (k * chunk * 1000 + rate - 1) / rate;
                    seeks.push_back(take());
                    ASSERT_EQ(word("asSndSetTime", {V(s), static_cast<int>(ms), 0}), s.word());
                    Run(400);
                }
                const std::size_t mixed = take();
                ds::test::recordOutput(false);
                EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
                // One frame's samples, as the mix plays them.
                const std::size_t frame =
                    static_cast<std::size_t>(Mp3SamplesPerFrame(mp3->Source().info.lsf)) *
                    o.format.samplesPerSec / static_cast<std::size_t>(rate);
                for (std::size_t at : seeks) {
                    SCOPED_TRACE(at);
                    ASSERT_GT(mixed, at + frame * 8);
                    EXPECT_LT(longestSilence(o, at), frame);
                }
            }
        }
    }
}

// The frames of a stream, split where each header says its frame ends.
std::vector<Bytes> splitFrames(const Bytes& mp3) {
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + 4 <= mp3.size();) {
        const int size = Mp3FrameBytes(DecodeMp3Header(bigEndian(mp3, at)));
        if (size <= 0 || at + static_cast<std::size_t>(size) > mp3.size()) break;
        frames.emplace_back(mp3.begin() + static_cast<std::ptrdiff_t>(at),
                            mp3.begin() + static_cast<std::ptrdiff_t>(at) + size);
        at += static_cast<std::size_t>(size);
    }
    return frames;
}

// A stream of mono, then stereo, then mono frames (or the other way round,
// as conformance streams switch) loads in its first frame's channel count,
// every frame mixed down or doubled as libmpg123 does when offered only that.
TEST_F(Mp3Play, AStreamWhoseChannelModeChangesKeepsItsFirstFramesChannels) {
    // Without the bit reservoir each frame decodes from its own bytes.
    const std::vector<Bytes> mono =
        splitFrames(mf::EncodeMp3(mf::Tone16(44100, 1, 50 * 1152), 44100, 1, 64, false, false));
    const std::vector<Bytes> stereo =
        splitFrames(mf::EncodeMp3(mf::Tone16(44100, 2, 50 * 1152), 44100, 2, 128, false, false));
    ASSERT_GE(mono.size(), 50u);
    ASSERT_GE(stereo.size(), 50u);
    for (int first : {1, 2}) {
        SCOPED_TRACE(first);
        const std::vector<Bytes>& outer = first == 1 ? mono : stereo;
        const std::vector<Bytes>& inner = first == 1 ? stereo : mono;
        Bytes file;
        for (int i = 0; i < 50; i++) {
            const Bytes& f = (i >= 10 && i < 40 ? inner : outer)[static_cast<std::size_t>(i)];
            file.insert(file.end(), f.begin(), f.end());
        }
        const std::string path = mf::WritePackageFile("modes.mp3", file);
        const Bytes reference = mf::ReferenceDecode(path, nullptr, nullptr, first, 44100);
        ASSERT_EQ(reference.size(), 50u * 1152 * 2 * first);

        Root s = loaded(path, 0);
        SoundBuffer* b = buffer(s);
        ASSERT_EQ(+b->Format().channels, first);
        EXPECT_EQ(number("asSndGetSize", {V(s)}), 50 * 1152 * 1000 / 44100);
        const ds::test::BufferState state = State(b->dsBuffer);
        ASSERT_EQ(state.bytes, b->dataBytes.load());
        ASSERT_LE(state.bytes, reference.size());
        ASSERT_GE(state.bytes + 2 * 2 * 44, reference.size());
        EXPECT_EQ(std::memcmp(state.memory, reference.data(), state.bytes), 0);
    }
}

// Damage to a stream without a Xing header, byte errors scattered over the
// last nine tenths of it, costs its length only what fails to decode: the
// frames are counted past each damaged header, not guessed at the mean size
// of the ones before the first.
TEST_F(Mp3Play, ADamagedStreamIsAsLongAsWhatDecodes) {
    // A second of silence (the smallest frames), then two of a tone.
    std::vector<std::int16_t> samples(2 * 44100, 0);
    const auto tone = mf::Tone16(44100, 2, 2 * 44100);
    samples.insert(samples.end(), tone.begin(), tone.end());
    Bytes mp3 = mf::EncodeMp3(samples, 44100, 2, 0, false);
    for (std::size_t at = mp3.size() / 10; at < mp3.size(); at += 211) mp3[at] ^= 0x55;
    const std::string path = mf::WritePackageFile("damaged.mp3", mp3);
    const int decoded = decodedMs(path);
    ASSERT_GT(decoded, 2500);
    Root s = loaded(path, 0);
    EXPECT_NEAR(number("asSndGetSize", {V(s)}), decoded, decoded * 0.05);
}

// A move while a looping stream plays fills the ring once: over the move
// and the second after it the refills decode at most a ring, the frames
// played and a chunk, also close to the end, where the ring gets the end
// and the next pass.
TEST_F(Mp3Play, AMoveWhilePlayingDecodesOnlyWhatTheRingNeeds) {
    const std::string path = mf::WritePackageFile(
        "moved.mp3", mf::EncodeMp3(mf::Tone16(44100, 2, 10 * 44100), 44100, 2, 128, false));
    Root s = loaded(path, 1);
    auto* mp3 = dynamic_cast<Mp3FileBuffer*>(buffer(s));
    ASSERT_NE(mp3, nullptr);
    ASSERT_TRUE(mp3->streaming);
    const auto frameBytes = static_cast<std::uint32_t>(mp3->Source().pcmBytesPerFrame);
    ASSERT_GT(frameBytes, 0u);
    const std::uint32_t most =
        mp3->dsBytes / frameBytes + (44100 + 1151) / 1152 + mp3->chunkBytes / frameBytes;
    ASSERT_EQ(word("asSndPlay", {V(s), 1}), s.word());
    Run(500);
    for (int ms : {5000, 9500, 9990, 0}) {
        SCOPED_TRACE(ms);
        const std::uint32_t before = mp3->Source().decodedFrames.load();
        ASSERT_EQ(word("asSndSetTime", {V(s), ms, 0}), s.word());
        Run(1000);
        EXPECT_LE(mp3->Source().decodedFrames.load() - before, most);
        EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
    }
}

}  // namespace
}  // namespace sound_natives_test
