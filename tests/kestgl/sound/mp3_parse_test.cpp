// MPEG frame headers, the tags around a stream and the stream parse, on
// hand-made frames and on small streams LAME encodes here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kestgl/sound/media_support.h"
#include "sound/mp3_frame_info.h"
#include "sound/mp3_header.h"
#include "sound/mp3_stream.h"
#include "sound/mp3_tags.h"

using namespace media_support;

namespace {

// MPEG-1 44100 Hz stereo 128 kbps, and MPEG-2 22050 Hz mono 64 kbps.
const std::uint32_t kHalf = HeaderWord(2, 8, 0, 0, true);

// Wraps the bytes in a memory source for one ParseMp3File call. The ID3v1 buffer is always thrown
// away, and the Xing result too unless the caller passes xing, so tests that need the header's
// fields must hand in their own.
bool parse(const Bytes& b, Mp3StreamInfo* info, XingHeader* xing = nullptr) {
    MemoryByteSource src(b.data(), b.size());
    std::uint8_t tag[kId3v1TagBytes];
    XingHeader x;
    return ParseMp3File(src, info, tag, xing ? xing : &x);
}

// One header word and what decoding it should give. The test loop compares rate and channels only
// where layer3 is true, and frameBytes and pcmBytes only where playable is true, so the figures in
// the other rows are never checked.
struct HeaderCase {
    const char* what;
    std::uint32_t word;
    bool layer3, playable;
    int rate, channels, frameBytes, pcmBytes;
};

// Frame sizes are cut to whole bytes: 144 x 128000 / 44100 = 417.96 gives 417, and padding adds
// one for 418. The MPEG-2 and 2.5 rows use 72 in place of 144, since a frame there holds 576
// samples: 72 x 64000 / 22050 gives 208. PCM bytes are samples x channels x 2, so 1152 x 2 x 2 =
// 4608.
TEST(Mp3Header, FieldsSizesAndRefusals) {
    const HeaderCase cases[] = {
        {"128k 44100 stereo", kCd, true, true, 44100, 2, 417, 4608},
        {"the same, padded", HeaderWord(3, 9, 0, 1, false), true, true, 44100, 2, 418, 4608},
        {"64k 22050 mono", kHalf, true, true, 22050, 1, 208, 1152},
        {"320k 48000", HeaderWord(3, 14, 1, 0, false), true, true, 48000, 2, 960, 4608},
        {"MPEG-2.5 11025", HeaderWord(0, 8, 0, 0, false), true, true, 11025, 2, 417, 2304},
        {"free format", HeaderWord(3, 0, 0, 0, false), true, false, 44100, 2, 0, 4608},
        {"bitrate index 15", HeaderWord(3, 15, 0, 0, false), false, false, 44100, 2, 0, 4608},
        {"rate index 3", HeaderWord(3, 9, 3, 0, false), false, false, 0, 2, 0, 4608},
        {"reserved version", HeaderWord(1, 9, 0, 0, false), true, false, 11025, 2, 0, 0},
        {"Layer II", kCd ^ (3u << 17), false, false, 44100, 2, 417, 4608},
        {"layer 00", kCd & ~(3u << 17), false, false, 44100, 2, 417, 4608},
        {"no sync", kCd & ~(1u << 22), false, false, 44100, 2, 417, 4608},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Mp3Header h = DecodeMp3Header(c.word);
        EXPECT_EQ(IsLayer3Frame(h), c.layer3);
        EXPECT_EQ(IsPlayableMp3Frame(h), c.playable);
        if (!c.layer3) continue;
        EXPECT_EQ(h.rate, c.rate);
        EXPECT_EQ(h.channels, c.channels);
        if (c.playable) {
            EXPECT_EQ(Mp3FrameBytes(h), c.frameBytes);
            EXPECT_EQ(Mp3PcmBytesPerFrame(h), c.pcmBytes);
        }
    }
    EXPECT_TRUE(Mp3HeaderMatches(kCd, 2, 44100));
    EXPECT_FALSE(Mp3HeaderMatches(kCd, 1, 44100));
    EXPECT_FALSE(Mp3HeaderMatches(kCd, 2, 48000));
    // The free-format word has the right channels and rate and is still no match, as its header
    // gives no bitrate to work out a frame length from.
    EXPECT_FALSE(Mp3HeaderMatches(HeaderWord(3, 0, 0, 0, false), 2, 44100));
}

TEST(Mp3Header, FrameInfoScansForTheFirstHeader) {
    // The real frame starts at offset 5. The candidate at offset 3 takes its third byte from that
    // frame's leading 0xFF, which reads as bitrate index 15 and rate index 3, so the scan has to
    // move on. The 417 returned is the frame's size, not its place.
    Bytes b = {0x00, 0xFF, 0x12, 0xFF, 0xFB};  // a false start, then a cut header
    const Bytes frame = SilentFrame(kCd);
    b.insert(b.end(), frame.begin(), frame.end());
    Mp3FrameInfo info;
    EXPECT_EQ(ParseMp3FrameInfo(b.data(), b.size(), &info), 417);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.bitrate, 128000);
    EXPECT_EQ(info.vbr, 0);

    // The rate is set to 7 beforehand to show that a failed parse leaves the caller's struct as it
    // was.
    Mp3FrameInfo untouched;
    untouched.rate = 7;
    EXPECT_EQ(ParseMp3FrameInfo(b.data(), 6, &untouched), 0);  // the header is cut
    EXPECT_EQ(untouched.rate, 7);
    const Bytes free = SilentFrame(HeaderWord(3, 0, 0, 0, false), 400);
    EXPECT_EQ(ParseMp3FrameInfo(free.data(), free.size(), &untouched), 0);
    EXPECT_EQ(ParseMp3FrameInfo(nullptr, 100, &untouched), 0);
}

TEST(Mp3Tags, Id3v2TagEnds) {
    // The end is the 10 header bytes plus the size in the tag, and 0 stands for no tag. The 70000
    // row needs more than two of the size's 7-bit bytes, since two reach only 16383.
    struct Case {
        const char* what;
        Bytes head;
        std::int64_t end;
    } cases[] = {
        {"v2", Id3v2(2, 300), 310},
        {"v3", Id3v2(3, 70000), 70010},
        {"v4", Id3v2(4, 5), 15},
        {"v4 with footer",
         [] {
             Bytes t = Id3v2(4, 5);
             // This flag announces a 10-byte footer that the size field does not count: 10 + 5 +
             // 10 = 25.
             t[5] = 0x10;
             return t;
         }(),
         25},
        {"v5", Id3v2(5, 5), 0},
        {"size not 7-bit",
         [] {
             Bytes t = Id3v2(3, 5);
             // Byte 7 is one of the four size bytes, which carry seven bits each. A set top bit
             // means this is no valid size, so the whole tag is refused.
             t[7] = 0x80;
             return t;
         }(),
         0},
        {"no tag", SilentFrame(kCd), 0},
        {"cut short", Bytes{'I', 'D', '3', 3, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Id3v2TagEnd(c.head.data(), c.head.size()), c.end);
    }
}

TEST(Mp3Tags, TagsAtTheEndByTheirLastBytes) {
    auto bytesOf = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Bytes ape = bytesOf("APETAGEX");
    // The numbers are little-endian: the version, the size at byte 12, the item count, then the
    // flags, whose top bit in byte 23 says that a header exists. The size of 100 covers the items
    // and the 32-byte footer but not the header, so the full tag takes 100 + 32 = 132 bytes.
    ape.insert(ape.end(), {0xD0, 0x07, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80});
    ape.resize(32, 0);
    Bytes apeNoHeader = ape;
    apeNoHeader[23] = 0;
    Bytes apeTooSmall = ape;
    // A size must at least cover the 32-byte footer itself, so 31 is refused.
    apeTooSmall[12] = 31;
    // The footer spells the magic backwards and holds a 7-bit size: 1 x 128 + 2 = 130. Header and
    // footer add 10 bytes each, giving 150.
    const Bytes id3 = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 1, 2};
    Bytes id3v3 = id3;
    id3v3[3] = 3;
    // The field head is the text expected at the front of the tag, null for an APE tag without a
    // header. For Lyrics3v2 the six digits before the end mark give the size without themselves
    // and the mark: 123 + 6 + 9 = 138.
    struct Case {
        const char* what;
        Bytes last;
        std::int64_t bytes;
        const char* head;
    } cases[] = {
        {"APE with its header", ape, 132, "APETAGEX"},
        {"APE without", apeNoHeader, 100, nullptr},
        {"APE smaller than its footer", apeTooSmall, 0, nullptr},
        {"APE cut short", Bytes(ape.begin() + 1, ape.end()), 0, nullptr},
        {"Lyrics3v2", bytesOf("xx000123LYRICS200"), 138, "LYRICSBEGIN"},
        {"Lyrics3v2 with a bad size", bytesOf("xx00a123LYRICS200"), 0, nullptr},
        {"Lyrics3v2 of its end alone", bytesOf("LYRICS200"), 0, nullptr},
        {"ID3v2 footer", id3, 128 + 2 + 20, "ID3"},
        {"a footer of version 3", id3v3, 0, nullptr},
        {"no tag", Bytes(32, 0), 0, nullptr},
        {"nothing", Bytes{}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrailingTag t = FindTrailingTag(c.last.data(), c.last.size());
        EXPECT_EQ(t.bytes, c.bytes);
        if (c.bytes) {
            // EXPECT_STREQ counts two null pointers as equal, which the APE row without a header
            // relies on.
            EXPECT_STREQ(t.head, c.head);
        }
    }
}

TEST(Mp3Tags, XingFieldsAtEachSideInformationLength) {
    // The Xing tag follows the 4 header bytes and the side information, which is 32, 17, 17 and 9
    // bytes long for these four headers. It therefore sits at offsets 36, 21, 21 and 13.
    const std::uint32_t headers[] = {kCd, HeaderWord(3, 9, 0, 0, true),
                                     HeaderWord(2, 8, 0, 0, false), kHalf};
    const int rates[] = {44100, 44100, 22050, 22050};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const Bytes f = XingFrame(headers[i], 15, 1234, 56789);
        XingHeader x;
        ASSERT_TRUE(ParseXingHeader(&x, f.data(), f.size()));
        EXPECT_EQ(x.flags, 15u);
        EXPECT_EQ(x.frames, 1234u);
        EXPECT_EQ(x.bytes, 56789u);
        EXPECT_EQ(x.toc[50], 128);
        EXPECT_EQ(x.scale, 50);
        EXPECT_EQ(x.rate, rates[i]);
        EXPECT_EQ(x.mpeg1, i < 2 ? 1 : 0);
        // The tag is looked for at one place only.
        Bytes moved(f);
        // The extra byte goes in after the header word, so the header still decodes and just the
        // tag is off its place, by one byte.
        moved.insert(moved.begin() + 4, 0);
        EXPECT_FALSE(ParseXingHeader(&x, moved.data(), moved.size()));
    }
    const Bytes bytesOnly = XingFrame(kCd, 2, 0, 999);
    XingHeader x;
    ASSERT_TRUE(ParseXingHeader(&x, bytesOnly.data(), bytesOnly.size()));
    EXPECT_EQ(x.frames, 0u);
    EXPECT_EQ(x.bytes, 999u);
    // A scale of -1 marks the field as absent, so that it cannot be taken for a real quality of 0.
    EXPECT_EQ(x.scale, -1);
    // A table that runs past the bytes given is not read.
    const Bytes full = XingFrame(kCd, 15, 1, 1);
    // With all fields present the tag starts at 36, and magic, flags and the two counts take 16
    // bytes. The table then runs from 52 to 152, past the 100 bytes given.
    EXPECT_FALSE(ParseXingHeader(&x, full.data(), 100));
    EXPECT_FALSE(ParseXingHeader(&x, SilentFrame(kCd).data(), 417));
}

TEST(Mp3Stream, ConstantBitrateLengthFromTheFileSize) {
    Mp3StreamInfo info;
    ASSERT_TRUE(parse(SilentStream(kCd, 100), &info));
    EXPECT_EQ(info.firstFrameOffset, 0);
    EXPECT_EQ(info.streamBytes, 41700);
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.lsf, 0);
    EXPECT_EQ(info.vbr, 0);
    EXPECT_EQ(info.bitrate, 128000);
    // Dividing the bytes by the bitrate would give 41700 x 8 / 128000 = 2606 ms, because each
    // frame is cut from 417.96 to 417 bytes. The length has to come from the number of frames
    // instead.
    EXPECT_EQ(info.durationMs, 2612);  // 100 x 1152 / 44100 s

    ASSERT_TRUE(parse(SilentStream(kHalf, 50), &info));
    EXPECT_EQ(info.durationMs, 1306);  // 50 x 576 / 22050 s
    EXPECT_EQ(info.lsf, 1);
    EXPECT_EQ(info.channels, 1);
}

TEST(Mp3Stream, TagsAroundTheStream) {
    Mp3StreamInfo plain, info;
    ASSERT_TRUE(parse(SilentStream(kCd, 100), &plain));
    // An ID3v1 tag is not stream data.
    ASSERT_TRUE(parse(Concat({SilentStream(kCd, 100), Id3v1()}), &info));
    EXPECT_EQ(info.streamBytes, 41700);
    EXPECT_EQ(info.durationMs, plain.durationMs);
    // An ID3v2.3 tag far longer than the scan is skipped whole.
    ASSERT_TRUE(parse(Concat({Id3v2(3, 100000), SilentStream(kCd, 100)}), &info));
    EXPECT_EQ(info.firstFrameOffset, 100010);
    EXPECT_EQ(info.durationMs, plain.durationMs);
    // Junk before the first frame.
    ASSERT_TRUE(parse(Concat({Bytes(1000, 0x55), SilentStream(kCd, 100)}), &info));
    // The stream's size is counted from the first frame, so the 1000 bytes of junk are left out of
    // it.
    EXPECT_EQ(info.firstFrameOffset, 1000);
    EXPECT_EQ(info.streamBytes, 41700);
}

TEST(Mp3Stream, Refusals) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"junk", Bytes(5000, 0x55)},
        {"first frame beyond the scan",
         Concat({Bytes(kMp3ScanBytes + 1, 0), SilentStream(kCd, 5)})},
        {"a tag longer than the file",
         [] {
             Bytes t = Id3v2(3, 0);
             // The top size byte is worth 127 x 2097152 bytes, which puts the tag's end far past
             // the data. The good frames right behind the tag header must not rescue the file.
             t[6] = 0x7F;  // about 256 MiB
             return Concat({t, SilentStream(kCd, 3)});
         }()},
        {"free-format frames", Concat({SilentFrame(HeaderWord(3, 0, 0, 0, false), 400),
                                       SilentFrame(HeaderWord(3, 0, 0, 0, false), 400)})},
        {"Layer II frames", Bytes{0xFF, 0xFD, 0x90, 0x00, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mp3StreamInfo info;
        EXPECT_FALSE(parse(c.bytes, &info));
    }
}

TEST(Mp3Stream, XingLengthAndItsFallbacks) {
    // 200 frames of 417 bytes claimed by a Xing header on 100 real ones.
    const Bytes vbr = Concat({XingFrame(kCd, 7, 200, 83400), SilentStream(kCd, 99)});
    Mp3StreamInfo info;
    XingHeader x;
    ASSERT_TRUE(parse(vbr, &info, &x));
    EXPECT_EQ(info.vbr, 1);
    EXPECT_EQ(info.durationMs, 5224);  // 200 x 1152 / 44100 s
    // The header's own byte count is used, although the data given holds only half as much. Any
    // plausibility check on the header has to leave room for this case.
    EXPECT_EQ(info.streamBytes, 83400);
    // The bitrate comes from the unrounded length. Dividing by the whole 5224 ms would give
    // 127718.
    EXPECT_EQ(info.bitrate, 127706);  // 83400 x 8 / 5.2245 s
    EXPECT_EQ(x.frames, 200u);

    // Without the frame or byte count: the frames after the Xing frame,
    // which holds no sound, 99 x 1152 / 44100 s.
    for (std::uint32_t flags : {2u, 1u, 4u, 0u}) {
        SCOPED_TRACE(flags);
        const Bytes b = Concat({XingFrame(kCd, flags, 200, 83400), SilentStream(kCd, 99)});
        ASSERT_TRUE(parse(b, &info));
        EXPECT_EQ(info.vbr, 0);
        EXPECT_EQ(info.durationMs, 2586);
    }
    // A frame count the file cannot hold: the 9 frames after it.
    const Bytes lying = Concat({XingFrame(kCd, 3, 100000000, 83400), SilentStream(kCd, 9)});
    ASSERT_TRUE(parse(lying, &info));
    EXPECT_EQ(info.vbr, 0);
    EXPECT_EQ(info.durationMs, 235);
}

// The same header word of another layer: Layer II (bits 10) or Layer I (11).
std::uint32_t asLayer(std::uint32_t layer3Word, int layer) {
    return (layer3Word & ~(3u << 17)) | static_cast<std::uint32_t>(4 - layer) << 17;
}

// Reproducible noise.
Bytes noise(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    // Unsigned arithmetic wraps the same way on every platform, so a seed gives the same bytes
    // everywhere. The top byte of the state is taken because the low bits of such a generator
    // repeat after short periods.
    std::uint32_t x = seed * 2654435761u + 7u;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

// A frame whose body holds a Layer III header that would pass alone.
Bytes withStraySync(Bytes frame, std::size_t at = 100) {
    // Writes the word big-endian, as it stands in a stream. The frame must reach at least four
    // bytes past the offset.
    for (int i = 0; i < 4; i++) frame[at + i] = static_cast<std::uint8_t>(kCd >> (24 - 8 * i));
    return frame;
}

// n frames of another layer, each with a stray Layer III sync inside.
Bytes otherLayerStream(std::uint32_t word, int frameBytes, int n) {
    Bytes s;
    for (int i = 0; i < n; i++) s = Concat({s, withStraySync(SilentFrame(word, frameBytes))});
    return s;
}

TEST(Mp3Stream, ASyncCountsOnlyWhenTheNextHeaderOrTheEndFollows) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::int64_t firstFrame;  // -1: refused
    } cases[] = {
        {"a lone sync before the stream",
         Concat({SilentFrame(kCd), Bytes(300, 0x11), SilentStream(kCd, 10)}), 417 + 300},
        {"a sync whose next header is of another rate",
         Concat({SilentFrame(kCd), SilentFrame(HeaderWord(3, 9, 1, 0, false)),
                 SilentStream(kHalf, 4)}),
         417 + 384},
        {"random bytes before the stream", Concat({noise(1000, 1), SilentStream(kCd, 10)}), 1000},
        {"one frame that ends the data", SilentFrame(kCd), 0},
        {"one frame before an ID3v1 tag", Concat({SilentFrame(kCd), Id3v1()}), 0},
        {"one frame and junk", Concat({SilentFrame(kCd), Bytes(3000, 0xFF)}), -1},
        {"one frame cut short",
         [] {
             // With 416 of its 417 bytes left, the frame neither ends exactly at the end of the
             // data nor has a header after it.
             Bytes f = SilentFrame(kCd);
             f.pop_back();
             return f;
         }(),
         -1},
        {"a frame of the stream's padding",
         Concat({SilentFrame(HeaderWord(3, 9, 0, 1, false)), SilentStream(kCd, 3)}), 0},
        // 160 kbps at 44100 Hz: 522 bytes a Layer II frame.
        {"Layer II frames with Layer III syncs inside", otherLayerStream(asLayer(kCd, 2), 522, 8),
         -1},
        {"a Layer II stream before a Layer III one",
         Concat({otherLayerStream(asLayer(kCd, 2), 522, 3), SilentStream(kCd, 5)}), -1},
        // 288 kbps at 44100 Hz: 312 bytes a Layer I frame.
        {"Layer I frames with Layer III syncs inside", otherLayerStream(asLayer(kCd, 1), 312, 8),
         -1},
        {"free-format frames with a Layer III stream inside",
         [] {
             // The first inner frame, at 100, does have a matching header after it at 517. Looking
             // one frame ahead would therefore accept it, and the refusal has to take the
             // enclosing free-format frames into account.
             const std::uint32_t free = HeaderWord(3, 0, 0, 0, false);
             Bytes f = SilentFrame(free, 1000);
             const Bytes inner = SilentStream(kCd, 2);
             std::copy(inner.begin(), inner.end(), f.begin() + 100);
             return Concat({f, f, f});
         }(),
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mp3StreamInfo info;
        EXPECT_EQ(parse(c.bytes, &info), c.firstFrame >= 0);
        if (c.firstFrame >= 0) {
            EXPECT_EQ(info.firstFrameOffset, c.firstFrame);
        }
    }
    // Noise alone is no stream, whatever syncs it happens to hold, and nor
    // is a WAV of A-law samples.
    for (std::uint32_t seed = 0; seed < 20; seed++) {
        SCOPED_TRACE(seed);
        Mp3StreamInfo info;
        EXPECT_FALSE(parse(noise(40000, seed), &info));
        const Bytes alaw = Riff({Chunk("fmt ", FmtBlock(6, 1, 8000, 8000, 1, 8)),
                                 Chunk("data", noise(30000, seed + 100))});
        EXPECT_FALSE(parse(alaw, &info));
    }
}

// Frames of varying bitrates, the indices taken in turn from `indices`.
Bytes variableStream(int version, int rateIndex, bool mono, const std::vector<int>& indices,
                     int n) {
    // The list of indices must not be empty, since its size is the divisor that picks each frame's
    // entry.
    Bytes s;
    for (int i = 0; i < n; i++) {
        const int index = indices[static_cast<std::size_t>(i) % indices.size()];
        const Bytes f = SilentFrame(HeaderWord(version, index, rateIndex, 0, mono));
        s.insert(s.end(), f.begin(), f.end());
    }
    return s;
}

TEST(Mp3Stream, AVariableBitrateLengthWithoutXingIsCountedFromTheFrames) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::int64_t frames;
        int samplesPerFrame, rate;
    } cases[] = {
        // 300 frames: 32 kbps to 320 kbps, 44100 Hz.
        {"MPEG-1", variableStream(3, 0, false, {1, 14, 5, 9, 2, 11}, 300), 300, 1152, 44100},
        {"MPEG-2", variableStream(2, 2, true, {1, 8, 14, 3}, 200), 200, 576, 16000},
        {"after an ID3v2 tag, before an ID3v1 tag",
         Concat({Id3v2(3, 500), variableStream(3, 1, false, {3, 12}, 150), Id3v1()}), 150, 1152,
         48000},
        {"a last frame cut short",
         [] {
             Bytes b = variableStream(3, 0, false, {1, 14, 5}, 91);
             // The last frame is number 90 and takes index 1, 32 kbps, so it is 104 bytes long.
             // Cutting 100 leaves just its header, which must not count as a frame.
             b.resize(b.size() - 100);
             return b;
         }(),
         90, 1152, 44100},
        {"under a Xing header without frame count",
         Concat({XingFrame(kCd, 2, 0, 5000), variableStream(3, 0, false, {2, 13}, 60)}), 60, 1152,
         44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mp3StreamInfo info;
        ASSERT_TRUE(parse(c.bytes, &info));
        // The frame count is 64-bit and comes first, so the whole product is 64-bit, and the
        // single division cuts to the millisecond: 300 x 1152 x 1000 / 44100 gives 7836.
        EXPECT_EQ(info.durationMs, c.frames * c.samplesPerFrame * 1000 / c.rate);
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.vbr, 1);
    }
}

// A source that counts the bytes read from it.
class CountingSource : public MemoryByteSource {
public:
    using MemoryByteSource::MemoryByteSource;
    // Adds up what was really delivered, so failed reads add nothing and bytes read twice count
    // twice.
    std::int64_t ReadAt(std::int64_t at, void* out, std::size_t n) override {
        const std::int64_t got = MemoryByteSource::ReadAt(at, out, n);
        if (got > 0) read += got;
        return got;
    }
    std::int64_t read = 0;
};

TEST(Mp3Stream, TheFrameCountReadsAtMostItsBound) {
    // Half again the bound, of 32 and 320 kbps frames in turn (1148 bytes a
    // pair): the rest is taken at the mean of what was counted.
    const int pairs = static_cast<int>(kMp3CountBytes * 3 / 2 / 1148);
    const Bytes b = variableStream(3, 0, false, {1, 14}, 2 * pairs);
    CountingSource src(b.data(), b.size());
    Mp3StreamInfo info;
    XingHeader x;
    std::uint8_t tag[kId3v1TagBytes];
    ASSERT_TRUE(ParseMp3File(src, &info, tag, &x));
    const std::int64_t exact = std::int64_t{2} * pairs * 1152 * 1000 / 44100;
    EXPECT_NEAR(static_cast<double>(info.durationMs), static_cast<double>(exact), exact * 0.001);
    // The four scan lengths leave room for reads other than the frame count itself.
    EXPECT_LE(src.read, kMp3CountBytes + 4 * kMp3ScanBytes);
}

TEST(Mp3Stream, AnEncodedVariableBitrateStreamWithoutItsXingHeader) {
    const Bytes encoded = EncodeMp3(Tone16(44100, 2, 44100 * 3), 44100, 2, 0);
    Mp3StreamInfo withXing, without;
    XingHeader x;
    ASSERT_TRUE(parse(encoded, &withXing, &x));
    ASSERT_EQ(withXing.vbr, 1);
    Bytes stripped = encoded;
    const auto magic = std::search(stripped.begin(), stripped.begin() + 64, std::begin("Xing"),
                                   std::end("Xing") - 1);
    ASSERT_NE(magic, stripped.begin() + 64);
    // Overwriting the magic in place keeps every frame's length and offset, so only the
    // recognition of the header is lost.
    std::copy_n("XXXX", 4, magic);
    ASSERT_TRUE(parse(stripped, &without));
    EXPECT_EQ(without.vbr, 1);
    // The counted frames include the one that held the header.
    const std::int64_t frameMs = 1152 * 1000 / 44100;
    // The tolerance of 1 ms covers the fractions cut off separately from the two lengths and from
    // frameMs, which is 26 for 26.12.
    EXPECT_NEAR(static_cast<double>(without.durationMs),
                static_cast<double>(withXing.durationMs + frameMs), 1.0);
}

TEST(Mp3Stream, ResynchronisationFindsTheNextMatchingHeader) {
    // A mono frame and a 48000 Hz frame do not match a 44100 Hz stereo stream.
    const Bytes b = Concat({Bytes(10, 0), SilentFrame(HeaderWord(3, 9, 0, 0, true)),
                            SilentFrame(HeaderWord(3, 9, 1, 0, false)), SilentStream(kCd, 2)});
    MemoryByteSource src(b.data(), b.size());
    const std::int64_t mismatched = 10 + 417 + 384;
    EXPECT_EQ(FindMatchingMp3Header(src, 0, 2, 44100), mismatched);
    // The search includes its starting offset, so one byte further on it misses this header and
    // finds the next frame's, 417 bytes later.
    EXPECT_EQ(FindMatchingMp3Header(src, mismatched + 1, 2, 44100), mismatched + 417);
    EXPECT_EQ(FindMatchingMp3Header(src, mismatched + 418, 2, 44100), -1);
    EXPECT_EQ(FindMatchingMp3Header(src, 0, 2, 22050), -1);
    EXPECT_EQ(FindMatchingMp3Header(src, -5, 2, 44100), -1);
    // The scan covers kMp3ScanBytes starting positions: from 0 the frame lies just outside, from 1
    // it is the last position tried.
    const Bytes far = Concat({Bytes(kMp3ScanBytes, 0), SilentFrame(kCd)});
    MemoryByteSource farSrc(far.data(), far.size());
    EXPECT_EQ(FindMatchingMp3Header(farSrc, 0, 2, 44100), -1);
    EXPECT_EQ(FindMatchingMp3Header(farSrc, 1, 2, 44100), kMp3ScanBytes);
}

TEST(Mp3Stream, APlacePastTheLastHeaderFindsTheLastFrameBeforeIt) {
    // 20 frames, damage inside the chain, then an ID3v1 tag.
    Bytes b = Concat({Bytes(10, 0), SilentStream(kCd, 20), Id3v1()});
    // With frame 12's header gone, a target just inside it must fall back to frame 11, while a
    // target on frame 13 still finds 13. The backward search thus cannot depend on an unbroken
    // chain of frames.
    for (int i = 0; i < 30; i++) b[10 + 417 * 12 + i] = 0x33;  // frame 12's header and more
    MemoryByteSource src(b.data(), b.size());
    const std::int64_t last = 10 + 417 * 19, end = 10 + 417 * 20;
    struct Case {
        std::int64_t target, frame;
    } cases[] = {
        {last, last},
        {last + 1, last},
        {end - 1, last},
        {end + 50, last},
        {end + 5000, last},
        {10 + 417 * 12 + 5, 10 + 417 * 11},
        {10 + 417 * 13, 10 + 417 * 13},
        {10, 10},
        {9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(FindMp3HeaderAtOrBefore(src, c.target, 10, 2, 44100), c.frame);
    }
    // The search looks back no further than the scan's reach, nor before
    // the floor, nor at other streams.
    const Bytes far = Concat({SilentStream(kCd, 2), Bytes(kMp3ScanBytes + 10, 0)});
    MemoryByteSource farSrc(far.data(), far.size());
    // The last header, at 417, lies more than kMp3ScanBytes before this target. The next lines ask
    // from 900, where it is in reach, and then rule it out with a floor of 418 and with another
    // channel count.
    EXPECT_EQ(FindMp3HeaderAtOrBefore(farSrc, 834 + kMp3ScanBytes + 5, 0, 2, 44100), -1);
    EXPECT_EQ(FindMp3HeaderAtOrBefore(farSrc, 900, 0, 2, 44100), 417);
    EXPECT_EQ(FindMp3HeaderAtOrBefore(farSrc, 900, 418, 2, 44100), -1);
    EXPECT_EQ(FindMp3HeaderAtOrBefore(farSrc, 900, 0, 1, 44100), -1);
}

TEST(Mp3Stream, SeekTargetsThroughTheXingTable) {
    Mp3StreamInfo info;
    info.firstFrameOffset = 1000;
    // The table counts in 256ths of the stream, so with 25600 bytes one table unit is worth 100
    // bytes.
    info.streamBytes = 25600;
    info.vbr = 1;
    XingHeader x;
    x.flags = kXingFrames | kXingBytes | kXingToc;
    // The slope doubles at entry 50: the table runs 0 to 49, then 50, 52 and so on up to 148.
    // Interpolating between entries and reading the table at all thus give other results than
    // plain proportion.
    for (int i = 0; i < 100; i++) x.toc[i] = static_cast<std::uint8_t>(i < 50 ? i : 2 * i - 50);
    // Half the data: toc[50] = 50 and toc[51] = 52.
    EXPECT_EQ(Mp3SeekTarget(info, x, 500, 1000), 1000 + 50 * 100);
    // Half-way between the two entries.
    EXPECT_EQ(Mp3SeekTarget(info, x, 505, 1000), 1000 + 51 * 100);
    // The last entry interpolates toward 256.
    EXPECT_EQ(Mp3SeekTarget(info, x, 995, 1000), 1000 + (148 + 0.5 * (256 - 148)) * 100);
    EXPECT_EQ(Mp3SeekTarget(info, x, 1000, 1000), 1000 + 256 * 100);
    EXPECT_EQ(Mp3SeekTarget(info, x, 0, 1000), 1000);
    // Without a table, and for a constant bitrate: in proportion.
    x.flags = kXingFrames | kXingBytes;
    // A quarter of 25600 is 6400. Through the table the same request would give entry 25, and so
    // 2500.
    EXPECT_EQ(Mp3SeekTarget(info, x, 250, 1000), 1000 + 6400);
    info.vbr = 0;
    EXPECT_EQ(Mp3SeekTarget(info, x, 250, 1000), 1000 + 6400);
}

TEST(Mp3Stream, EncodedStreams) {
    struct Case {
        int rate, channels, kbps;
    } cases[] = {{44100, 2, 128}, {22050, 1, 32}, {48000, 2, 0}, {16000, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.kbps);
        const int samples = c.rate;  // one second
        const Bytes mp3 =
            EncodeMp3(Tone16(c.rate, c.channels, samples), c.rate, c.channels, c.kbps);
        Mp3StreamInfo info;
        XingHeader x;
        ASSERT_TRUE(parse(mp3, &info, &x));
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.firstFrameOffset, 0);
        EXPECT_EQ(info.vbr, c.kbps == 0 ? 1 : 0);
        // One second of sound, and the encoder's delay and padding: at most
        // three frames more.
        const int frameMs = (info.lsf ? 576 : 1152) * 1000 / c.rate;
        EXPECT_GE(info.durationMs, 1000);
        // The last millisecond makes up for frameMs being cut to a whole number: three frames of
        // 26.12 ms are 78.4, not 78.
        EXPECT_LE(info.durationMs, 1000 + 3 * frameMs + 1);
        if (c.kbps) {
            EXPECT_EQ(info.bitrate, c.kbps * 1000);
        } else {
            // The byte count in the Xing header includes the frame that carries the header, so it
            // equals the size of the whole encoded file.
            EXPECT_EQ(info.streamBytes, static_cast<std::int64_t>(mp3.size()));
            EXPECT_EQ(info.durationMs, static_cast<std::int64_t>(x.frames) *
                                           (info.lsf ? 576 : 1152) * 1000 / c.rate);
        }
    }
}

}  // namespace
