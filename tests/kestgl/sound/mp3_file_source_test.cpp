// MP3 files as sound sources: opening, lengths, the decoded samples against
// libmpg123 alone, seeks through the Xing table, errors, follow-on files;
// and the buffers that play them under the device's manual clock.
#include "sound/mp3_file_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kestgl/sound/media_support.h"
#include "kestgl/sound/sound_file_support.h"
#include "sound/file_sound_buffer.h"
#include "sound/mp3_header.h"

using namespace media_support;

namespace {

Bytes readAll(Mp3FileSource& m, std::uint32_t piece) {
    Bytes all;
    std::vector<std::uint8_t> buf(piece);
    for (int guard = 0; guard < 100000; guard++) {
        const int got = m.Read(buf.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
    return all;
}

// Frame start offsets of a stream, walked header by header.
std::vector<std::int64_t> frameStarts(const Bytes& b, std::int64_t first) {
    std::vector<std::int64_t> starts;
    for (std::int64_t at = first; at + 4 <= static_cast<std::int64_t>(b.size());) {
        const Mp3Header h = DecodeMp3Header(Mp3HeaderWord(b.data() + at));
        const int size = Mp3FrameBytes(h);
        if (!IsPlayableMp3Frame(h) || size <= 0) break;
        starts.push_back(at);
        at += size;
    }
    return starts;
}

class Mp3FileSourceTest : public SoundFileTest {
protected:
    // A second and a half of 44100 Hz stereo, CBR 128 kbps and VBR.
    static void SetUpTestSuite() {
        const auto tone = Tone16(44100, 2, 66150);
        cbr_ = new Bytes(EncodeMp3(tone, 44100, 2, 128));
        vbr_ = new Bytes(EncodeMp3(tone, 44100, 2, 0));
    }
    static void TearDownTestSuite() {
        delete cbr_;
        delete vbr_;
    }
    static Bytes* cbr_;
    static Bytes* vbr_;
};
Bytes* Mp3FileSourceTest::cbr_ = nullptr;
Bytes* Mp3FileSourceTest::vbr_ = nullptr;
using Mp3FileBufferTest = Mp3FileSourceTest;

TEST_F(Mp3FileBufferTest, FormatsFramesAndChunks) {
    struct Case {
        int rate, channels;
        int pcmPerFrame, blockAlign;
        std::uint32_t chunk;
    } cases[] = {
        {44100, 2, 4608, 4, 73728}, {22050, 1, 1152, 2, 9216}, {48000, 1, 2304, 2, 18432},
        {16000, 2, 2304, 4, 36864}, {24000, 1, 1152, 2, 9216}, {32000, 2, 4608, 4, 73728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels);
        const std::string path = WriteFile(
            "format.mp3", EncodeMp3(Tone16(c.rate, c.channels, 4000), c.rate, c.channels, 32));
        EXPECT_TRUE(IsMp3File(FileSound(path)));
        Mp3FileBuffer m(false);
        ASSERT_TRUE(m.Open(FileSound(path)));
        EXPECT_EQ(m.Source().pcmBytesPerFrame, c.pcmPerFrame);
        EXPECT_EQ(+m.Format().blockAlign, c.blockAlign);
        EXPECT_EQ(+m.Format().bitsPerSample, 16);
        EXPECT_EQ(+m.Format().samplesPerSec, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(m.chunkBytes, c.chunk);
        EXPECT_EQ(m.Kind(), SourceKind::Mp3);
    }
}

TEST_F(Mp3FileBufferTest, LengthsOfHandMadeStreams) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t ms, dataBytes;
    } cases[] = {
        {"100 frames", SilentStream(kCd, 100), 2612, 460756},
        {"with an ID3v1 tag", Concat({SilentStream(kCd, 100), Id3v1()}), 2612, 460756},
        {"after an ID3v2.4 tag", Concat({Id3v2(4, 3000), SilentStream(kCd, 100)}), 2612, 460756},
        {"a Xing header of 200 frames",
         Concat({XingFrame(kCd, 15, 200, 83400), SilentStream(kCd, 99)}), 5224, 921512},
        // The Xing frame holds no sound: 99 frames.
        {"a Xing header without frames",
         Concat({XingFrame(kCd, 6, 0, 83400), SilentStream(kCd, 99)}), 2586, 456168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("length.mp3", c.bytes);
        Mp3FileBuffer m(false);
        ASSERT_TRUE(m.Open(FileSound(path)));
        EXPECT_EQ(m.GetLengthMs(), c.ms);
        EXPECT_EQ(m.dataBytes.load(), c.dataBytes);
    }
}

TEST_F(Mp3FileBufferTest, RefusedFiles) {
    const char* message =
        "Mp3 file not supported, frequency must be 16000, 22050, 32000, 24000, 44100 or 48000 Hz.";
    const std::string low = WriteFile("11025.mp3", SilentStream(HeaderWord(0, 8, 0, 0, false), 20));
    Mp3FileBuffer m(false);
    EXPECT_FALSE(m.Open(FileSound(low)));
    EXPECT_TRUE(logged(message));
    EXPECT_TRUE(IsMp3File(FileSound(low)));  // a stream, only not one that plays

    const std::string junk = WriteFile("junk.mp3", Bytes(3000, 0x55));
    EXPECT_FALSE(m.Open(FileSound(junk)));
    EXPECT_FALSE(IsMp3File(FileSound(junk)));
    // Xing claiming hours of sound in a few frames is not believed.
    const std::string lying =
        WriteFile("lying.mp3", Concat({XingFrame(kCd, 3, 0x7FFFFFFF, 100), SilentStream(kCd, 3)}));
    ASSERT_TRUE(m.Open(FileSound(lying)));
    EXPECT_LT(m.GetLengthMs(), 200u);
    EXPECT_FALSE(m.Open(SoundName(nullptr)));
    EXPECT_FALSE(m.Open(FileSound(ScratchPath("absent.mp3"))));
    EXPECT_FALSE(m.Source().Rewind());
    EXPECT_FALSE(m.Source().Seek(0));
}

TEST_F(Mp3FileSourceTest, DecodedSamplesAreLibmpg123s) {
    for (const Bytes* mp3 : {cbr_, vbr_}) {
        SCOPED_TRACE(mp3 == cbr_ ? "CBR" : "VBR");
        const std::string path = WriteFile("decode.mp3", *mp3);
        const Bytes reference = ReferenceDecode(path);
        ASSERT_GT(reference.size(), 66150u * 4);
        Mp3FileSource m;
        ASSERT_TRUE(m.Open(FileSound(path)));
        // In chunks, and in pieces that split frames.
        EXPECT_TRUE(readAll(m, m.ChunkBytes()) == reference);
        ASSERT_TRUE(m.Rewind());
        EXPECT_TRUE(readAll(m, 1000) == reference);
        // The length is the sound's, cut to the millisecond (the tag frame
        // holds none).
        EXPECT_GE(m.DataBytes(), reference.size() - 177);
        EXPECT_LE(m.DataBytes(), reference.size());
    }
}

// The largest difference between the first n bytes of 16-bit samples and
// the reference's from byte `at` on (n is within both).
int worstDifference(const Bytes& got, const Bytes& reference, std::size_t at, std::size_t n) {
    int worst = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const int x = static_cast<std::int16_t>(got[i] | got[i + 1] << 8);
        const int y = static_cast<std::int16_t>(reference[at + i] | reference[at + i + 1] << 8);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

TEST_F(Mp3FileSourceTest, SeekThroughTheXingTable) {
    const std::string path = WriteFile("seek.mp3", *vbr_);
    const Bytes reference = ReferenceDecode(path);
    Mp3FileSource m;
    ASSERT_TRUE(m.Open(FileSound(path)));
    ASSERT_EQ(m.info.vbr, 1);
    ASSERT_TRUE(m.xing.flags & kXingToc);
    const std::vector<std::int64_t> starts = frameStarts(*vbr_, m.info.firstFrameOffset);
    for (int percent : {50, 20, 70}) {
        SCOPED_TRACE(percent);
        const std::uint32_t a = m.DataBytes() / 100 * percent;
        // The table's entry for the percentage, between it and the next.
        const double p = 100.0 * a / m.DataBytes();
        const int i = static_cast<int>(p);
        const double fa = m.xing.toc[i], fb = m.xing.toc[i + 1];
        const std::int64_t target =
            m.info.firstFrameOffset +
            static_cast<std::int64_t>((fa + (p - i) * (fb - fa)) * m.info.streamBytes / 256);
        ASSERT_TRUE(m.Seek(a));
        // The read goes on from the first frame at or after the target.
        std::size_t k = 0;
        while (k < starts.size() && starts[k] < target) k++;
        ASSERT_LT(k, starts.size());
        // Frame k of the file is decoded frame k - 1 (the tag frame has no
        // sound): libmpg123's own samples from its first on, but for the
        // last bit of the synthesis' rounding.
        Bytes got(4608 * 4);
        ASSERT_EQ(m.Read(got.data(), static_cast<std::uint32_t>(got.size())),
                  static_cast<int>(got.size()));
        ASSERT_LE((k - 1) * 4608 + got.size(), reference.size());
        EXPECT_LE(worstDifference(got, reference, (k - 1) * 4608, got.size()), 1);
    }
    EXPECT_FALSE(m.Seek(-1));
    EXPECT_FALSE(m.Seek(std::int64_t{m.DataBytes()} + 1));
}

// A frame takes part of its main data from the frames before it (the bit
// reservoir): a seek decodes those too and drops their output, so that the
// frame it lands on sounds from its first sample as in the whole stream,
// never as silence. The small frames of a VBR stream of a steady tone take
// theirs from many frames back, a dozen and more at 22050 Hz.
TEST_F(Mp3FileSourceTest, ASeekSoundsFromTheFrameItLandsOn) {
    for (int kbps : {0, 64}) {
        for (int rate : {22050, 44100}) {
            for (int channels : {1, 2}) {
                SCOPED_TRACE(testing::Message()
                             << (kbps ? "CBR " : "VBR ") << rate << " Hz " << channels);
                const Bytes mp3 = EncodeMp3(Tone16(rate, channels, 3 * rate), rate, channels, kbps);
                const std::string path = WriteFile("landing.mp3", mp3);
                const Bytes reference = ReferenceDecode(path);
                Mp3FileSource m;
                ASSERT_TRUE(m.Open(FileSound(path)));
                ASSERT_EQ(m.info.vbr, kbps ? 0 : 1);
                const auto frame = static_cast<std::size_t>(m.pcmBytesPerFrame);
                const std::vector<std::int64_t> starts = frameStarts(mp3, m.info.firstFrameOffset);
                for (int ms : {800, 2000}) {
                    SCOPED_TRACE(ms);
                    const std::int64_t a = m.Format().avgBytesPerSec / 1000 * ms;
                    const std::int64_t target = Mp3SeekTarget(m.info, m.xing, a, m.DataBytes());
                    std::size_t k = 0;
                    while (k < starts.size() && starts[k] < target) k++;
                    ASSERT_LT(k, starts.size());
                    ASSERT_TRUE(m.Seek(a));
                    Bytes got(frame * 4);
                    ASSERT_EQ(m.Read(got.data(), static_cast<std::uint32_t>(got.size())),
                              static_cast<int>(got.size()));
                    ASSERT_LE((k - 1) * frame + got.size(), reference.size());
                    EXPECT_LE(worstDifference(got, reference, (k - 1) * frame, got.size()), 1);
                }
            }
        }
    }
}

TEST_F(Mp3FileSourceTest, DamagedStreamsResynchroniseOrEnd) {
    // Junk in the middle: the read skips it and goes on.
    Bytes damaged(*cbr_);
    const std::vector<std::int64_t> starts = frameStarts(damaged, 0);
    ASSERT_GT(starts.size(), 40u);
    for (std::int64_t i = starts[20] + 4; i < starts[23]; i++) damaged[i] = 0xFF;
    const std::string path = WriteFile("damaged.mp3", damaged);
    Mp3FileSource m;
    ASSERT_TRUE(m.Open(FileSound(path)));
    const Bytes pcm = readAll(m, m.ChunkBytes());
    EXPECT_GT(pcm.size(), (starts.size() - 10) * 4608);

    // Nothing but junk after the first frames ends the data. (A first
    // frame followed by junk is no stream at all.)
    const std::string hopeless =
        WriteFile("hopeless.mp3", Concat({SilentStream(kCd, 2), Bytes(200000, 0xFF)}));
    ASSERT_TRUE(m.Open(FileSound(hopeless)));
    std::vector<std::uint8_t> buf(m.ChunkBytes());
    const int got = m.Read(buf.data(), m.ChunkBytes());
    EXPECT_LE(got, 2 * 4608);
}

TEST_F(Mp3FileSourceTest, OpenNextSwapsOnlyForAGoodFile) {
    const std::string a = WriteFile("next-a.mp3", *cbr_);
    const std::string b = WriteFile("next-b.mp3", *vbr_);
    const std::string mono =
        WriteFile("next-mono.mp3", EncodeMp3(Tone16(44100, 1, 8000), 44100, 1, 64));
    const std::string junk = WriteFile("next-junk.mp3", Bytes(500, 1));
    const Bytes refA = ReferenceDecode(a), refB = ReferenceDecode(b);
    Mp3FileSource m;
    ASSERT_TRUE(m.Open(FileSound(a)));
    const ds::WaveFormat layout = m.Format();
    Bytes head(4608 * 3);
    ASSERT_EQ(m.Read(head.data(), 4608 * 3), 4608 * 3);
    for (const std::string& bad : {mono, junk, ScratchPath("absent.mp3")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.OpenNext(FileSound(bad), &layout));
        EXPECT_EQ(m.Name().path, a);
    }
    Bytes more(4608);
    ASSERT_EQ(m.Read(more.data(), 4608), 4608);
    EXPECT_EQ(std::memcmp(more.data(), refA.data() + 3 * 4608, 4608), 0);

    ASSERT_TRUE(m.OpenNext(FileSound(b), &layout));
    EXPECT_EQ(m.Name().path, b);
    EXPECT_GE(m.DataBytes(), refB.size() - 177);
    // The switch skips the new file's first two frames.
    const Bytes rest = readAll(m, 4608);
    EXPECT_TRUE(rest == Bytes(refB.begin() + 2 * 4608, refB.end()));
}

TEST_F(Mp3FileBufferTest, CompatibilityOfAnotherFile) {
    const std::string a = WriteFile("compat-a.mp3", *cbr_);
    const std::string b = WriteFile("compat-b.mp3", *vbr_);
    const std::string slow =
        WriteFile("compat-slow.mp3", EncodeMp3(Tone16(22050, 2, 8000), 22050, 2, 64));
    Mp3FileBuffer m(false);
    ASSERT_TRUE(m.Open(FileSound(a)));
    EXPECT_TRUE(m.CheckCompatible(FileSound(b)));
    EXPECT_FALSE(m.CheckCompatible(FileSound(slow)));
    EXPECT_TRUE(
        logged("Wave file " + slow + " have different audio properties than " + a + ".", 0));
    EXPECT_FALSE(m.CheckCompatible(SoundName(nullptr)));
}

TEST_F(Mp3FileSourceTest, ParseFrameInfoFillsTheStreamInfo) {
    Mp3FileSource m;
    const Bytes frame = SilentFrame(HeaderWord(3, 9, 0, 1, false));
    EXPECT_EQ(m.ParseFrameInfo(frame.data(), frame.size()), 418);
    EXPECT_EQ(m.info.channels, 2);
    EXPECT_EQ(m.info.rate, 44100);
    EXPECT_EQ(m.info.bitrate, 128000);
    EXPECT_EQ(m.ParseFrameInfo(frame.data(), 3), 0);
}

// Static and streaming MP3 sounds play libmpg123's samples.
TEST_F(Mp3FileBufferTest, StaticAndStreamingPlayback) {
    const std::string path = WriteFile("play.mp3", *cbr_);
    const Bytes reference = ReferenceDecode(path);
    std::vector<std::int16_t> expected(reference.size() / 2);
    std::memcpy(expected.data(), reference.data(), reference.size());
    expected = Trimmed(expected);
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        Mp3FileBuffer m(true);
        ASSERT_TRUE(m.Open(FileSound(path)));
        if (streaming) {
            ASSERT_TRUE(m.CreateStreaming(0x18180));
            ASSERT_TRUE(m.Restart());
        } else {
            ASSERT_TRUE(m.CreateStatic(0x18180));
            ASSERT_TRUE(m.Fill(0, m.dsBytes));
        }
        // All of it, but for the part of the last millisecond the length
        // leaves out (44 frames of 2 samples).
        const std::vector<std::int16_t> out = Trimmed(Play(m, 2500));
        ASSERT_LE(out.size(), expected.size());
        ASSERT_GE(out.size() + 88, expected.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
        EXPECT_FALSE(m.IsPlaying());
    }
}

}  // namespace
