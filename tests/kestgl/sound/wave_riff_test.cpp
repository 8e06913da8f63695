// The RIFF/WAVE layouts the WAV reader accepts and refuses, checked on
// images in memory.
#include "sound/wave_riff.h"

#include <gtest/gtest.h>

#include "kestgl/sound/media_support.h"

using namespace media_support;

namespace {

// Only the place and length of this block matter to the tests: its 400 bytes reappear as the
// expected dataBytes, and the byte value itself is not checked.
const Bytes kPcm(400, 0x11);

TEST(WaveRiff, AcceptedLayouts) {
    struct Case {
        const char* what;
        Bytes image;
        // dataOffset is the distance from the start of the image to the first sample byte. A plain
        // file gives 12 for the RIFF header, 8 + 16 for the fmt chunk and 8 for the data chunk's
        // header, 44 in all. In the second row the 9-byte LIST takes 8 + 9 + 1 = 18, because RIFF
        // pads odd chunks to an even length.
        std::uint32_t dataOffset, dataBytes;
    } cases[] = {
        {"plain", Wave(2, 44100, 16, kPcm), 44, 400},
        {"a longer fmt chunk, a LIST and an odd chunk first",
         Riff({Chunk("fmt ", Concat({PcmFmt(1, 22050, 8), Bytes{0, 0}})),
               Chunk("LIST", Bytes(9, 'x')), Chunk("junk", Bytes(3, 0)), Chunk("data", kPcm)}),
         12 + 26 + 18 + 12 + 8, 400},
        {"data before fmt", Riff({Chunk("data", kPcm), Chunk("fmt ", PcmFmt(1, 8000, 8))}), 20,
         400},
        {"a data chunk claiming more than the file",
         Riff({Chunk("fmt ", PcmFmt(1, 8000, 8)), Chunk("data", kPcm, 0x7FFFFFF0)}), 44, 400},
        {"an empty data chunk", Wave(1, 8000, 8, {}), 44, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveHeader h;
        ASSERT_TRUE(InspectWaveImage(c.image.data(), c.image.size(), &h));
        EXPECT_EQ(h.data.dataOffset, c.dataOffset);
        EXPECT_EQ(h.data.size, c.dataBytes);
        EXPECT_EQ(+h.format.formatTag, 1);
        // A 16-byte fmt block ends before this field, so in those rows the expected 0 is not read
        // from the image.
        EXPECT_EQ(+h.format.extraSize, 0);
    }
    WaveHeader h;
    const Bytes w = Wave(2, 44100, 16, kPcm);
    ASSERT_TRUE(InspectWaveImage(w.data(), w.size(), &h));
    // The format is packed: its fields are read as values (the unary plus).
    const ds::WaveFormat f = h.format;
    EXPECT_EQ(+f.channels, 2);
    EXPECT_EQ(+f.samplesPerSec, 44100u);
    // 44100 samples per second times a block of 4 bytes (2 channels of 2 bytes) gives 176400.
    EXPECT_EQ(+f.avgBytesPerSec, 176400u);
    EXPECT_EQ(+f.blockAlign, 4);
    EXPECT_EQ(+f.bitsPerSample, 16);
}

TEST(WaveRiff, MalformedHeadersAreRefused) {
    const Bytes fmt = Chunk("fmt ", PcmFmt(2, 44100, 16));
    const Bytes data = Chunk("data", kPcm);
    struct Case {
        const char* what;
        Bytes image;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", Concat({Bytes{'R', 'I', 'F', 'X', 8, 0, 0, 0}, Bytes{'W', 'A', 'V', 'E'}})},
        {"not WAVE", Riff({fmt, data}, "AVI ")},
        {"no fmt", Riff({data})},
        {"no data", Riff({fmt})},
        {"a fmt of 14 bytes",
         [&] {
             Bytes old = PcmFmt(2, 44100, 16);
             // The cut takes the last two of the 16 bytes, those of the bits per sample.
             old.resize(14);
             return Riff({Chunk("fmt ", old), data});
         }()},
        {"floating-point samples",
         Riff({Chunk("fmt ", FmtBlock(3, 2, 44100, 352800, 8, 32)), data})},
        {"compressed", Riff({Chunk("fmt ", FmtBlock(2, 2, 44100, 44100, 2048, 4)), data})},
        {"no channels", Riff({Chunk("fmt ", FmtBlock(1, 0, 44100, 176400, 4, 16)), data})},
        {"no block align", Riff({Chunk("fmt ", FmtBlock(1, 2, 44100, 176400, 0, 16)), data})},
        {"no byte rate", Riff({Chunk("fmt ", FmtBlock(1, 2, 44100, 0, 4, 16)), data})},
        {"a RIFF cut inside its header", Bytes{'R', 'I', 'F', 'F', 100, 0}},
        {"a chunk claiming 4 GiB before fmt",
         Riff({Chunk("LIST", Bytes(4, 0), 0xFFFFFFF0), fmt, data})},
        {"a fmt chunk claiming more than the file", Riff({Chunk("fmt ", Bytes(12, 0), 16)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveHeader h;
        EXPECT_FALSE(InspectWaveImage(c.image.data(), c.image.size(), &h));
    }
    // A null image is refused even with a size of 10, and so is a null output header.
    EXPECT_FALSE(InspectWaveImage(nullptr, 10, nullptr));
}

TEST(WaveRiff, FmtBlockRules) {
    ds::WaveFormat f{};
    const Bytes ok = PcmFmt(1, 22050, 8);
    EXPECT_TRUE(ParseWaveFmt(ok.data(), ok.size(), &f));
    EXPECT_EQ(+f.avgBytesPerSec, 22050u);
    // One byte short of the 16 that a PCM format needs.
    EXPECT_FALSE(ParseWaveFmt(ok.data(), 15, &f));
    // Any PCM sample size is taken: the device decides what it plays.
    const Bytes wide = FmtBlock(1, 2, 48000, 288000, 6, 24);
    // The numbers agree with each other: 2 channels of 3 bytes make a block of 6, and 48000 * 6 =
    // 288000.
    EXPECT_TRUE(ParseWaveFmt(wide.data(), wide.size(), &f));
    EXPECT_EQ(+f.bitsPerSample, 24);
}

}  // namespace
