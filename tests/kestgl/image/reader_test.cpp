/*
 * Writes small BMP, PNG and JPEG files to temporary paths, reads them back through the image
 * readers and compares the decoded pixels with values worked out by hand. Most tests go through
 * thin wrappers that keep the stored size, while some hand the same path to a texture to see what
 * it takes from the result. Pixel rows are held bottom-up, so expected rows of PNG and JPEG files
 * are flipped against the order they were written in. Tests of damaged or oversized input also
 * check that a failed read leaves no pixels, and several then load an intact file to show that the
 * damage was the cause.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "image/image_reader.h"
#include "scene/texture.h"
#include "support/image_files_support.h"
#include "support/opened_file_support.h"
#include "texture_refusal_support.h"

namespace {

using testing_support::OpenedFile;

using image_files::Bytes;
using image_files::Rgba;
using image_files::tempPath;
using image_files::writeTemp;

// Here y counts from the bottom, as the readers store rows: y 0 is the last row of a PNG or JPEG
// and the first stored row of a BMP.
Rgba at(const DecodedImage& image, int x, int y) {
    return image_files::rgbaAt(image.pixels, image.width, x, y);
}

// A file read as it is stored, as the fuzz targets read it.
bool loadBmp(DecodedImage& image, const std::string& path) {
    return LoadBmp(OpenedFile(path), SizeRule::AsStored, &image);
}
bool loadPng(DecodedImage& image, const std::string& path) {
    return LoadPng(OpenedFile(path), SizeRule::AsStored, &image);
}
bool loadJpeg(DecodedImage& image, const std::string& path) {
    return LoadJpeg(OpenedFile(path), SizeRule::AsStored, &image);
}

// ---- BMP

TEST(BmpReader, TwentyFourBitRowsArePaddedAndKeptBottomUp) {
    const Bytes packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // Three pixels of 3 bytes make 9, and BMP rows end on a multiple of 4, so each row grows to 12
    // bytes and the two rows to 24.
    const Bytes rows = image_files::padRows(packed, 3, 2, 3);
    ASSERT_EQ(rows.size(), 24u);
    DecodedImage t;
    ASSERT_TRUE(loadBmp(t, writeTemp("rgb24.bmp", image_files::bmpBytes(3, 2, 24, rows))));
    ASSERT_EQ(t.width, 3);
    ASSERT_EQ(t.height, 2);
    EXPECT_EQ(at(t, 0, 0), (Rgba{3, 2, 1, 255}));  // first pixel of the file's first row
    EXPECT_EQ(at(t, 2, 0), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(at(t, 0, 1), (Rgba{12, 11, 10, 255}));  // after the 3 padding bytes
    EXPECT_EQ(at(t, 2, 1), (Rgba{18, 17, 16, 255}));
}

TEST(BmpReader, EightBitUsesThePaletteAndKeysIndexZero) {
    // A palette entry takes 4 bytes in the order blue, green, red, reserved, so entry 200 starts
    // at byte 800 and the table of 256 entries fills 1024.
    Bytes palette(1024, 0);
    palette[0] = 255, palette[1] = 0, palette[2] = 255;  // entry 0: B 255, G 0, R 255
    palette[4] = 10, palette[5] = 20, palette[6] = 30;
    palette[4 * 200] = 1, palette[4 * 200 + 1] = 2, palette[4 * 200 + 2] = 3;
    // One index per pixel: the bottom row is 0, 1, 200 and the row above it 1, 0, 1, each padded
    // from 3 bytes to 4.
    const Bytes rows = image_files::padRows({0, 1, 200, 1, 0, 1}, 3, 2, 1);
    const std::string path = writeTemp("p8.bmp", image_files::bmpBytes(3, 2, 8, rows, palette));
    DecodedImage t;
    ASSERT_TRUE(loadBmp(t, path));
    // Index 0 keeps its colour but gets alpha 0; the other indexes come out opaque. The pixel at
    // (1, 1) shows the same in the second row.
    EXPECT_EQ(at(t, 0, 0), (Rgba{255, 0, 255, 0}));
    EXPECT_EQ(at(t, 1, 0), (Rgba{30, 20, 10, 255}));
    EXPECT_EQ(at(t, 2, 0), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(at(t, 1, 1), (Rgba{255, 0, 255, 0}));
    EXPECT_TRUE(t.keyed);
    EXPECT_EQ(t.keyRed, 255);
    EXPECT_EQ(t.keyGreen, 0);
    EXPECT_EQ(t.keyBlue, 255);
    // The texture takes the key; its tolerance and switch are left alone.
    Texture texture(0);
    // A value set before the load, so that a load which wrote the tolerance would show up in the
    // check below.
    texture.keyTolerance = 9;
    ASSERT_TRUE(texture.Load(OpenedFile(path)));
    EXPECT_EQ(texture.keyRed, 255);
    EXPECT_EQ(texture.keyGreen, 0);
    EXPECT_EQ(texture.keyBlue, 255);
    EXPECT_EQ(texture.keyTolerance, 9);
    EXPECT_EQ(texture.keyOn, 0);
}

TEST(BmpReader, SixteenAndThirtyTwoBit) {
    // 0x7FFF, 0x7C00 (red), 0x001F (blue), 0xC210 (16 each, top bit set);
    // one row of 8 bytes. 5 bits widen to 8 with their top bits repeated.
    const Bytes row16 = {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00, 0x10, 0xC2};
    DecodedImage a;
    ASSERT_TRUE(loadBmp(a, writeTemp("c16.bmp", image_files::bmpBytes(4, 1, 16, row16))));
    EXPECT_EQ(at(a, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(a, 1, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(a, 2, 0), (Rgba{0, 0, 255, 255}));
    // 0xC210 holds 16 in each 5-bit field, and 16 widens to (16 << 3) | (16 >> 2) = 128 + 4 = 132.
    // The top bit does not reach alpha, which stays 255.
    EXPECT_EQ(at(a, 3, 0), (Rgba{132, 132, 132, 255}));

    DecodedImage c;
    // The same 16-bit row with 3 as the builder's last argument is refused, and the image must be
    // left without pixels.
    EXPECT_FALSE(
        loadBmp(c, writeTemp("c16rle.bmp", image_files::bmpBytes(3, 1, 16, row16, {}, 3))));
    EXPECT_EQ(c.pixels, nullptr);

    // At 32 bits the fourth byte is taken as alpha as it stands: 0 stays 0 and is not turned into
    // opaque, and 128 stays 128.
    const Bytes row32 = {10, 20, 30, 0, 40, 50, 60, 128};
    DecodedImage b;
    ASSERT_TRUE(loadBmp(b, writeTemp("c32.bmp", image_files::bmpBytes(2, 1, 32, row32))));
    EXPECT_EQ(at(b, 0, 0), (Rgba{30, 20, 10, 0}));
    EXPECT_EQ(at(b, 1, 0), (Rgba{60, 50, 40, 128}));
}

TEST(BmpReader, ColourSpacesAndProfilesAreIgnored) {
    // A 2 x 2 picture under the larger headers, whose colour-space fields
    // say calibrated RGB with gammas, or name a profile embedded after the
    // pixels or linked by a file name: the pixels are read as stored.
    const Bytes rows =
        image_files::padRows({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 2, 2, 3);
    // The reference picture: the same rows under the builder's default header, against which each
    // variant is compared pixel by pixel.
    DecodedImage plain;
    ASSERT_TRUE(loadBmp(plain, writeTemp("plain.bmp", image_files::bmpBytes(2, 2, 24, rows))));
    // Overwrites four bytes in place, lowest byte first as BMP stores numbers. The vector does not
    // grow, so at + 4 must lie within it.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Offsets from the start of the file: 14 bytes of file header come first. The colour space
    // sits 56 bytes into the info header, nine endpoint values follow it at 60 to 95, and the
    // three gammas at 96 to 107 end the 108-byte header.
    constexpr std::size_t kInfo = 14, kColourSpace = kInfo + 56, kGammas = kInfo + 96;
    constexpr std::size_t kProfileData = kInfo + 112, kProfileSize = kInfo + 116;
    image_files::BmpSpec bmp;
    bmp.width = bmp.height = 2;
    bmp.rows = rows;

    bmp.infoBytes = 108;
    Bytes calibrated = image_files::bmpBytes(bmp);
    put32(calibrated, kColourSpace, 0);  // LCS_CALIBRATED_RGB
    // Nine different nonzero endpoint values, so a reader that applied the calibration would have
    // something to apply.
    for (int i = 0; i < 9; i++) put32(calibrated, kColourSpace + 4 + 4 * i, 0x40000000u >> i);
    for (int i = 0; i < 3; i++) put32(calibrated, kGammas + 4 * i, 0x00023333);  // 2.2

    bmp.infoBytes = 124;
    Bytes embedded = image_files::bmpBytes(bmp);
    put32(embedded, kColourSpace, 0x4D424544);  // 'MBED'
    // The profile's offset counts from the info header, not from the start of the file, hence the
    // subtraction. It has to be taken before the 132 bytes are appended, while size() still marks
    // where the profile will begin.
    put32(embedded, kProfileData, static_cast<std::uint32_t>(embedded.size() - kInfo));
    put32(embedded, kProfileSize, 132);
    embedded.insert(embedded.end(), 132, 0x5A);

    // Sixteen spare bytes between header and pixels give the linked name a place: with its closing
    // zero it takes 12. The name is copied over those bytes, so the pixels do not move.
    bmp.gap = 16;
    Bytes linked = image_files::bmpBytes(bmp);
    put32(linked, kColourSpace, 0x4C494E4B);  // 'LINK'
    put32(linked, kProfileData, 124);         // the name in the gap after the header
    const char name[] = "C:\\srgb.icm";
    put32(linked, kProfileSize, sizeof name);
    std::copy(name, name + sizeof name, linked.begin() + kInfo + 124);

    for (const auto& [file, bytes] :
         {std::pair{"calibrated.bmp", calibrated}, std::pair{"embedded.bmp", embedded},
          std::pair{"linked.bmp", linked}}) {
        SCOPED_TRACE(file);
        DecodedImage t;
        ASSERT_TRUE(loadBmp(t, writeTemp(file, bytes)));
        ASSERT_EQ(t.width, 2);
        ASSERT_EQ(t.height, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) EXPECT_EQ(at(t, x, y), at(plain, x, y)) << x << "," << y;
    }
}

TEST(BmpReader, OtherBitCountsReadWithoutPixels) {
    const std::string path = writeTemp("c4.bmp", image_files::bmpBytes(4, 4, 4, Bytes(8, 0x11)));
    DecodedImage image;
    EXPECT_TRUE(loadBmp(image, path));
    // A true result with null pixels: the header was read, but there is no picture for 4 bits.
    // Callers have to test the pixels as well as the result, and the texture refuses such a file.
    EXPECT_EQ(image.pixels, nullptr);
    expectTextureRefuses(path);
}

TEST(BmpReader, BadTruncatedAndOversizedFilesFail) {
    // Four pixels of 3 bytes make 12, already a multiple of 4, so the rows need no padding and
    // take 48 bytes.
    const Bytes rows = image_files::padRows(Bytes(4 * 4 * 3, 0x40), 4, 4, 3);
    const Bytes good = image_files::bmpBytes(4, 4, 24, rows);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes notBm = good;
    notBm[0] = 'X';
    Bytes palette8 = image_files::bmpBytes(4, 4, 8, Bytes(16, 1), Bytes(1024, 7));
    // Each case spoils one thing. The cut of 13 bytes takes more than a whole 12-byte row, and 600
    // bytes end inside the 1024-byte palette. A negative height is how BMP marks top-down rows. At
    // 0x40000000 pixels of 4 bytes a row is 2^32 bytes, which would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"not BM", notBm},
        {"header cut", Bytes(good.begin(), good.begin() + 40)},
        {"rows cut", Bytes(good.begin(), good.end() - 13)},
        {"palette cut", Bytes(palette8.begin(), palette8.begin() + 600)},
        {"no rows", Bytes(good.begin(), good.begin() + 54)},
        {"zero width", image_files::bmpBytes(0, 4, 24, rows)},
        {"top-down", image_files::bmpBytes(4, -4, 24, rows)},
        {"too wide", image_files::bmpBytes(16385, 1, 24, rows)},
        {"far too big", image_files::bmpBytes(0x40000000, 0x40000000, 32, rows)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("bad.bmp", c.bytes);
        DecodedImage image;
        EXPECT_FALSE(loadBmp(image, path));
        EXPECT_EQ(image.pixels, nullptr);
        expectTextureRefuses(path);
    }
    DecodedImage image, missing;
    // The unspoiled bytes load, so the failures above come from the changes made to them.
    EXPECT_TRUE(loadBmp(image, writeTemp("good.bmp", good)));
    EXPECT_FALSE(loadBmp(missing, tempPath("missing.bmp")));
}

// ---- PNG

image_files::PngSpec png(int w, int h, int colourType, int depth, Bytes rows) {
    // Palette, transparency and interlacing keep the defaults of the spec; a test that needs them
    // sets them on the returned value.
    image_files::PngSpec s;
    s.width = w, s.height = h, s.colourType = colourType, s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Takes a bare file name and writes the file first, unlike the two-argument overload, which reads
// an existing path.
bool loadPng(DecodedImage& image, const std::string& name, const image_files::PngSpec& spec) {
    const std::string path = tempPath(name);
    image_files::writePng(path, spec);
    return loadPng(image, path);
}

struct PngCase {
    const char* name;
    image_files::PngSpec spec;
    int x, y;  // bottom-up, as the texture holds it
    Rgba expected;
};

// The parameter is an index into pngCase, so the range in the instantiation below has to grow with
// the switch.
class PngReader : public ::testing::TestWithParam<int> {};

PngCase pngCase(int i) {
    // Rows are given top first: 10, 20 above 30, 40. The value 20 is therefore at x 1, y 1 once
    // the rows are flipped.
    image_files::PngSpec greyTrns = png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40});
    greyTrns.transparentGrey = 20;
    image_files::PngSpec pal = png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    pal.palette = {255, 0, 0, 0, 0, 255};
    image_files::PngSpec palTrns = pal;
    // One alpha per palette entry: index 0 becomes transparent and index 1 stays opaque.
    palTrns.transparency = {0, 255};
    // 0x40 is 01000000 in bits, and the leftmost pixel is the highest bit, so pixel 1 alone has
    // index 1 and takes the colour 4, 5, 6.
    image_files::PngSpec pal1 = png(8, 1, PNG_COLOR_TYPE_PALETTE, 1, {0x40});
    pal1.palette = {1, 2, 3, 4, 5, 6};
    const image_files::PngSpec grey = png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40});
    // PNG stores 16-bit samples high byte first, so these are 0x1234, 0x5678 and 0x9ABC, which
    // come out as 0x12, 0x56 and 0x9A.
    const Bytes rgb16 = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    switch (i) {
        case 0: return {"grey top row", grey, 1, 1, {20, 20, 20, 255}};
        case 1: return {"grey bottom row", grey, 0, 0, {30, 30, 30, 255}};
        case 2: return {"grey tRNS keyed", greyTrns, 1, 1, {20, 20, 20, 0}};
        case 3: return {"grey tRNS other", greyTrns, 0, 1, {10, 10, 10, 255}};
        case 4: return {"palette", pal, 1, 0, {0, 0, 255, 255}};
        case 5: return {"palette tRNS", palTrns, 0, 0, {255, 0, 0, 0}};
        case 6: return {"palette tRNS opaque", palTrns, 1, 0, {0, 0, 255, 255}};
        case 7: return {"palette 1-bit", pal1, 1, 0, {4, 5, 6, 255}};
        case 8:
            // 0xA0 starts with the bits 101, so pixel 0 is 1, the largest 1-bit value, and widens
            // to 255.
            return {"grey 1-bit",
                    png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}),
                    0,
                    0,
                    {255, 255, 255, 255}};
        case 9:
            // 0x1B is 00 01 10 11 in pairs of bits. Pixel 2 has the value 2 of at most 3, which
            // widens to 2 * 85 = 170.
            return {"grey 2-bit",
                    png(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}),
                    2,
                    0,
                    {170, 170, 170, 255}};
        case 10:
            return {"grey alpha",
                    png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 33}),
                    0,
                    0,
                    {77, 77, 77, 33}};
        case 11:
            return {"rgb 16-bit",
                    png(1, 1, PNG_COLOR_TYPE_RGB, 16, rgb16),
                    0,
                    0,
                    {0x12, 0x56, 0x9A, 255}};
        case 12:
            return {
                "rgba", png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), 0, 0, {1, 2, 3, 4}};
        default:
            // This sample tells dropping the low byte from scaling: 0xC801 is 51201, and 51201 /
            // 257 is about 199.2, which would give 0xC7. The expected 0xC8 is the plain high byte.
            return {"grey 16-bit",
                    png(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xC8, 0x01}),
                    0,
                    0,
                    {0xC8, 0xC8, 0xC8, 255}};
    }
}

TEST_P(PngReader, PixelBecomesRgba) {
    const PngCase c = pngCase(GetParam());
    SCOPED_TRACE(c.name);
    DecodedImage t;
    ASSERT_TRUE(loadPng(t, "case.png", c.spec));
    ASSERT_EQ(t.width, c.spec.width);
    ASSERT_EQ(t.height, c.spec.height);
    EXPECT_EQ(at(t, c.x, c.y), c.expected);
}

// The end of the range is not included, so this runs 0 to 13. Index 13 reaches the default branch,
// and a larger range would repeat that case unless the switch gained more.
INSTANTIATE_TEST_SUITE_P(Formats, PngReader, ::testing::Range(0, 14));

TEST(PngReaderFiles, InterlacedImageReadsWholeAndQuietly) {
    // Neither side is a multiple of 8, the size of the Adam7 tile, so the passes end in partial
    // tiles. The largest values, 8 * 20 and 10 * 20, still fit a byte.
    const int w = 9, h = 11;
    Bytes rows;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            rows.push_back(static_cast<std::uint8_t>(x * 20));
            rows.push_back(static_cast<std::uint8_t>(y * 20));
            rows.push_back(static_cast<std::uint8_t>(x ^ y));
        }
    image_files::PngSpec spec = png(w, h, PNG_COLOR_TYPE_RGB, 8, rows);
    spec.interlaced = true;
    ::testing::internal::CaptureStderr();
    DecodedImage t;
    const bool ok = loadPng(t, "adam7.png", spec);
    // The capture is ended before the first assertion, since a failing ASSERT returns at once and
    // would leave stderr captured for later tests. libpng prints its warnings there by default, so
    // an empty string means it gave none.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    EXPECT_EQ(errors, "");
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            ASSERT_EQ(at(t, x, h - 1 - y), (Rgba{x * 20, y * 20, x ^ y, 255})) << x << "," << y;
        }
}

TEST(PngReaderFiles, TruncatedAndOversizedFail) {
    Bytes noise;
    // A fixed seed gives the same bytes on each run. Noise hardly compresses, so the file stays
    // long and a cut at half its length falls into the image data.
    unsigned seed = 12345;
    for (int i = 0; i < 64 * 64 * 3; i++) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    const std::string full = tempPath("noise.png");
    image_files::writePng(full, png(64, 64, PNG_COLOR_TYPE_RGB, 8, noise));
    const Bytes bytes = image_files::readFile(full);
    ::testing::internal::CaptureStderr();
    // The cuts end after the length field of the first chunk (8 + 4 bytes), 7 bytes past the
    // signature and IHDR (33 bytes), halfway, and 20 bytes short, which takes the 12-byte IEND
    // chunk and the 8 bytes before it.
    for (std::size_t cut :
         {std::size_t{12}, std::size_t{40}, bytes.size() / 2, bytes.size() - 20}) {
        SCOPED_TRACE(cut);
        DecodedImage t;
        EXPECT_FALSE(loadPng(t, writeTemp("cut.png", Bytes(bytes.begin(), bytes.begin() + cut))));
        EXPECT_EQ(t.pixels, nullptr);
    }
    DecodedImage wide;
    EXPECT_FALSE(loadPng(wide, "wide.png", png(16385, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(16385, 9))));
    EXPECT_EQ(wide.pixels, nullptr);
    ::testing::internal::GetCapturedStderr();
    // Nothing of the failed reads is left to a later read.
    DecodedImage t, text;
    ASSERT_TRUE(loadPng(t, full));
    // The first noise pixel is the top left one, so it is found at y 63 of 64.
    EXPECT_EQ(at(t, 0, 63), (Rgba{noise[0], noise[1], noise[2], 255}));
    EXPECT_FALSE(loadPng(text, writeTemp("text.png", Bytes(100, 'x'))));
}

// ---- JPEG

TEST(JpegReader, ScanlinesLandBottomUp) {
    // Eight pixels of 3 bytes make a row of 24 bytes, so the fill below starts exactly at the
    // second scanline.
    Bytes rows(8 * 2 * 3, 255);                   // top row white
    std::fill(rows.begin() + 24, rows.end(), 0);  // bottom row black
    const std::string path = tempPath("two.jpg");
    image_files::writeJpeg(path, 8, 2, 3, rows);
    DecodedImage image;
    ASSERT_TRUE(loadJpeg(image, path));
    const RgbaPixels p = image.pixels;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 2);
    // JPEG is lossy, so white and black are checked with a margin, while alpha is added by the
    // reader and must be exactly 255.
    EXPECT_GT(p[4 * 8], 240);  // row 1 holds scanline 0
    EXPECT_LT(p[0], 15);       // row 0 holds scanline 1
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4 * 8 + 3], 255);
}

TEST(JpegReader, ColourAndGreyComeOutAsRgb) {
    Bytes colour;
    for (int i = 0; i < 16 * 16; i++) colour.insert(colour.end(), {200, 100, 50});
    image_files::writeJpeg(tempPath("solid.jpg"), 16, 16, 3, colour);
    image_files::writeJpeg(tempPath("grey.jpg"), 16, 16, 1, Bytes(16 * 16, 128));
    DecodedImage solid, grey;
    ASSERT_TRUE(loadJpeg(solid, tempPath("solid.jpg")));
    RgbaPixels p = solid.pixels;
    ASSERT_NE(p, nullptr);
    // Pixel 100 is column 4 of row 6 in a 16-pixel row, away from the edges. The margin of 3
    // allows for the loss in compression and colour conversion.
    EXPECT_NEAR(p[4 * 100], 200, 3);
    EXPECT_NEAR(p[4 * 100 + 1], 100, 3);
    EXPECT_NEAR(p[4 * 100 + 2], 50, 3);
    ASSERT_TRUE(loadJpeg(grey, tempPath("grey.jpg")));
    p = grey.pixels;
    ASSERT_NE(p, nullptr);
    // A grey file has one channel, which has to be repeated in red, green and blue.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(p[4 * 37 + c], 128, 2);
    EXPECT_EQ(p[4 * 37 + 3], 255);
}

TEST(JpegReader, BadFilesFailCleanly) {
    Bytes colour(32 * 32 * 3, 90);
    image_files::writeJpeg(tempPath("ok.jpg"), 32, 32, 3, colour);
    const Bytes jpeg = image_files::readFile(tempPath("ok.jpg"));
    image_files::writePng(tempPath("a.png"), png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {1}));
    // Four ways to fail: a file that ends before its frame header, another format, no file at all
    // and an empty file.
    for (const std::string& path :
         {writeTemp("head.jpg", Bytes(jpeg.begin(), jpeg.begin() + 20)), tempPath("a.png"),
          tempPath("missing.jpg"), writeTemp("empty.jpg", {})}) {
        SCOPED_TRACE(path);
        DecodedImage image;
        EXPECT_FALSE(loadJpeg(image, path));
        EXPECT_EQ(image.pixels, nullptr);
    }
    // Too wide: the size is reported, the image refused.
    image_files::writeJpeg(tempPath("wide.jpg"), 16385, 1, 1, Bytes(16385, 50));
    DecodedImage wide;
    EXPECT_FALSE(loadJpeg(wide, tempPath("wide.jpg")));
    EXPECT_EQ(wide.pixels, nullptr);
    // A size other than zero does not mean success: it is filled in from the header before the
    // limit is applied, so callers must go by the result or the pixels.
    EXPECT_EQ(wide.width, 16385);
    EXPECT_EQ(wide.height, 1);
}

TEST(JpegReader, CmykAndTwelveBitFilesAreRefused) {
    // Four channels (CMYK or YCCK, told by the Adobe marker) have no
    // conversion to RGB; a frame of 12-bit samples is refused at its header
    // by the 8-bit library.
    image_files::writeJpeg(tempPath("cmyk.jpg"), 8, 8, 4, Bytes(8 * 8 * 4, 100));
    image_files::writeJpeg(tempPath("eight.jpg"), 8, 8, 3, Bytes(8 * 8 * 3, 100));
    Bytes twelve = image_files::readFile(tempPath("eight.jpg"));
    bool patched = false;
    // Looks for the baseline frame marker FF C0. After it come two length bytes and then the
    // precision at i + 4, which the loop bound keeps inside the file. The search starts at 2,
    // behind the start-of-image marker.
    for (std::size_t i = 2; i + 4 < twelve.size() && !patched; i++) {
        if (twelve[i] != 0xFF || twelve[i + 1] != 0xC0) continue;
        twelve[i + 1] = 0xC1;  // extended sequential, which allows 12 bits
        twelve[i + 4] = 12;    // the precision after the marker's length
        patched = true;
    }
    // Without a marker found the file would still be a plain 8-bit JPEG, and its loading would say
    // nothing about 12 bits.
    ASSERT_TRUE(patched);
    // The same four channels declared YCCK by the Adobe marker's transform.
    Bytes ycck = image_files::readFile(tempPath("cmyk.jpg"));
    patched = false;
    // Looks for marker FF EE with a payload starting with 'A'. The name is at i + 4 to i + 8,
    // version and flags at i + 9 to i + 14, and the transform at i + 15, which i + 16 < size()
    // keeps in range.
    for (std::size_t i = 2; i + 16 < ycck.size() && !patched; i++) {
        if (ycck[i] != 0xFF || ycck[i + 1] != 0xEE || ycck[i + 4] != 'A') continue;
        ycck[i + 15] = 2;  // after the length, "Adobe", version and two flag words
        patched = true;
    }
    ASSERT_TRUE(patched);
    const struct {
        std::string path;
        int width;  // as reported: the CMYK header is read, the 12-bit one is not
    } cases[] = {{tempPath("cmyk.jpg"), 8},
                 {writeTemp("ycck.jpg", ycck), 8},
                 {writeTemp("twelve.jpg", twelve), 0}};
    for (const auto& [path, width] : cases) {
        SCOPED_TRACE(path);
        DecodedImage image;
        EXPECT_FALSE(loadJpeg(image, path));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, width);
        // No other reader takes it: the texture is left without an image.
        expectTextureRefuses(path);
    }
    Texture t(0);
    // The file that the 12-bit one was made from loads, so its refusal comes from the two patched
    // bytes.
    EXPECT_TRUE(t.Load(OpenedFile(tempPath("eight.jpg"))));
}

// ---- Declared sizes

TEST(ImageSizes, LargestSideAndPixelCount) {
    // Two limits meet here: a side of at most 16384 and at most 16777216 pixels, which is 4096 x
    // 4096 and also 16384 x 1024. 4097 x 4096 breaks the second alone, 16385 x 1 the first alone.
    struct Case {
        long long width, height;
        bool read;
    } cases[] = {
        {1, 1, true},        {4096, 4096, true},   {16384, 1024, true},   {1024, 16384, true},
        {4097, 4096, false}, {16384, 1025, false}, {16385, 1, false},     {1, 16385, false},
        {0, 8, false},       {8, -1, false},       {16384, 16384, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFileSizeAccepted(c.width, c.height), c.read) << c.width << " x " << c.height;
    }
}

TEST(ImageSizes, LargeDeclaredSizesFailRightAfterTheHeader) {
    // Small files whose headers declare images far too large: each fails at
    // once, as a corrupt file does, and the texture keeps nothing.
    image_files::writeJpeg(tempPath("small.jpg"), 8, 8, 1, Bytes(64, 128));
    // The final true asks for a progressive file, so that the size limit is tried on both kinds of
    // JPEG.
    image_files::writeJpeg(tempPath("small_p.jpg"), 8, 8, 1, Bytes(64, 128), true);
    image_files::writePng(tempPath("small.png"), png(8, 8, PNG_COLOR_TYPE_GRAY, 1, Bytes(8, 0)));
    const Bytes jpeg = image_files::readFile(tempPath("small.jpg"));
    const Bytes progressive = image_files::readFile(tempPath("small_p.jpg"));
    const Bytes grey1 = image_files::readFile(tempPath("small.png"));
    // The sizes break different limits: 8192 x 4096 has allowed sides but 33554432 pixels, twice
    // the limit, while 1024 x 16385 also has a side one too long. The BMP files carry no rows at
    // all.
    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;  // as a JPEG reports them
    } cases[] = {
        {"baseline.jpg", image_files::withJpegSize(jpeg, 16384, 16384), 16384, 16384},
        {"wide.jpg", image_files::withJpegSize(jpeg, 8192, 4096), 8192, 4096},
        {"progressive.jpg", image_files::withJpegSize(progressive, 40000, 40000), 40000, 40000},
        {"grey1.png", image_files::withPngSize(grey1, 16384, 16384), 0, 0},
        {"tall.png", image_files::withPngSize(grey1, 1024, 16385), 0, 0},
        {"rgb24.bmp", image_files::bmpBytes(16384, 16384, 24, {}), 0, 0},
        {"p8.bmp", image_files::bmpBytes(8192, 8192, 8, {}, Bytes(1024, 0)), 0, 0},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTemp(c.name, c.bytes);
        // A width of 0 marks the files that are not JPEG; those are checked through the texture
        // alone.
        if (c.width) {
            DecodedImage image;
            EXPECT_FALSE(loadJpeg(image, path));
            EXPECT_EQ(image.pixels, nullptr);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
        }
        expectTextureRefuses(path);
    }
    ::testing::internal::GetCapturedStderr();
    // The small originals still load.
    for (const char* name : {"small.jpg", "small_p.jpg", "small.png"}) {
        Texture t(0);
        EXPECT_TRUE(t.Load(OpenedFile(tempPath(name)))) << name;
    }
}

TEST(ImageSizes, AWholeOneBitPngOfTooManyPixelsFails) {
    // 16384 x 16384 at one bit per pixel: 32 MiB of rows, a few KiB of file.
    DecodedImage t;
    ::testing::internal::CaptureStderr();
    // A row takes 16384 / 8 = 2048 bytes. The file is complete, so its size is what gets it
    // refused, not missing data; as RGBA it would need 1 GiB.
    EXPECT_FALSE(loadPng(t, "grey16k.png",
                         png(16384, 16384, PNG_COLOR_TYPE_GRAY, 1, Bytes(2048 * 16384, 0))));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.pixels, nullptr);
}

// ---- The table of formats

TEST(ImageFormats, EachReadsItsOwnFilesOnlyUnderEveryRule) {
    // In the table's order; JPEG and PNG resample to the rule's size while
    // they decode, BMP leaves that to the texture.
    image_files::writeJpeg(tempPath("own.jpg"), 8, 8, 3, Bytes(8 * 8 * 3, 90));
    image_files::writePng(tempPath("own.png"), png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}));
    // The side of the square picture as stored, and the side expected under the two other rules: 8
    // and 2 both grow to 32, while the BMP keeps its 2.
    const struct {
        std::string path;
        int side, ruledSide;
    } files[] = {
        {tempPath("own.jpg"), 8, 32},
        {tempPath("own.png"), 2, 32},
        {writeTemp("own.bmp",
                   image_files::bmpBytes(2, 2, 24, image_files::padRows(Bytes(12, 60), 2, 2, 3))),
         2, 2},
    };
    // Files and readers are paired by index below, so a format added to the table needs a file at
    // the same place here.
    ASSERT_EQ(std::size(kImageFormats), std::size(files));
    for (SizeRule rule : {SizeRule::AsStored, SizeRule::Software, SizeRule::OpenGL}) {
        for (std::size_t f = 0; f < std::size(kImageFormats); f++) {
            for (std::size_t i = 0; i < std::size(files); i++) {
                SCOPED_TRACE(testing::Message() << kImageFormats[f].name << " on " << files[i].path
                                                << ", rule " << static_cast<int>(rule));
                DecodedImage image;
                // A reader must succeed on the file with its own index and fail on the other two,
                // under each of the three rules.
                ASSERT_EQ(kImageFormats[f].load(OpenedFile(files[i].path), rule, &image), f == i);
                if (f != i) {
                    EXPECT_EQ(image.pixels, nullptr);
                    continue;
                }
                const int side = rule == SizeRule::AsStored ? files[i].side : files[i].ruledSide;
                ASSERT_NE(image.pixels, nullptr);
                EXPECT_EQ(image.width, side);
                EXPECT_EQ(image.height, side);
            }
        }
    }
}

}  // namespace
