// Writes the image and sound seeds of the fuzz corpus: small BMP, PNG and
// JPEG files of every kind the loaders meet, WAV files and MP3 streams.
// libpng, libjpeg and libmpg123 are not instrumented, so the fuzzer cannot
// find their paths by itself: every colour type and depth, interlacing,
// progressive and arithmetic coding, restarts and sampling, and MP3 streams
// LAME encodes (CBR and VBR, MPEG-1 and MPEG-2) are given here. Usage:
// fuzz_make_seeds DIR (DIR/image_bmp, DIR/image_png, DIR/image_jpeg,
// DIR/wave_riff and DIR/mp3_stream must exist).
#include <png.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kestgl/sound/media_support.h"
#include "support/image_files_support.h"

// After <cstdio>: it needs size_t and FILE declared.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

using image_files::Bytes;

// Rows of seven pixels do not end on a boundary: at 24 bits they take 21 bytes, which BMP pads to
// 24.
constexpr int kW = 7, kH = 5;

// Fills n bytes by arithmetic alone, so they are the same on every run. Sums wrap into a byte:
// seed 3 starts 213, 242, 15, the last being 271 - 256.
Bytes pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i++)
        b[i] = static_cast<std::uint8_t>(i * 29 + seed * 71 + (i >> 3));
    return b;
}

void bmpSeeds(const std::string& dir) {
    struct {
        const char* name;
        int bits;
        std::uint32_t compression;
        int height;
    } kinds[] = {{"p8", 8, 0, kH},         {"c16", 16, 0, kH}, {"rgb24", 24, 0, kH},
                 {"rgba32", 32, 0, kH},    {"rle8", 8, 1, kH}, {"bits4", 4, 0, kH},
                 {"topdown24", 24, 0, -kH}};
    for (const auto& k : kinds) {
        // A negative height marks a top-down BMP: the header keeps the sign, while the pixel bytes
        // need the count, 5 for -5.
        const int rows = k.height < 0 ? -k.height : k.height;
        // Four bits would divide to 0 and leave no pixel data, so bits4 gets a whole byte for each
        // pixel.
        const int bytesPerPixel = k.bits >= 8 ? k.bits / 8 : 1;
        Bytes packed = pattern(static_cast<std::size_t>(kW) * rows * bytesPerPixel, k.bits);
        Bytes data = k.bits == 32 ? packed : image_files::padRows(packed, kW, rows, bytesPerPixel);
        Bytes palette = k.bits <= 8 ? pattern(1024, 3) : Bytes{};
        image_files::writeFile(
            dir + "/" + k.name + ".bmp",
            image_files::bmpBytes(kW, k.height, k.bits, data, palette, k.compression));
    }
    // The other info-header sizes, short palettes, bit fields, a gap before
    // the pixels.
    struct {
        const char* name;
        int infoBytes, bits;
        std::uint32_t compression;
        int colours, gap;
        std::uint32_t masks[4];
    } headers[] = {
        {"core8", 12, 8, 0, 16, 0, {}},
        {"core24", 12, 24, 0, 0, 0, {}},
        {"v2-p8-16", 52, 8, 0, 16, 0, {}},
        {"v3-bitfields16", 40, 16, 3, 0, 0, {0x7C00, 0x3E0, 0x1F, 0}},
        {"v4-bitfields32", 108, 32, 3, 0, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}},
        {"v5-p8-2-gap", 124, 8, 0, 2, 10, {}},
        {"v5-rgb24", 124, 24, 0, 0, 0, {}},
    };
    for (const auto& k : headers) {
        image_files::BmpSpec s;
        s.infoBytes = k.infoBytes;
        s.width = kW;
        s.height = kH;
        s.bitCount = k.bits;
        s.compression = k.compression;
        for (int i = 0; i < 4; i++) s.masks[i] = k.masks[i];
        // The 12-byte core header has no colour count field, and its palette entries take three
        // bytes instead of four: 16 colours are 48 bytes in core8 and 64 in v2-p8-16.
        s.statedColours = k.infoBytes == 12 ? 0 : static_cast<std::uint32_t>(k.colours);
        s.palette = pattern(static_cast<std::size_t>(k.colours) * (k.infoBytes == 12 ? 3 : 4), 5);
        s.gap = k.gap;
        const int bytesPerPixel = k.bits / 8;
        // Indices are not held to the palette: 8 % 7 = 1 as the seed makes the first one 71, past
        // a table of 16 or 2 colours.
        s.rows = image_files::padRows(
            pattern(static_cast<std::size_t>(kW) * kH * bytesPerPixel, k.bits % 7), kW, kH,
            bytesPerPixel);
        image_files::writeFile(dir + "/" + k.name + ".bmp", image_files::bmpBytes(s));
    }
}

void pngSeeds(const std::string& dir) {
    struct {
        int type;
        int depths[5];
        int channels;
    } kinds[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, 1},
                 {PNG_COLOR_TYPE_RGB, {8, 16}, 3},
                 {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, 1},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, 2},
                 {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, 4}};
    int n = 0;
    for (const auto& k : kinds) {
        for (int depth : k.depths) {
            // Unused places of a depth list are zero, so the first 0 ends it; the grey list fills
            // all five and ends with the loop.
            if (depth == 0) break;
            for (bool interlaced : {false, true}) {
                image_files::PngSpec s;
                s.width = kW;
                s.height = kH;
                s.colourType = k.type;
                s.bitDepth = depth;
                s.interlaced = interlaced;
                // Samples are packed as bits and the row rounded up to whole bytes: 7 pixels of
                // depth 2 are 14 bits, and (14 + 7) / 8 = 2.
                const std::size_t rowBytes =
                    (static_cast<std::size_t>(kW) * k.channels * depth + 7) / 8;
                s.rows = pattern(rowBytes * kH, static_cast<unsigned>(n));
                if (k.type == PNG_COLOR_TYPE_PALETTE) {
                    // With 1 << depth colours every index the bits can spell has an entry, so the
                    // patterned rows cannot point past the palette: depth 2 gives 4 colours.
                    const int entries = 1 << depth;
                    s.palette = pattern(3 * static_cast<std::size_t>(entries), 5);
                    if (depth < 8) s.transparency = pattern(static_cast<std::size_t>(entries), 9);
                    // Indices past the palette would be refused by the writer.
                    if (depth == 8) {
                        s.palette = pattern(3 * 256, 5);
                    }
                }
                if (k.type == PNG_COLOR_TYPE_GRAY && !interlaced) s.transparentGrey = 1;
                char name[64];
                std::snprintf(name, sizeof name, "/t%d-d%d%s.png", k.type, depth,
                              interlaced ? "-i" : "");
                image_files::writePng(dir + name, s);
                n++;
            }
        }
    }
}

// The table in jpegSeeds fills these fields by position, so their order must not change without
// it; values left out take the defaults.
struct JpegKind {
    const char* name;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int sampling = 2;  // the luminance factor: 1 for 4:4:4, 2 for 4:2:0
    bool optimize = false;
};

// Compresses one patterned picture. The standard error manager ends the process on a libjpeg
// error, so such a failure does not return here; a file that cannot be opened throws instead.
void writeJpeg(const std::string& path, const JpegKind& k) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    const int w = 19, h = 11;  // more than one block both ways, neither a multiple of 8
    c.image_width = w;
    c.image_height = h;
    c.input_components = k.components;
    c.in_color_space = k.components == 1 ? JCS_GRAYSCALE : k.components == 3 ? JCS_RGB : JCS_CMYK;
    // Reads in_color_space, so it comes after the fields above, and resets the coding parameters,
    // so the kind's own settings must come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    // Component 0 is luminance once RGB becomes YCbCr. The chroma factors stay at 1, so a
    // luminance factor of 2 halves the chroma resolution both ways.
    if (k.components == 3) {
        c.comp_info[0].h_samp_factor = k.sampling;
        c.comp_info[0].v_samp_factor = k.sampling;
    }
    c.arith_code = k.arithmetic ? TRUE : FALSE;
    c.optimize_coding = k.optimize ? TRUE : FALSE;
    c.restart_in_rows = k.restartRows;
    if (k.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes rows = pattern(static_cast<std::size_t>(w) * h * k.components, 11);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = rows.data() + c.next_scanline * w * k.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes out what is still buffered and the end marker, so it must precede both the destroy
    // and the fclose, which libjpeg leaves to the caller.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void jpegSeeds(const std::string& dir) {
    const JpegKind kinds[] = {
        {"rgb-420", 3},
        {"rgb-444", 3, false, false, 0, 1},
        {"grey", 1},
        {"cmyk", 4},
        {"rgb-progressive", 3, true},
        {"grey-progressive", 1, true},
        {"rgb-arithmetic", 3, false, true},
        {"rgb-progressive-arithmetic", 3, true, true},
        {"rgb-restarts", 3, false, false, 1},
        {"rgb-optimized", 3, false, false, 0, 2, true},
    };
    for (const JpegKind& k : kinds) writeJpeg(dir + "/" + k.name + ".jpg", k);
}

namespace mf = media_support;

void waveSeeds(const std::string& dir) {
    const mf::Bytes tone8 = pattern(301, 1);  // odd: the data chunk has a pad byte
    const mf::Bytes tone16 = mf::ToBytes(mf::Tone16(8000, 2, 100));
    const mf::Bytes fmt8 = mf::Chunk("fmt ", mf::PcmFmt(1, 8000, 8));
    // WAVE_FORMAT_EXTENSIBLE: a 40-byte format the reader refuses.
    mf::Bytes extensible = mf::FmtBlock(0xFFFE, 2, 8000, 32000, 4, 16);
    extensible.insert(extensible.end(), {22, 0, 16,   0, 3,    0, 0, 0,    1, 0,    0,    0,
                                         0,  0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    mf::Bytes cut = mf::Wave(1, 8000, 8, tone8);
    // Only the end goes; the sizes stated in the headers stay those of the whole file, so the data
    // chunk claims more than is there.
    cut.resize(cut.size() - 100);
    // data-claims-more states 0x7FFFFFF0 bytes over a chunk of 301, and data-first puts the format
    // after the data it describes. The 8-bit stereo seed ends in half a frame: 301 = 150 x 2 + 1.
    const struct {
        const char* name;
        mf::Bytes bytes;
    } seeds[] = {
        {"pcm8-mono.wav", mf::Wave(1, 8000, 8, tone8)},
        {"pcm8-stereo.wav", mf::Wave(2, 11025, 8, tone8)},
        {"pcm16-mono.wav", mf::Wave(1, 8000, 16, mf::ToBytes(mf::Tone16(8000, 1, 150)))},
        {"pcm16-stereo.wav", mf::Wave(2, 8000, 16, tone16)},
        {"extra-chunks.wav",
         mf::Riff({mf::Chunk("fmt ", mf::Concat({mf::PcmFmt(2, 8000, 16), mf::Bytes{0, 0}})),
                   mf::Chunk("fact", mf::Bytes{100, 0, 0, 0}),
                   mf::Chunk("LIST", mf::Concat({mf::Bytes{'I', 'N', 'F', 'O'},
                                                 mf::Chunk("INAM", mf::Bytes(5, 'a'))})),
                   mf::Chunk("junk", mf::Bytes(3, 0)), mf::Chunk("data", tone16),
                   mf::Chunk("cue ", mf::Bytes(4, 0))})},
        {"data-first.wav", mf::Riff({mf::Chunk("data", tone8), fmt8})},
        {"data-claims-more.wav", mf::Riff({fmt8, mf::Chunk("data", tone8, 0x7FFFFFF0)})},
        {"cut-short.wav", cut},
        {"empty-data.wav", mf::Wave(1, 8000, 8, {})},
        {"extensible.wav", mf::Riff({mf::Chunk("fmt ", extensible), mf::Chunk("data", tone16)})},
    };
    for (const auto& s : seeds) image_files::writeFile(dir + "/" + s.name, s.bytes);
}

// The tags that may follow the frames before an ID3v1 tag, and that one.
mf::Bytes trailingTags(std::uint32_t header) {
    auto le32 = [](mf::Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const mf::Bytes text = {'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0, 'a', 'b'};
    // The size leaves out the header and the footer, ten bytes each. Such sizes carry seven bits a
    // byte, so one byte serves only while the text stays below 128.
    mf::Bytes id3 = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, static_cast<std::uint8_t>(text.size())};
    id3.insert(id3.end(), text.begin(), text.end());
    // The footer is the header again with its letters reversed, so a reader can find the tag from
    // its end; flag 0x10 announces it.
    id3.insert(id3.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, static_cast<std::uint8_t>(text.size())});
    const char* key = "Cover Art (front)";
    mf::Bytes item(key, key + std::strlen(key) + 1);
    const mf::Bytes frame = mf::SilentFrame(header);
    item.insert(item.end(), frame.begin(), frame.end());
    mf::Bytes ape;
    // The first pass makes the header and the item, the second appends the footer. Both blocks are
    // 32 bytes long, and the size in them counts the item and the footer, not the header.
    for (bool head : {true, false}) {
        mf::Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        le32(b, 2000);
        le32(b, static_cast<std::uint32_t>(item.size() + 32));
        le32(b, 1);
        // The top bit says that the tag has a header, 0x20000000 that this block is that header.
        le32(b, 0x80000000u | (head ? 0x20000000u : 0));
        b.resize(b.size() + 8, 0);
        ape = head ? mf::Concat({b, item}) : mf::Concat({ape, b});
    }
    const std::string lyrics = "LYRICSBEGINLYR00005la la";
    // Adding 1000000 and dropping the leading 1 pads to six digits: 24 bytes of lyrics give
    // 1000024, then 000024.
    const std::string size = std::to_string(1000000 + lyrics.size()).substr(1);
    const std::string l = lyrics + size + "LYRICS200";
    return mf::Concat({id3, ape, mf::Bytes(l.begin(), l.end()), mf::Id3v1()});
}

void mp3Seeds(const std::string& dir) {
    // MPEG-1 Layer III at 128 kbps and 44100 Hz. A frame is 144 x 128000 / 44100 = 417 bytes, the
    // length xing-toc multiplies by its 7 frames: the Xing frame and the 6 silent ones.
    const std::uint32_t cd = mf::HeaderWord(3, 9, 0, 0, false);
    const std::uint32_t half = mf::HeaderWord(2, 8, 0, 0, true);
    mf::Bytes vbri = mf::SilentFrame(cd);
    // Offset 36 is the 4-byte frame header and 32 bytes after it, where decoders look for a VBRI
    // header.
    std::memcpy(vbri.data() + 36, "VBRI", 4);
    // In layer2, cd ^ (3u << 17) turns the layer bits from 01 to 10 and leaves the rest; the frame
    // is then 144 x 160000 / 44100 = 522 bytes. Free-format frames have bitrate index 0, which
    // gives no length, so theirs, 300, is passed in.
    const struct {
        const char* name;
        mf::Bytes bytes;
    } seeds[] = {
        {"lame-cbr-44100-stereo.mp3", mf::EncodeMp3(mf::Tone16(44100, 2, 3000), 44100, 2, 128)},
        {"lame-vbr-44100-stereo.mp3", mf::EncodeMp3(mf::Tone16(44100, 2, 3000), 44100, 2, 0)},
        {"lame-cbr-22050-mono.mp3", mf::EncodeMp3(mf::Tone16(22050, 1, 3000), 22050, 1, 32)},
        {"lame-vbr-16000-mono.mp3", mf::EncodeMp3(mf::Tone16(16000, 1, 3000), 16000, 1, 0)},
        {"lame-cbr-48000-stereo.mp3", mf::EncodeMp3(mf::Tone16(48000, 2, 2000), 48000, 2, 64)},
        {"lame-cbr-8000-mono.mp3", mf::EncodeMp3(mf::Tone16(8000, 1, 2000), 8000, 1, 16)},
        {"silent-cbr.mp3", mf::SilentStream(cd, 12)},
        {"silent-mpeg2-mono.mp3", mf::SilentStream(half, 12)},
        {"silent-mpeg25.mp3", mf::SilentStream(mf::HeaderWord(0, 8, 0, 0, false), 6)},
        {"tags.mp3", mf::Concat({mf::Id3v2(3, 40), mf::SilentStream(cd, 6), mf::Id3v1()})},
        {"id3v24-footer.mp3",
         [] {
             mf::Bytes t = mf::Id3v2(4, 20);
             t[5] = 0x10;
             t.insert(t.end(), {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 20});
             return mf::Concat({t, mf::SilentStream(mf::HeaderWord(3, 9, 0, 0, false), 6)});
         }()},
        {"xing-toc.mp3", mf::Concat({mf::XingFrame(cd, 15, 7, 7 * 417), mf::SilentStream(cd, 6)})},
        {"xing-lying.mp3",
         mf::Concat({mf::XingFrame(cd, 3, 0x7FFFFFFF, 100), mf::SilentStream(cd, 3)})},
        {"vbri.mp3", mf::Concat({vbri, mf::SilentStream(cd, 5)})},
        {"free-format.mp3", mf::Concat({mf::SilentFrame(mf::HeaderWord(3, 0, 0, 0, false), 300),
                                        mf::SilentFrame(mf::HeaderWord(3, 0, 0, 0, false), 300)})},
        // Layer II frames of 160 kbps, then Layer III ones.
        {"layer2.mp3",
         mf::Concat({mf::SilentFrame(cd ^ (3u << 17), 522), mf::SilentFrame(cd ^ (3u << 17), 522),
                     mf::SilentStream(cd, 3)})},
        {"vbr-no-xing.mp3", mf::Concat({mf::SilentStream(mf::HeaderWord(3, 1, 0, 0, false), 3),
                                        mf::SilentStream(mf::HeaderWord(3, 14, 0, 1, false), 3),
                                        mf::SilentStream(cd, 3)})},
        {"garbage-then-frames.mp3",
         mf::Concat({pattern(700, 4), mf::Bytes{0xFF, 0xFB, 0x00}, mf::SilentStream(half, 8)})},
        // Frames, then an appended ID3v2 tag, an APEv2 tag whose item holds
        // a frame, a Lyrics3v2 tag and an ID3v1 tag.
        {"trailing-tags.mp3", mf::Concat({mf::SilentStream(cd, 4), trailingTags(cd)})},
    };
    for (const auto& s : seeds) image_files::writeFile(dir + "/" + s.name, s.bytes);
}

}  // namespace

// Nothing here catches a failed write's exception, so the first one ends the program and leaves
// the seeds already written in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bmpSeeds(dir + "/image_bmp");
    pngSeeds(dir + "/image_png");
    jpegSeeds(dir + "/image_jpeg");
    waveSeeds(dir + "/wave_riff");
    mp3Seeds(dir + "/mp3_stream");
    return 0;
}
