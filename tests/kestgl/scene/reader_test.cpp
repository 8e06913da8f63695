/*
 * Writes small BMP, PNG and JPEG files to temporary paths, reads them back through LoadBmp,
 * LoadPng, JpegLoad and Texture::Load, and compares single pixels with values worked out by hand.
 * The readers deliver four bytes per pixel in the order red, green, blue, alpha, with row 0 at the
 * bottom of the picture, so a PNG or JPEG row y is looked up at height - 1 - y. Bad input is made
 * by cutting or patching files that are otherwise good, and the good file is often read as well to
 * show that the change caused the refusal. Texture::Load is tested on top of the single readers:
 * it picks one by content, enlarges small images, and clears the texture when it fails.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "scene/texture.h"
#include "support/image_files_support.h"

namespace {

using image_files::Bytes;
using image_files::tempPath;

// The channels are ints rather than bytes so that a failed comparison prints numbers; a
// std::uint8_t sent to a stream comes out as a character.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print both sides of a
// failed EXPECT_EQ.
std::ostream& operator<<(std::ostream& o, const Rgba& p) {
    return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Row y counts from the start of source, which is the bottom of the picture. In a 3-pixel-wide
// texture, (2, 1) is pixel 5 and starts at byte 20. Nothing is range-checked, so source must be
// set and x and y must lie inside the image.
Rgba at(const Texture& t, int x, int y) {
    const std::uint8_t* p = t.source + 4 * (y * t.width + x);
    return {p[0], p[1], p[2], p[3]};
}

// Returns the path so that a test can write and read in one expression. The temporary string lives
// until the end of the full expression, so its c_str() stays valid during the reader's call.
std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = tempPath(name);
    image_files::writeFile(path, bytes);
    return path;
}

// ---- BMP

TEST(BmpReader, TwentyFourBitRowsArePaddedAndKeptBottomUp) {
    // Six pixels of blue, green, red with 18 different values, so a swapped channel or a shifted
    // row shows up as a wrong number.
    const Bytes packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // A BMP row is filled up to a multiple of 4 bytes: 3 pixels of 3 bytes make 9, padded to 12,
    // hence 24 bytes for two rows. A reader stepping by 9 would start the second row inside the
    // padding.
    const Bytes rows = image_files::padRows(packed, 3, 2, 3);
    ASSERT_EQ(rows.size(), 24u);
    Texture t(0);
    ASSERT_TRUE(t.LoadBmp(write("rgb24.bmp", image_files::bmpBytes(3, 2, 24, rows)).c_str()));
    ASSERT_EQ(t.width, 3);
    ASSERT_EQ(t.height, 2);
    EXPECT_EQ(at(t, 0, 0), (Rgba{3, 2, 1, 255}));  // first pixel of the file's first row
    EXPECT_EQ(at(t, 2, 0), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(at(t, 0, 1), (Rgba{12, 11, 10, 255}));  // after the 3 padding bytes
    EXPECT_EQ(at(t, 2, 1), (Rgba{18, 17, 16, 255}));
}

TEST(BmpReader, EightBitUsesThePaletteAndKeysIndexZero) {
    // 256 entries of four bytes each, stored blue, green, red and an unused byte.
    Bytes palette(1024, 0);
    palette[0] = 255, palette[1] = 0, palette[2] = 255;  // entry 0: B 255, G 0, R 255
    palette[4] = 10, palette[5] = 20, palette[6] = 30;
    // Index 200 lies above 127, so it would go wrong in a reader that took the index byte as
    // signed.
    palette[4 * 200] = 1, palette[4 * 200 + 1] = 2, palette[4 * 200 + 2] = 3;
    // The two rows hold indices 0, 1, 200 and 1, 0, 1; each is padded from 3 to 4 bytes. Index 0
    // occurs in both rows, at (0, 0) and (1, 1).
    const Bytes rows = image_files::padRows({0, 1, 200, 1, 0, 1}, 3, 2, 1);
    Texture t(0);
    // Set before the load so that the check further down can tell an untouched field from one the
    // reader wrote.
    t.keyTolerance = 9;
    ASSERT_TRUE(t.LoadBmp(write("p8.bmp", image_files::bmpBytes(3, 2, 8, rows, palette)).c_str()));
    // Index 0 keeps its palette colour but gets alpha 0; the other indices get 255. The same entry
    // is copied to the key colour fields, while keyOn stays 0.
    EXPECT_EQ(at(t, 0, 0), (Rgba{255, 0, 255, 0}));
    EXPECT_EQ(at(t, 1, 0), (Rgba{30, 20, 10, 255}));
    EXPECT_EQ(at(t, 2, 0), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(at(t, 1, 1), (Rgba{255, 0, 255, 0}));
    EXPECT_EQ(t.keyRed, 255);
    EXPECT_EQ(t.keyGreen, 0);
    EXPECT_EQ(t.keyBlue, 255);
    EXPECT_EQ(t.keyTolerance, 9);  // left alone
    EXPECT_EQ(t.keyOn, 0);
}

TEST(BmpReader, SixteenAndThirtyTwoBit) {
    // 0x7FFF, 0x7C00 (red), 0x001F (blue), 0xC210 (16 each, top bit set);
    // one row of 8 bytes. 5 bits widen to 8 with their top bits repeated.
    const Bytes row16 = {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00, 0x10, 0xC2};
    Texture a(0);
    ASSERT_TRUE(a.LoadBmp(write("c16.bmp", image_files::bmpBytes(4, 1, 16, row16)).c_str()));
    EXPECT_EQ(at(a, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(a, 1, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(a, 2, 0), (Rgba{0, 0, 255, 255}));
    // 0xC210 has the value 16 in each 5-bit field, and (16 << 3) | (16 >> 2) = 128 + 4 = 132. The
    // top bit does not act as alpha, which is still 255.
    EXPECT_EQ(at(a, 3, 0), (Rgba{132, 132, 132, 255}));

    Texture c(0);
    EXPECT_FALSE(
        c.LoadBmp(write("c16rle.bmp", image_files::bmpBytes(3, 1, 16, row16, {}, 3)).c_str()));
    EXPECT_EQ(c.source, nullptr);

    // At 32 bits the fourth byte is kept as alpha, even when it is 0, and the rows need no
    // padding.
    const Bytes row32 = {10, 20, 30, 0, 40, 50, 60, 128};
    Texture b(0);
    ASSERT_TRUE(b.LoadBmp(write("c32.bmp", image_files::bmpBytes(2, 1, 32, row32)).c_str()));
    EXPECT_EQ(at(b, 0, 0), (Rgba{30, 20, 10, 0}));
    EXPECT_EQ(at(b, 1, 0), (Rgba{60, 50, 40, 128}));
}

TEST(BmpReader, ColourSpacesAndProfilesAreIgnored) {
    // A 2 x 2 picture under the larger headers, whose colour-space fields
    // say calibrated RGB with gammas, or name a profile embedded after the
    // pixels or linked by a file name: the pixels are read as stored.
    const Bytes rows =
        image_files::padRows({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 2, 2, 3);
    // The same pixels under the default header serve as the reference for the three variants
    // below.
    Texture plain(0);
    ASSERT_TRUE(plain.LoadBmp(write("plain.bmp", image_files::bmpBytes(2, 2, 24, rows)).c_str()));
    // Stores v with the lowest byte first, the order BMP headers use. It overwrites existing bytes
    // and never grows the vector, so at + 4 must not pass the end.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Offsets from the start of the file: the info header follows the 14-byte file header, which
    // puts the colour space at 70 and the gammas at 110. The profile fields, 112 and 116 bytes
    // into the info header, lie beyond the 108-byte header and exist only in the 124-byte one.
    constexpr std::size_t kInfo = 14, kColourSpace = kInfo + 56, kGammas = kInfo + 96;
    constexpr std::size_t kProfileData = kInfo + 112, kProfileSize = kInfo + 116;
    image_files::BmpSpec bmp;
    bmp.width = bmp.height = 2;
    bmp.rows = rows;

    bmp.infoBytes = 108;
    Bytes calibrated = image_files::bmpBytes(bmp);
    put32(calibrated, kColourSpace, 0);  // LCS_CALIBRATED_RGB
    // Nine endpoint values fill the 36 bytes between the colour-space field and the gammas: 56 + 4
    // + 36 = 96.
    for (int i = 0; i < 9; i++) put32(calibrated, kColourSpace + 4 + 4 * i, 0x40000000u >> i);
    // The gammas are 16.16 fixed point: 2 + 0x3333 / 65536 is about 2.2.
    for (int i = 0; i < 3; i++) put32(calibrated, kGammas + 4 * i, 0x00023333);  // 2.2

    bmp.infoBytes = 124;
    Bytes embedded = image_files::bmpBytes(bmp);
    put32(embedded, kColourSpace, 0x4D424544);  // 'MBED'
    // The profile offset counts from the info header, not from the start of the file, so 14 is
    // taken off. It has to be computed before the insert below, while size() still marks the end
    // of the pixels.
    put32(embedded, kProfileData, static_cast<std::uint32_t>(embedded.size() - kInfo));
    put32(embedded, kProfileSize, 132);
    // The profile is 132 bytes of filler, so the load can succeed only if the reader does not
    // insist on a valid profile.
    embedded.insert(embedded.end(), 132, 0x5A);

    // Room for the file name between header and pixels: it takes 12 bytes with its terminating
    // zero, and the gap has 16. The pixels now start later, so the reader cannot assume that they
    // follow the header directly.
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
        Texture t(0);
        ASSERT_TRUE(t.LoadBmp(write(file, bytes).c_str()));
        ASSERT_EQ(t.width, 2);
        ASSERT_EQ(t.height, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) EXPECT_EQ(at(t, x, y), at(plain, x, y)) << x << "," << y;
    }
}

TEST(BmpReader, OtherBitCountsReadWithoutPixels) {
    const std::string path = write("c4.bmp", image_files::bmpBytes(4, 4, 4, Bytes(8, 0x11)));
    Texture t(0);
    // LoadBmp can return true and still leave source null, so its result alone does not prove that
    // there is an image. Load does treat such a file as a failure.
    EXPECT_TRUE(t.LoadBmp(path.c_str()));
    EXPECT_EQ(t.source, nullptr);
    EXPECT_FALSE(t.Load(path.c_str()));
    EXPECT_EQ(t.loaded, 0);
}

TEST(BmpReader, BadTruncatedAndOversizedFilesFail) {
    const Bytes rows = image_files::padRows(Bytes(4 * 4 * 3, 0x40), 4, 4, 3);
    const Bytes good = image_files::bmpBytes(4, 4, 24, rows);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes notBm = good;
    notBm[0] = 'X';
    // A valid 8-bit file whose palette runs from byte 54 to byte 1078; the cut at 600 therefore
    // falls inside the palette.
    Bytes palette8 = image_files::bmpBytes(4, 4, 8, Bytes(16, 1), Bytes(1024, 7));
    // The cut at 40 ends inside the 54 header bytes, and the cut at 54 keeps the header but no
    // pixel. 16385 is one more than the longest side accepted. 0x40000000 squared is 2 to the
    // power 60, which wraps to 0 in 32 bits, so a size computed that narrowly would look harmless.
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
        Texture t(0);
        const std::string path = write("bad.bmp", c.bytes);
        EXPECT_FALSE(t.LoadBmp(path.c_str()));
        EXPECT_EQ(t.source, nullptr);
        EXPECT_FALSE(t.Load(path.c_str()));
        // The sizes are checked after Load and not after LoadBmp alone, so only Load is held to
        // resetting them.
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
        EXPECT_EQ(t.loaded, 0);
    }
    // The unchanged file reads, so the failures above come from what was altered in each case.
    Texture t(0);
    EXPECT_TRUE(t.LoadBmp(write("good.bmp", good).c_str()));
    EXPECT_FALSE(t.LoadBmp(tempPath("missing.bmp").c_str()));
}

// ---- PNG

image_files::PngSpec png(int w, int h, int colourType, int depth, Bytes rows) {
    // The palette, transparency and interlacing fields keep their defaults; a test that needs them
    // sets them on the returned spec.
    image_files::PngSpec s;
    s.width = w, s.height = h, s.colourType = colourType, s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Returns what LoadPng returned; the spec's rows are given top row first, whereas the texture
// holds them bottom row first.
bool loadPng(Texture& t, const std::string& name, const image_files::PngSpec& spec) {
    const std::string path = tempPath(name);
    image_files::writePng(path, spec);
    return t.LoadPng(path.c_str());
}

struct PngCase {
    const char* name;
    image_files::PngSpec spec;
    // In a 2 x 2 image the first row of the spec is therefore y = 1.
    int x, y;  // bottom-up, as the texture holds it
    Rgba expected;
};

// The parameter is an index for pngCase, so the image is built when its test runs and not while
// the tests are being registered.
class PngReader : public ::testing::TestWithParam<int> {};

// Builds the shared specs on each call and returns the one asked for. Index 13 lands in the
// default branch, as would any number without a case of its own, so a new case needs both its own
// label and a larger range in the instantiation below.
PngCase pngCase(int i) {
    image_files::PngSpec greyTrns = png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40});
    // The grey value named as transparent gets alpha 0 and the others stay opaque: of 10, 20, 30
    // and 40 only the pixel with 20 is keyed.
    greyTrns.transparentGrey = 20;
    image_files::PngSpec pal = png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    pal.palette = {255, 0, 0, 0, 0, 255};
    image_files::PngSpec palTrns = pal;
    // One alpha value per palette entry. The copy is made first, so the plain palette case stays
    // without transparency.
    palTrns.transparency = {0, 255};
    // Pixels are packed from the top bit down: 0x40 is 01000000, so pixel 1 has index 1 and takes
    // the entry 4, 5, 6.
    image_files::PngSpec pal1 = png(8, 1, PNG_COLOR_TYPE_PALETTE, 1, {0x40});
    pal1.palette = {1, 2, 3, 4, 5, 6};
    const image_files::PngSpec grey = png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40});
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
            // 0xA0 starts with the bits 1, 0, 1, and a set bit widens to 255.
            return {"grey 1-bit",
                    png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}),
                    0,
                    0,
                    {255, 255, 255, 255}};
        case 9:
            // 0x1B is 00 01 10 11 in pairs of bits. Pixel 2 holds the value 2, which widens to 2 *
            // 85 = 170.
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
            // 16-bit samples are stored high byte first, and the high byte is what remains: 0x1234
            // becomes 0x12.
            return {"rgb 16-bit",
                    png(1, 1, PNG_COLOR_TYPE_RGB, 16, rgb16),
                    0,
                    0,
                    {0x12, 0x56, 0x9A, 255}};
        case 12:
            return {
                "rgba", png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), 0, 0, {1, 2, 3, 4}};
        default:
            // This value tells dropping the low byte from rounding: 0xC801 is 51201, and 51201 /
            // 257 is about 199.2, which would give 0xC7 instead of 0xC8.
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
    Texture t(0);
    ASSERT_TRUE(loadPng(t, "case.png", c.spec));
    ASSERT_EQ(t.width, c.spec.width);
    ASSERT_EQ(t.height, c.spec.height);
    EXPECT_EQ(at(t, c.x, c.y), c.expected);
}

// The end of the range is exclusive, so indices 0 to 13 run.
INSTANTIATE_TEST_SUITE_P(Formats, PngReader, ::testing::Range(0, 14));

TEST(PngReaderFiles, InterlacedImageReadsWholeAndQuietly) {
    // Neither side is a multiple of 8, the size of the Adam7 pattern, so the interlace passes end
    // in partly filled blocks. The largest channel value is 10 * 20 = 200, which still fits in a
    // byte.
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
    Texture t(0);
    // The result is kept and asserted only after the captured output has been collected; an ASSERT
    // that failed in between would leave the test with stderr still captured.
    const bool ok = loadPng(t, "adam7.png", spec);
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
    // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps by
    // definition. Noise hardly compresses, so the file stays long and a cut at half its size falls
    // well inside the image data.
    unsigned seed = 12345;
    for (int i = 0; i < 64 * 64 * 3; i++) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    const std::string full = tempPath("noise.png");
    image_files::writePng(full, png(64, 64, PNG_COLOR_TYPE_RGB, 8, noise));
    const Bytes bytes = image_files::readFile(full);
    ::testing::internal::CaptureStderr();
    // Byte 12 lies within the header of the first chunk, after the 8-byte signature. Signature and
    // IHDR take 33 bytes, so 40 ends inside the header of the next chunk. The last cut removes the
    // 12-byte IEND chunk and 8 bytes before it.
    for (std::size_t cut :
         {std::size_t{12}, std::size_t{40}, bytes.size() / 2, bytes.size() - 20}) {
        SCOPED_TRACE(cut);
        Texture t(0);
        const std::string path = write("cut.png", Bytes(bytes.begin(), bytes.begin() + cut));
        EXPECT_FALSE(t.LoadPng(path.c_str()));
        EXPECT_EQ(t.source, nullptr);
    }
    Texture wide(0);
    // The image has only 16385 pixels, so it is the length of the side that gets it refused.
    EXPECT_FALSE(loadPng(wide, "wide.png", png(16385, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(16385, 9))));
    EXPECT_EQ(wide.source, nullptr);
    ::testing::internal::GetCapturedStderr();
    // Nothing of the failed reads is left in the reader's state.
    Texture t(0);
    ASSERT_TRUE(t.LoadPng(full.c_str()));
    // The first pixel written belongs to the top row, which is y = 63 here.
    EXPECT_EQ(at(t, 0, 63), (Rgba{noise[0], noise[1], noise[2], 255}));
    EXPECT_FALSE(t.LoadPng(write("text.png", Bytes(100, 'x')).c_str()));
}

// ---- JPEG

TEST(JpegReader, ScanlinesLandBottomUp) {
    Bytes rows(8 * 2 * 3, 255);                   // top row white
    // A row takes 8 * 3 = 24 bytes, so the second one starts at byte 24.
    std::fill(rows.begin() + 24, rows.end(), 0);  // bottom row black
    const std::string path = tempPath("two.jpg");
    image_files::writeJpeg(path, 8, 2, 3, rows);
    int w = 0, h = 0;
    RgbaPixels p = JpegLoad(path.c_str(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    // JPEG is lossy, so near-white and near-black are tested by bounds instead of exact values.
    EXPECT_GT(p[4 * 8], 240);  // row 1 holds scanline 0
    EXPECT_LT(p[0], 15);       // row 0 holds scanline 1
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4 * 8 + 3], 255);
    // The pixels belong to the caller of JpegLoad and are released with free, not delete.
    std::free(p);
}

TEST(JpegReader, ColourAndGreyComeOutAsRgb) {
    Bytes colour;
    // A single colour over the whole image keeps the coding error small, so it makes no difference
    // which pixel is looked at.
    for (int i = 0; i < 16 * 16; i++) colour.insert(colour.end(), {200, 100, 50});
    image_files::writeJpeg(tempPath("solid.jpg"), 16, 16, 3, colour);
    image_files::writeJpeg(tempPath("grey.jpg"), 16, 16, 1, Bytes(16 * 16, 128));
    int w = 0, h = 0;
    RgbaPixels p = JpegLoad(tempPath("solid.jpg").c_str(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p[4 * 100], 200, 3);
    EXPECT_NEAR(p[4 * 100 + 1], 100, 3);
    EXPECT_NEAR(p[4 * 100 + 2], 50, 3);
    std::free(p);
    p = JpegLoad(tempPath("grey.jpg").c_str(), &w, &h);
    ASSERT_NE(p, nullptr);
    // Pixel 37 is (5, 2) in a 16-wide image. A one-channel file comes out with the grey value in
    // red, green and blue, and with alpha 255.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(p[4 * 37 + c], 128, 2);
    EXPECT_EQ(p[4 * 37 + 3], 255);
    std::free(p);
}

TEST(JpegReader, BadFilesFailCleanly) {
    Bytes colour(32 * 32 * 3, 90);
    image_files::writeJpeg(tempPath("ok.jpg"), 32, 32, 3, colour);
    const Bytes jpeg = image_files::readFile(tempPath("ok.jpg"));
    image_files::writePng(tempPath("a.png"), png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {1}));
    // A file cut after 20 bytes, another format, a path with no JPEG written to it and an empty
    // file must all end in a null result.
    for (const std::string& path :
         {write("head.jpg", Bytes(jpeg.begin(), jpeg.begin() + 20)), tempPath("a.png"),
          tempPath("missing.jpg"), write("empty.jpg", {})}) {
        SCOPED_TRACE(path);
        int w = -5, h = -5;
        EXPECT_EQ(JpegLoad(path.c_str(), &w, &h), nullptr);
    }
    // Too wide: the size is reported, the image refused.
    image_files::writeJpeg(tempPath("wide.jpg"), 16385, 1, 1, Bytes(16385, 50));
    int w = 0, h = 0;
    EXPECT_EQ(JpegLoad(tempPath("wide.jpg").c_str(), &w, &h), nullptr);
    EXPECT_EQ(w, 16385);
    EXPECT_EQ(h, 1);
}

TEST(JpegReader, CmykAndTwelveBitFilesAreRefused) {
    // Four channels (CMYK or YCCK, told by the Adobe marker) have no
    // conversion to RGB; a frame of 12-bit samples is refused at its header
    // by the 8-bit library.
    image_files::writeJpeg(tempPath("cmyk.jpg"), 8, 8, 4, Bytes(8 * 8 * 4, 100));
    image_files::writeJpeg(tempPath("eight.jpg"), 8, 8, 3, Bytes(8 * 8 * 3, 100));
    Bytes twelve = image_files::readFile(tempPath("eight.jpg"));
    bool patched = false;
    // Starts after the two-byte start-of-image marker and looks for the baseline frame header FF
    // C0. Two length bytes follow it, then the sample precision at i + 4, which is why the loop
    // stops while that byte is still in range.
    for (std::size_t i = 2; i + 4 < twelve.size() && !patched; i++) {
        if (twelve[i] != 0xFF || twelve[i + 1] != 0xC0) continue;
        twelve[i + 1] = 0xC1;  // extended sequential, which allows 12 bits
        twelve[i + 4] = 12;    // the precision after the marker's length
        patched = true;
    }
    // Without this check a file in which no marker was found would be tested unpatched.
    ASSERT_TRUE(patched);
    // The same four channels declared YCCK by the Adobe marker's transform.
    Bytes ycck = image_files::readFile(tempPath("cmyk.jpg"));
    patched = false;
    // Looks for the Adobe segment FF EE. After the marker and the length come "Adobe" at i + 4,
    // the version at i + 9 and the two flag words at i + 11 and i + 13, so the transform byte is
    // at i + 15.
    for (std::size_t i = 2; i + 16 < ycck.size() && !patched; i++) {
        if (ycck[i] != 0xFF || ycck[i + 1] != 0xEE || ycck[i + 4] != 'A') continue;
        ycck[i + 15] = 2;  // after the length, "Adobe", version and two flag words
        patched = true;
    }
    ASSERT_TRUE(patched);
    const struct {
        std::string path;
        int width;  // as reported: the CMYK header is read, the 12-bit one is not
    } cases[] = {
        {tempPath("cmyk.jpg"), 8}, {write("ycck.jpg", ycck), 8}, {write("twelve.jpg", twelve), 0}};
    for (const auto& [path, width] : cases) {
        SCOPED_TRACE(path);
        int w = 0, h = 0;
        EXPECT_EQ(JpegLoad(path.c_str(), &w, &h), nullptr);
        EXPECT_EQ(w, width);
        // No other reader takes it: the texture is left without an image.
        Texture t(0);
        EXPECT_FALSE(t.Load(path.c_str()));
        EXPECT_EQ(t.loaded, 0);
        EXPECT_EQ(t.source, nullptr);
    }
    Texture t(0);
    // The file from which the 12-bit one was patched loads, so the refusal above is due to the
    // patch.
    EXPECT_TRUE(t.Load(tempPath("eight.jpg").c_str()));
}

// ---- Declared sizes

TEST(ImageSizes, LargestSideAndPixelCount) {
    struct Case {
        long long width, height;
        bool read;
    } cases[] = {
        {1, 1, true},        {4096, 4096, true},   {16384, 1024, true},   {1024, 16384, true},
        {4097, 4096, false}, {16384, 1025, false}, {16385, 1, false},     {1, 16385, false},
        {0, 8, false},       {8, -1, false},       {16384, 16384, false},
    };
    // Two limits apply: a side of at most 16384 and at most 4096 * 4096 = 16777216 pixels. 16384 x
    // 1024 meets both exactly, 16384 x 1025 breaks only the second, and 16385 x 1 only the first.
    // Zero and negative sides are refused.
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFileSizeAccepted(c.width, c.height), c.read) << c.width << " x " << c.height;
    }
}

TEST(ImageSizes, LargeDeclaredSizesFailRightAfterTheHeader) {
    // Small files whose headers declare images far too large: each fails at
    // once, as a corrupt file does, and the texture keeps nothing.
    image_files::writeJpeg(tempPath("small.jpg"), 8, 8, 1, Bytes(64, 128));
    image_files::writeJpeg(tempPath("small_p.jpg"), 8, 8, 1, Bytes(64, 128), true);
    image_files::writePng(tempPath("small.png"), png(8, 8, PNG_COLOR_TYPE_GRAY, 1, Bytes(8, 0)));
    const Bytes jpeg = image_files::readFile(tempPath("small.jpg"));
    const Bytes progressive = image_files::readFile(tempPath("small_p.jpg"));
    const Bytes grey1 = image_files::readFile(tempPath("small.png"));
    // The JPEG of 8192 x 4096 has sides within the limit but twice the accepted number of pixels.
    // A width of 0 marks a file that is not a JPEG, for which the loop skips JpegLoad.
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
        const std::string path = write(c.name, c.bytes);
        if (c.width) {
            int w = 0, h = 0;
            EXPECT_EQ(JpegLoad(path.c_str(), &w, &h), nullptr);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
        Texture t(0);
        EXPECT_FALSE(t.Load(path.c_str()));
        EXPECT_EQ(t.loaded, 0);
        EXPECT_EQ(t.source, nullptr);
    }
    ::testing::internal::GetCapturedStderr();
    // The small originals still load.
    for (const char* name : {"small.jpg", "small_p.jpg", "small.png"}) {
        Texture t(0);
        EXPECT_TRUE(t.Load(tempPath(name).c_str())) << name;
    }
}

TEST(ImageSizes, AWholeOneBitPngOfTooManyPixelsFails) {
    // 16384 x 16384 at one bit per pixel: 32 MiB of rows, a few KiB of file.
    Texture t(0);
    ::testing::internal::CaptureStderr();
    // Unlike the patched files above, this one is complete and its sides are allowed, so only the
    // pixel count can stop it: 2 to the power 28, or 16 times the limit, which would need 1 GiB as
    // four-byte pixels.
    EXPECT_FALSE(loadPng(t, "grey16k.png",
                         png(16384, 16384, PNG_COLOR_TYPE_GRAY, 1, Bytes(2048 * 16384, 0))));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.source, nullptr);
}

// ---- Load: the three readers by content

TEST(TextureLoad, ReadersAreChosenByContentNotName) {
    Bytes rgb(8 * 8 * 3, 180);
    image_files::writeJpeg(tempPath("really_a_jpeg.bmp"), 8, 8, 3, rgb);
    image_files::writePng(tempPath("really_a_png.jpg"),
                          png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}));
    const std::string bmp =
        write("really_a_bmp.png",
              image_files::bmpBytes(2, 2, 24, image_files::padRows(Bytes(12, 60), 2, 2, 3)));
    for (const std::string& path :
         {tempPath("really_a_jpeg.bmp"), tempPath("really_a_png.jpg"), bmp}) {
        SCOPED_TRACE(path);
        Texture t(0);
        ASSERT_TRUE(t.Load(path.c_str()));
        EXPECT_EQ(t.loaded, 1);
        EXPECT_EQ(t.width, 32);  // brought to the smallest accepted size
        EXPECT_EQ(t.height, 32);
        ASSERT_NE(t.source, nullptr);
    }
    Texture t(0);
    ASSERT_TRUE(t.Load(tempPath("really_a_jpeg.bmp").c_str()));
    // The far corner lies outside the original 8 x 8 area, so it shows that the enlarged image is
    // filled throughout.
    EXPECT_NEAR(at(t, 31, 31).r, 180, 3);
}

TEST(TextureLoad, FailureLeavesNoImageBehind) {
    // A row is 64 * 3 = 192 bytes, already a multiple of 4, so no padding is needed.
    const std::string good =
        write("good24.bmp", image_files::bmpBytes(64, 64, 24, Bytes(64 * 64 * 3, 33)));
    Texture t(0);
    ASSERT_TRUE(t.Load(good.c_str()));
    // The software copy comes from Load, ApplyEffects and Upload in that order. It is checked here
    // because the later test for null would otherwise prove nothing.
    ASSERT_TRUE(t.ApplyEffects());
    t.Upload();
    ASSERT_NE(t.softPixels, nullptr);
    ASSERT_TRUE(t.Load(good.c_str()));  // an image and a software copy
    // A JPEG whose size is read before it fails, then a bad BMP.
    image_files::writeJpeg(tempPath("wide2.jpg"), 16385, 1, 1, Bytes(16385, 50));
    EXPECT_FALSE(t.Load(tempPath("wide2.jpg").c_str()));
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.working, nullptr);
    EXPECT_EQ(t.softPixels, nullptr);
    // With no image loaded, ApplyEffects reports failure.
    EXPECT_FALSE(t.ApplyEffects());
    // And it loads again afterwards.
    EXPECT_TRUE(t.Load(good.c_str()));
    EXPECT_EQ(at(t, 5, 5), (Rgba{33, 33, 33, 255}));
}

TEST(TextureLoad, OnlyRegularFilesAreRead) {
    // A folder, a link to the zero device and a pipe fail at once, in every
    // reader; the pipe is not waited on.
    const std::string folder = tempPath("folder.bmp");
    const std::string zero = tempPath("zero.jpg");
    const std::string pipe = tempPath("pipe.png");
    mkdir(folder.c_str(), 0700);
    // symlink and mkfifo fail when the name already exists, so anything left by an earlier run is
    // removed first.
    unlink(zero.c_str());
    // The zero device never reaches an end, so a reader that tried to take in the whole file would
    // not stop.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    unlink(pipe.c_str());
    // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
    // does so here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, zero, pipe}) {
        SCOPED_TRACE(path);
        int w = 0, h = 0;
        EXPECT_EQ(JpegLoad(path.c_str(), &w, &h), nullptr);
        Texture t(0);
        EXPECT_FALSE(t.LoadPng(path.c_str()));
        EXPECT_FALSE(t.LoadBmp(path.c_str()));
        EXPECT_FALSE(t.Load(path.c_str()));
        EXPECT_EQ(t.source, nullptr);
    }
    // A link to a regular file reads as the file.
    const std::string bmp = write(
        "linked.bmp", image_files::bmpBytes(2, 2, 24, image_files::padRows(Bytes(12, 7), 2, 2, 3)));
    const std::string link = tempPath("link.bmp");
    unlink(link.c_str());
    ASSERT_EQ(symlink(bmp.c_str(), link.c_str()), 0);
    Texture t(0);
    EXPECT_TRUE(t.LoadBmp(link.c_str()));
}

}  // namespace
