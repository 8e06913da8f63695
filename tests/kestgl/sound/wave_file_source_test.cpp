// WAV files and resources as sound sources: opening, reading, seeking,
// follow-on files; and the buffers that play them under the device's manual
// clock.
#include "sound/wave_file_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kestgl/sound/media_support.h"
#include "kestgl/sound/sound_file_support.h"
#include "sound/file_sound_buffer.h"

using namespace media_support;

namespace {

// Byte i is i * 7 + i / 251, cut to 8 bits. The quotient breaks the 256-byte period that i * 7
// alone has: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the cut. Data read from 256
// bytes too far on therefore does not compare equal.
Bytes fileCounting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

// Collects from where the source stands, not from its start, so a caller that has read or sought
// gets only the rest. A result of 0 ends the loop; a negative one also fails the test. The guard
// stops a source that never reports its end after 100000 reads.
Bytes readAll(WaveFileSource& w, std::uint32_t piece) {
    Bytes all;
    std::vector<std::uint8_t> buf(piece);
    for (int guard = 0; guard < 100000; guard++) {
        const int got = w.Read(buf.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
    return all;
}

using WaveFileSourceTest = SoundFileTest;
using WaveFileBufferTest = SoundFileTest;

TEST_F(WaveFileBufferTest, ChunkSizesAndLengths) {
    // A chunk is a quarter second of bytes, cut to whole frames but never below one: 22050 / 4
    // gives 5512, while 3 / 4 would give 0 and becomes 1. Lengths are rounded down too: 10000
    // bytes at 176400 bytes a second are 56.7 ms, expected as 56.
    struct Case {
        int channels, bits;
        std::uint32_t rate, chunk, lengthMs;
    } cases[] = {
        {1, 8, 22050, 5512, 453}, {2, 16, 44100, 44100, 56}, {1, 16, 8000, 4000, 625},
        {2, 8, 11025, 5512, 453}, {1, 8, 3, 1, 3333333},  // a quarter second is less than a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << "x" << c.bits);
        const std::string path =
            WriteFile("chunks.wav", Wave(c.channels, c.rate, c.bits, fileCounting(10000)));
        WaveFileBuffer w(false);
        ASSERT_TRUE(w.Open(FileSound(path)));
        EXPECT_EQ(w.chunkBytes, c.chunk);
        EXPECT_EQ(w.dataBytes.load(), 10000u);
        EXPECT_EQ(w.GetLengthMs(), c.lengthMs);
        EXPECT_EQ(w.Name().path, path);
        EXPECT_EQ(w.Kind(), SourceKind::Wave);
    }
}

TEST_F(WaveFileSourceTest, ReadsTheDataInAnyPieces) {
    const Bytes pcm = fileCounting(3001);
    const std::string path = WriteFile("read.wav", Wave(1, 8000, 8, pcm));
    // 3001 is a multiple of none of these but 1, so the other sizes end on a short read. The last
    // two exceed the whole data and get it in one read.
    for (std::uint32_t piece : {1u, 7u, 1000u, 8192u, 20000u}) {
        SCOPED_TRACE(piece);
        WaveFileSource w;
        ASSERT_TRUE(w.Open(FileSound(path)));
        EXPECT_EQ(readAll(w, piece), pcm);
        EXPECT_EQ(w.RemainingBytes(), 0u);
    }
    // A source that was never opened answers 0, as at the end of data, and not the negative result
    // of a failure.
    WaveFileSource closed;
    std::uint8_t b[4];
    EXPECT_EQ(closed.Read(b, 4), 0);
}

TEST_F(WaveFileSourceTest, SeekAndRewind) {
    const Bytes pcm = fileCounting(4000);
    const std::string path = WriteFile("seek.wav", Wave(1, 8000, 8, pcm));
    WaveFileSource w;
    ASSERT_TRUE(w.Open(FileSound(path)));
    // The samples start after 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
    // Seek offsets count from there, not from the start of the file.
    EXPECT_EQ(w.dataChunk.dataOffset, 44u);
    ASSERT_TRUE(w.Seek(1000));
    EXPECT_EQ(w.RemainingBytes(), 3000u);
    std::uint8_t b[16];
    ASSERT_EQ(w.Read(b, 16), 16);
    EXPECT_EQ(std::memcmp(b, pcm.data() + 1000, 16), 0);
    // Beyond the data, and negative: refused, nothing moves.
    EXPECT_FALSE(w.Seek(4001));
    EXPECT_FALSE(w.Seek(-1));
    // 3000 bytes were left after the seek and 16 have been read since, so the refused seeks must
    // leave 2984.
    EXPECT_EQ(w.RemainingBytes(), 2984u);
    // The end itself is a valid position, unlike 4001; a read there gives 0.
    ASSERT_TRUE(w.Seek(4000));
    EXPECT_EQ(w.Read(b, 16), 0);
    ASSERT_TRUE(w.Rewind());
    EXPECT_EQ(readAll(w, 999), pcm);
    w.Close();
    EXPECT_FALSE(w.Rewind());
    EXPECT_FALSE(w.Seek(0));
}

TEST_F(WaveFileSourceTest, ResourcesOfTheHostProgram) {
    const Bytes pcm = fileCounting(500);
    kern::addResource("chime", "WAV", Wave(1, 22050, 8, pcm));
    kern::addResource("bell", "WAVE", Wave(2, 22050, 16, pcm));
    // The bytes are a good wave image, so only the resource type can be the reason for refusing
    // it.
    kern::addResource("text", "TEXT", Wave(1, 22050, 8, pcm));
    WaveFileSource w;
    ASSERT_TRUE(w.Open(SoundName::Resource("chime")));
    EXPECT_EQ(readAll(w, 64), pcm);
    // Opened over the chime without a Close between: Open must replace the source it holds.
    ASSERT_TRUE(w.Open(SoundName::Resource("bell")));
    // The plus passes a promoted value, so the macro binds no reference to the field of the format
    // structure.
    EXPECT_EQ(+w.Format().channels, 2);
    EXPECT_FALSE(w.Open(SoundName::Resource("text")));
    EXPECT_TRUE(IsPcmWaveFile(SoundName::Resource("chime")));
    EXPECT_FALSE(IsPcmWaveFile(SoundName::Resource("text")));
    // A file is not looked for among the resources, nor a resource among
    // the files.
    EXPECT_FALSE(w.Open(SoundName("chime")));
    const std::string file = WriteFile("file.wav", Wave(1, 22050, 8, pcm));
    EXPECT_FALSE(w.Open(SoundName::Resource(file)));
    EXPECT_FALSE(IsPcmWaveFile(SoundName::Resource(file)));
}

TEST_F(WaveFileSourceTest, RefusedSources) {
    // Cutting the 16-byte PCM block to 14 removes its last field, the bits per sample.
    Bytes oldFmt = PcmFmt(1, 8000, 8);
    oldFmt.resize(14);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not RIFF", Bytes(100, 'x')},
        {"a fmt of 14 bytes", Riff({Chunk("fmt ", oldFmt), Chunk("data", fileCounting(10))})},
        {"float samples",
         Riff({Chunk("fmt ", FmtBlock(3, 1, 8000, 32000, 4, 32)), Chunk("data", fileCounting(8))})},
        {"no block align",
         Riff({Chunk("fmt ", FmtBlock(1, 1, 8000, 8000, 0, 8)), Chunk("data", fileCounting(8))})},
        {"no data", Riff({Chunk("fmt ", PcmFmt(1, 8000, 8))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("refused.wav", c.bytes);
        WaveFileSource w;
        EXPECT_FALSE(w.Open(FileSound(path)));
        // A refused Open must leave no file handle behind.
        EXPECT_EQ(w.Hmmio(), 0u);
        // IsPcmWaveFile must refuse every case but the one without data, where either answer
        // passes: that file has a proper PCM fmt, and only Open is required to refuse it.
        EXPECT_FALSE(IsPcmWaveFile(FileSound(path)) && std::string(c.what) != "no data");
    }
    WaveFileSource w;
    EXPECT_FALSE(w.Open(SoundName(nullptr)));
    EXPECT_FALSE(w.Open(FileSound(ScratchPath("absent.wav"))));
    EXPECT_FALSE(IsPcmWaveFile(FileSound(ScratchPath("absent.wav"))));
}

TEST_F(WaveFileSourceTest, AShortFileEndsWhereItsBytesEnd) {
    Bytes image = Wave(1, 8000, 8, fileCounting(1000));
    image.resize(44 + 600);  // the data chunk still claims 1000 bytes
    const std::string path = WriteFile("short.wav", image);
    WaveFileSource w;
    ASSERT_TRUE(w.Open(FileSound(path)));
    EXPECT_EQ(w.DataBytes(), 600u);
    EXPECT_EQ(readAll(w, 256).size(), 600u);
}

TEST_F(WaveFileBufferTest, CompatibilityOfAnotherFile) {
    const std::string a = WriteFile("a.wav", Wave(1, 44100, 16, fileCounting(100)));
    const std::string same = WriteFile("same.wav", Wave(1, 44100, 16, fileCounting(300)));
    const std::string slow = WriteFile("slow.wav", Wave(1, 22050, 16, fileCounting(100)));
    WaveFileBuffer w(false);
    ASSERT_TRUE(w.Open(FileSound(a)));
    // Only the layout has to agree; the lengths, 300 bytes against 100, may differ.
    EXPECT_TRUE(w.CheckCompatible(FileSound(same)));
    EXPECT_FALSE(w.CheckCompatible(FileSound(slow)));
    EXPECT_TRUE(
        logged("Wave file " + slow + " have different audio properties than " + a + ".", 0));
    EXPECT_FALSE(w.CheckCompatible(FileSound(ScratchPath("absent.wav"))));
}

TEST_F(WaveFileSourceTest, OpenNextSwapsOnlyForAGoodFile) {
    const Bytes first = fileCounting(1000), second = fileCounting(700);
    const std::string a = WriteFile("first.wav", Wave(1, 8000, 8, first));
    const std::string b = WriteFile("second.wav", Wave(1, 8000, 8, second));
    const std::string stereo = WriteFile("stereo.wav", Wave(2, 8000, 8, second));
    const std::string broken = WriteFile("broken.wav", Bytes(64, 'x'));
    WaveFileSource w;
    ASSERT_TRUE(w.Open(FileSound(a)));
    // A copy, so it still describes the first file after OpenNext has changed the source.
    const ds::WaveFormat layout = w.Format();
    std::uint8_t head[100];
    ASSERT_EQ(w.Read(head, 100), 100);
    // Three ways to fail: not a wave file, a wave file of another layout, and no file at all.
    // After each, the name and the 900 unread bytes must be those of the first file.
    for (const std::string& bad : {broken, stereo, ScratchPath("absent.wav")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(w.OpenNext(FileSound(bad), &layout));
        EXPECT_EQ(w.Name().path, a);
        EXPECT_EQ(w.RemainingBytes(), 900u);
    }
    // Reading on from byte 100 shows that the old file is still open at its old place, beyond what
    // the counters say.
    EXPECT_EQ(readAll(w, 64), Bytes(first.begin() + 100, first.end()));
    ASSERT_TRUE(w.OpenNext(FileSound(b), &layout));
    EXPECT_EQ(w.Name().path, b);
    EXPECT_EQ(w.DataBytes(), 700u);
    EXPECT_EQ(readAll(w, 64), second);
    // Without a layout to keep, any PCM file is taken.
    ASSERT_TRUE(w.OpenNext(FileSound(stereo), nullptr));
    EXPECT_EQ(+w.Format().channels, 2);
    EXPECT_EQ(readAll(w, 64), second);
}

// 44100 Hz 16-bit stereo plays into the device's output sample for sample.
TEST_F(WaveFileBufferTest, StaticAndStreamingPlayback) {
    const std::vector<std::int16_t> tone = Tone16(44100, 2, 22050);  // half a second
    const std::string path = WriteFile("tone.wav", Wave(2, 44100, 16, ToBytes(tone)));
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "static");
        WaveFileBuffer w(true);
        ASSERT_TRUE(w.Open(FileSound(path)));
        if (streaming) {
            ASSERT_TRUE(w.CreateStreaming(0x18180));
            // Eight chunks of 44100 bytes make a ring of two seconds, so the half-second tone fits
            // in it with silence to follow.
            EXPECT_EQ(w.dsBytes, 8 * 44100u);
            ASSERT_TRUE(w.Restart());
        } else {
            ASSERT_TRUE(w.CreateStatic(0x18180));
            EXPECT_EQ(w.dsBytes, w.dataBytes.load());
            ASSERT_TRUE(w.Fill(0, w.dsBytes));
        }
        // 800 ms outlast the 500 ms tone, so the sound has to stop by itself before IsPlaying is
        // asked.
        const std::vector<std::int16_t> out = Trimmed(Play(w, 800));
        ASSERT_EQ(out.size(), Trimmed(tone).size());
        EXPECT_TRUE(out == Trimmed(tone));
        EXPECT_FALSE(w.IsPlaying());
    }
}

TEST_F(WaveFileBufferTest, StreamingChainsIntoAFollowOnFile) {
    // Together 50000 frames, or 200000 bytes, against a ring of 352800: both files fit in the
    // first fill.
    const std::vector<std::int16_t> a = Tone16(44100, 2, 30000), b = Tone16(44100, 2, 20000);
    const std::string pa = WriteFile("chain-a.wav", Wave(2, 44100, 16, ToBytes(a)));
    const std::string pb = WriteFile("chain-b.wav", Wave(2, 44100, 16, ToBytes(b)));
    WaveFileBuffer w(true);
    ASSERT_TRUE(w.Open(FileSound(pa)));
    ASSERT_TRUE(w.CreateStreaming(0x18180));
    // Queued before the ring is filled: the first fill already reaches the
    // end of the first file.
    ASSERT_TRUE(w.CheckCompatible(FileSound(pb)));
    w.QueueNext(FileSound(pb));
    ASSERT_TRUE(w.Restart());
    // The end of the chain is seen when the end cue comes round again.
    const std::vector<std::int16_t> out = Play(w, 3000);
    // The last and first millisecond fade across the switch; the rest is
    // both files in order.
    const std::size_t fade = 44 * 2;
    // Must stop the test on failure, since the comparisons below read that far into the output.
    ASSERT_GE(out.size(), a.size() + b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end() - fade, out.begin()));
    EXPECT_TRUE(std::equal(b.begin() + fade, b.end(), out.begin() + a.size() + fade));
    EXPECT_EQ(out[a.size() - 2], a[a.size() - 2] / 44);  // the fade's last frame
    EXPECT_EQ(w.Name().path, pb);
    EXPECT_FALSE(w.IsPlaying());
}

TEST_F(WaveFileBufferTest, AFollowOnFileThatCannotBeReadEndsTheSound) {
    const std::vector<std::int16_t> a = Tone16(44100, 2, 30000);
    const std::string pa = WriteFile("end-a.wav", Wave(2, 44100, 16, ToBytes(a)));
    const std::string pb = WriteFile("end-b.wav", Wave(2, 44100, 16, ToBytes(a)));
    WaveFileBuffer w(true);
    ASSERT_TRUE(w.Open(FileSound(pa)));
    ASSERT_TRUE(w.CreateStreaming(0x18180));
    w.QueueNext(FileSound(pb));
    // It has to happen before Restart: the first file is shorter than the ring, so the first fill
    // already reaches its end and turns to the queued file.
    WriteFile("end-b.wav", Bytes(10, 'x'));  // spoilt after it was queued
    ASSERT_TRUE(w.Restart());
    const std::vector<std::int16_t> out = Trimmed(Play(w, 2000));
    EXPECT_LE(out.size(), a.size());
    // The first file may lose at most its last millisecond, 88 of 60000 samples, to the fade and
    // the trimming.
    EXPECT_GE(out.size(), a.size() - 2 * 44);
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_EQ(w.Name().path, pa);
    EXPECT_TRUE(logged("Corrupt file " + pb + ".\n"));
}

}  // namespace
