// BMP files of every info-header size, depth and palette count the reader
// takes, each compared texel for texel with the same picture written as a
// PNG through libpng and read back; the kinds it refuses; and small images
// of every reader conformed to a size the software renderer draws.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "scene/texture.h"
#include "support/image_files_support.h"
#include "support/opened_file_support.h"
#include "texture_refusal_support.h"

namespace {

using testing_support::OpenedFile;

using image_files::Bytes;
using image_files::tempPath;
using image_files::writeTemp;

// Appends the low byte first, as BMP stores its words, whatever the byte order of the host: 0x8418
// becomes 18 84.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Members stand in the order PNG rows and decoded images use. BMP data puts blue first, so make()
// writes the members out one by one instead of copying the struct.
struct BmpRgba {
    std::uint8_t r, g, b, a;
};

// A picture, rows bottom-up as a texture holds them.
struct Picture {
    int width, height;
    std::vector<BmpRgba> pixels;
    // Row 0 is the bottom one. Neither coordinate is checked, so x and y must lie inside the
    // picture.
    const BmpRgba& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// One row of the table of kinds. The members with defaults come last, so a row is written only as
// far as it differs from a plain file. An 8-bit kind must store between 1 and 256 colours, since
// make() takes the remainder by that number and writes the index as one byte.
struct BmpKind {
    const char* what;
    int infoBytes;  // 12, 40, 52, 56, 108 or 124
    int bitCount;
    int storedColours = 0;  // palette entries written (8-bit)
    int statedColours = 0;  // the header's count, 0 for all
    int gap = 0;            // bytes between the palette and the pixels
    bool bitFields = false;
    bool zeroOffset = false;  // the file header's pixel offset left 0
};

// 5-bit levels the 16-bit pictures use, and what each widens to.
constexpr int kLevels[6] = {0, 1, 3, 16, 24, 31};
// Each level is widened by repeating its top bits below it, v << 3 | v >> 2: 16 gives 128 + 4 =
// 132, and 31 gives 248 + 7 = 255. The entries must stay in step with kLevels.
constexpr std::uint8_t kWidened[6] = {0, 8, 24, 132, 198, 255};

// The picture of a kind, and the file bytes of its pixels and palette.
struct Made {
    Picture picture;
    Bytes palette;  // entries as the file stores them
    Bytes rows;     // padded, bottom row first
};

// Builds the expected picture and the file's bytes from the same values in one pass, so the
// expectation never goes through the BMP reader. The header is left to bmpFile().
Made make(const BmpKind& k, int w, int h) {
    Made m;
    m.picture = {w, h, {}};
    // The 12-byte header goes with palette entries of three bytes; the later headers add a fourth,
    // written as 0 here.
    const int entryBytes = k.infoBytes == 12 ? 3 : 4;
    std::vector<BmpRgba> colours;
    for (int i = 0; i < k.storedColours; i++) {
        // The casts wrap at 256: entry 7 is 270, 642 and 164, stored as 14, 130 and 164. As 37 is
        // odd, no two of up to 256 entries share a red value, so a wrong index shows in the
        // comparison.
        const BmpRgba c{static_cast<std::uint8_t>(i * 37 + 11),
                        static_cast<std::uint8_t>(i * 91 + 5),
                        static_cast<std::uint8_t>(255 - i * 13), 255};
        colours.push_back(c);
        m.palette.insert(m.palette.end(), {c.b, c.g, c.r});
        if (entryBytes == 4) m.palette.push_back(0);
    }
    for (int y = 0; y < h; y++) {
        // Padding is counted from the start of the row. Five 24-bit pixels take 15 bytes and get
        // one more; the filler is 0xEE, not 0, so that padding read as pixels would show.
        const std::size_t rowStart = m.rows.size();
        for (int x = 0; x < w; x++) {
            // The step of 7 per row makes rows of the 5-wide picture start at 0, 7 and 14, so a
            // row read from the wrong place does not match.
            const int n = x + 7 * y;
            BmpRgba c{};
            switch (k.bitCount) {
                case 8: {
                    // Pixel (0, 0) has n = 0 and so index 0, which the colour key check relies on.
                    // In a 5 x 3 picture n reaches 18 and the index 90, so the kind that states 16
                    // colours but stores 256 also uses entries beyond the stated count.
                    const int index = (n * 5) % k.storedColours;
                    c = colours[static_cast<std::size_t>(index)];
                    // Pixels of entry 0 are expected transparent but with their colour kept. The
                    // palette bytes carry no alpha.
                    if (index == 0) c.a = 0;
                    m.rows.push_back(static_cast<std::uint8_t>(index));
                    break;
                }
                case 16: {
                    // Red and blue are always three places apart in the level table, so swapping
                    // the two channels changes every pixel.
                    const int r = n % 6, g = (n / 2) % 6, b = (n + 3) % 6;
                    c = {kWidened[r], kWidened[g], kWidened[b], 255};
                    // The top bit belongs to none of the 5-5-5 channels and is set to show that it
                    // has no effect; alpha is expected to be 255. For n = 1 the levels are 1, 0
                    // and 24, which gives 0x8418.
                    const std::uint32_t word = 0x8000u | kLevels[r] << 10 | kLevels[g] << 5 |
                                               static_cast<std::uint32_t>(kLevels[b]);
                    put16(m.rows, word);
                    break;
                }
                default:
                    // At 32 bits the fourth byte is expected back as alpha, also without bit
                    // fields. In the 5 x 3 picture it runs from 0 at n = 0 to 255 at n = 15, then
                    // wraps. At 24 bits alpha is 255.
                    c = {static_cast<std::uint8_t>(40 * x + 3), static_cast<std::uint8_t>(70 * y),
                         static_cast<std::uint8_t>(200 - 9 * n),
                         static_cast<std::uint8_t>(k.bitCount == 32 ? 17 * n : 255)};
                    m.rows.insert(m.rows.end(), {c.b, c.g, c.r});
                    if (k.bitCount == 32) m.rows.push_back(c.a);
                    break;
            }
            m.picture.pixels.push_back(c);
        }
        while ((m.rows.size() - rowStart) % 4) m.rows.push_back(0xEE);
    }
    return m;
}

// Joins a kind's header values with the bytes from make(), which must have been called with the
// same kind and size. The last three arguments exist for the refused files.
Bytes bmpFile(const BmpKind& k, int w, int h, const Made& m, std::uint32_t compression = 0,
              std::uint32_t redMask = 0, std::uint32_t blueMask = 0) {
    image_files::BmpSpec s;
    s.infoBytes = k.infoBytes;
    s.width = w;
    s.height = h;
    s.bitCount = k.bitCount;
    // A kind with bit fields always gets 3, and the compression argument is then ignored.
    s.compression = k.bitFields ? 3 : compression;
    const bool wide = k.bitCount == 32;
    // A mask argument of 0 means the usual one: 8 bits per channel at 32 bits, 5-5-5 otherwise.
    // Green and alpha cannot be changed by the caller.
    s.masks[0] = redMask ? redMask : wide ? 0xFF0000 : 0x7C00;
    s.masks[1] = wide ? 0xFF00 : 0x3E0;
    s.masks[2] = blueMask ? blueMask : wide ? 0xFF : 0x1F;
    s.masks[3] = wide ? 0xFF000000u : 0;
    s.statedColours = static_cast<std::uint32_t>(k.statedColours);
    s.palette = m.palette;
    s.gap = k.gap;
    s.zeroOffset = k.zeroOffset;
    s.rows = m.rows;
    return image_files::bmpBytes(s);
}

// The picture as an RGBA PNG, top row first.
std::string pngFile(const std::string& name, const Picture& p) {
    image_files::PngSpec s;
    s.width = p.width;
    s.height = p.height;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.bitDepth = 8;
    // PNG stores the top row first and Picture the bottom one, so the rows are written from the
    // last to the first.
    for (int y = p.height - 1; y >= 0; y--)
        for (int x = 0; x < p.width; x++) {
            const BmpRgba& c = p.at(x, y);
            s.rows.insert(s.rows.end(), {c.r, c.g, c.b, c.a});
        }
    const std::string path = tempPath(name);
    image_files::writePng(path, s);
    return path;
}

// An image as a reader made it or a texture holds it.
struct Image {
    // Borrows the pixels, so the DecodedImage or Texture it came from must outlive it.
    const std::uint8_t* rgba;
    int width, height;
};
Image of(const DecodedImage& i) { return {i.pixels, i.width, i.height}; }
Image of(const Texture& t) { return {t.source, t.width, t.height}; }

// The two images hold the same size and bytes.
void expectSameImage(const Image& bmp, const Image& png) {
    // Sizes and pointers are checked first because the loop walks both buffers by the size of the
    // first. A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(bmp.width, png.width);
    ASSERT_EQ(bmp.height, png.height);
    ASSERT_NE(bmp.rgba, nullptr);
    ASSERT_NE(png.rgba, nullptr);
    for (int i = 0; i < bmp.width * bmp.height; i++) {
        const std::uint8_t* a = bmp.rgba + 4 * i;
        const std::uint8_t* b = png.rgba + 4 * i;
        // Stops at the first texel that differs. The unary plus in the message makes the bytes
        // print as numbers rather than characters, and the row it names counts from the bottom.
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3])
            << "texel " << i % bmp.width << "," << i / bmp.width << ": bmp " << +a[0] << ","
            << +a[1] << "," << +a[2] << "," << +a[3] << " png " << +b[0] << "," << +b[1] << ","
            << +b[2] << "," << +b[3];
    }
}

// The kinds with a gap can be read only by following the pixel offset, those with the offset left
// 0 only by working out where the pixels start. The short palettes check that the entries present
// are enough.
const BmpKind kKinds[] = {
    {"core, 8-bit, 256 colours", 12, 8, 256},
    {"core, 8-bit, 16 colours", 12, 8, 16},
    {"core, 24-bit", 12, 24},
    {"40, 8-bit, 256 colours", 40, 8, 256},
    {"40, 8-bit, 256 colours, no pixel offset", 40, 8, 256, 0, 0, false, true},
    {"40, 8-bit, 2 colours", 40, 8, 2, 2},
    {"40, 8-bit, 16 colours and a gap", 40, 8, 16, 16, 6},
    {"40, 8-bit, 200 colours", 40, 8, 200, 200},
    {"40, 8-bit, 16 colours stated, 256 stored", 40, 8, 256, 16},
    {"40, 16-bit", 40, 16},
    {"40, 16-bit, 5-5-5 bit fields", 40, 16, 0, 0, 0, true},
    {"40, 24-bit, a gap", 40, 24, 0, 0, 10},
    {"40, 24-bit, no pixel offset", 40, 24, 0, 0, 0, false, true},
    {"40, 32-bit", 40, 32},
    {"40, 32-bit, bit fields", 40, 32, 0, 0, 0, true},
    {"52, 8-bit, 16 colours", 52, 8, 16, 16},
    {"52, 24-bit", 52, 24},
    {"56, 32-bit, bit fields", 56, 32, 0, 0, 0, true},
    {"56, 16-bit", 56, 16},
    {"108, 8-bit, 100 colours", 108, 8, 100, 100},
    {"108, 24-bit", 108, 24},
    {"108, 32-bit, bit fields", 108, 32, 0, 0, 0, true},
    {"108, 16-bit, 5-5-5 bit fields", 108, 16, 0, 0, 0, true},
    {"124, 8-bit, 256 colours", 124, 8, 256},
    {"124, 8-bit, 16 colours", 124, 8, 16, 16},
    {"124, 24-bit, a gap", 124, 24, 0, 0, 84},
    {"124, 32-bit, bit fields", 124, 32, 0, 0, 0, true},
    {"124, 16-bit", 124, 16},
};

TEST(BmpKinds, EveryHeaderSizeReadsAsTheSamePictureInPng) {
    // 5 wide: rows of 8-bit, 16-bit and 24-bit pixels are padded.
    const int w = 5, h = 3;
    for (const BmpKind& k : kKinds) {
        SCOPED_TRACE(k.what);
        const Made m = make(k, w, h);
        DecodedImage bmp, png;
        // Both files load under the same size rule, so the comparison is between the decoded
        // pixels. Each kind overwrites the temporary files of the one before.
        ASSERT_TRUE(LoadBmp(OpenedFile(writeTemp("kind.bmp", bmpFile(k, w, h, m))),
                            SizeRule::AsStored, &bmp));
        ASSERT_TRUE(LoadPng(OpenedFile(pngFile("kind.png", m.picture)), SizeRule::AsStored, &png));
        expectSameImage(of(bmp), of(png));
        EXPECT_EQ(bmp.keyed, k.bitCount == 8);
        if (k.bitCount == 8) {
            // Palette entry 0 is the colour key.
            EXPECT_EQ(bmp.keyRed, m.picture.at(0, 0).r);
            // With n = 0 at (0, 0) the key is entry 0 itself: 11, 5, 255.
            EXPECT_EQ(bmp.keyGreen, m.picture.at(0, 0).g);
            EXPECT_EQ(bmp.keyBlue, m.picture.at(0, 0).b);
        }
    }
}

// Each file starts from a kind that is otherwise well formed and has one property changed, so a
// refusal can be traced to that property.
TEST(BmpKinds, RefusedKindsAndPixelsPastTheEnd) {
    const int w = 4, h = 2;
    const BmpKind v5{"", 124, 24};
    const BmpKind v3{"", 40, 24};
    const BmpKind v3p8{"", 40, 8, 16, 16};
    const BmpKind v3p16{"", 40, 16, 0, 0, 0, true};
    const BmpKind v5p32{"", 124, 32, 0, 0, 0, true};
    auto withInfoSize = [&](std::uint32_t size) {
        Bytes b = bmpFile(v5, w, h, make(v5, w, h));
        // The info header follows the 14-byte file header and begins with its own size. Changing
        // the low byte is enough, as 124 and the sizes tried are all below 256.
        b[14] = static_cast<std::uint8_t>(size);
        return b;
    };
    auto withOffset = [&](std::int64_t change) {
        Bytes b = bmpFile(v3, w, h, make(v3, w, h));
        // 54 is the 14-byte file header plus the 40-byte info header. The two rows take 12 bytes
        // each, so an offset of 55 leaves 23 of the 24 bytes needed. The offset is stored at byte
        // 10, low byte first.
        const std::uint32_t offset = static_cast<std::uint32_t>(54 + change);
        for (int i = 0; i < 4; i++) b[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"OS/2 2.x header of 64 bytes", withInfoSize(64)},
        {"header of 16 bytes", withInfoSize(16)},
        {"header of 0 bytes", withInfoSize(0)},
        {"pixels one byte past the end", withOffset(1)},
        {"pixels far past the end", withOffset(0x7FFFFF00)},
        {"8-bit run-length", bmpFile(v3p8, w, h, make(v3p8, w, h), 1)},
        {"24-bit as JPEG", bmpFile(v3, w, h, make(v3, w, h), 4)},
        {"24-bit bit fields", bmpFile(v3, w, h, make(v3, w, h), 3)},
        {"16-bit 5-6-5", bmpFile(v3p16, w, h, make(v3p16, w, h), 0, 0xF800, 0x1F)},
        {"32-bit red in the low byte", bmpFile(v5p32, w, h, make(v5p32, w, h), 0, 0xFF, 0xFF0000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("refused.bmp", c.bytes);
        DecodedImage image;
        EXPECT_FALSE(LoadBmp(OpenedFile(path), SizeRule::AsStored, &image));
        // A refusal must leave no pixels behind in the image.
        EXPECT_EQ(image.pixels, nullptr);
        expectTextureRefuses(path);
    }
    // The same file with its offset right reads.
    DecodedImage image;
    // Shows that withOffset() itself makes a readable file, so the two offset cases fail for the
    // offset alone.
    EXPECT_TRUE(
        LoadBmp(OpenedFile(writeTemp("right.bmp", withOffset(0))), SizeRule::AsStored, &image));
}

// Images at most 32 long and narrower than half of that are resampled
// twice, to 32 x 32, whichever reader made them; the result is a size both
// rules take.
TEST(BmpKinds, SmallImagesOfEveryReaderConformAlike) {
    const BmpKind k{"", 40, 24};
    // Narrow images appear both upright and lying, down to one texel wide; 16 x 16 and 5 x 3 must
    // end at the same size.
    const int sizes[][2] = {{8, 32}, {32, 8}, {15, 32}, {1, 32}, {31, 15}, {16, 16}, {5, 3}};
    for (const auto& s : sizes) {
        // Each size runs once under each renderer's size rule, and the flag given to the textures
        // is the one the acceptance check uses.
        for (int openGL = 0; openGL < 2; openGL++) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << (openGL ? " gl" : " soft"));
            // The larger pictures rely on the wrapping casts in make(): at x = 31 red is 1243,
            // stored as 219.
            const Made m = make(k, s[0], s[1]);
            Texture bmp(static_cast<std::uint8_t>(openGL)), png(static_cast<std::uint8_t>(openGL));
            ASSERT_TRUE(bmp.Load(OpenedFile(writeTemp("small.bmp", bmpFile(k, s[0], s[1], m)))));
            ASSERT_TRUE(png.Load(OpenedFile(pngFile("small.png", m.picture))));
            EXPECT_TRUE(TextureSizeAccepted(bmp.width, bmp.height, openGL != 0));
            EXPECT_EQ(bmp.width, 32);
            EXPECT_EQ(bmp.height, 32);
            // Compares the two results after resampling with each other, not with the original
            // picture, so it shows that the readers agree rather than which values resampling
            // gives.
            expectSameImage(of(bmp), of(png));
        }
    }
}

}  // namespace
