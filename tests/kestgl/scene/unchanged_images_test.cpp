// Loaded texture images compared pixel for pixel with a decode the test
// makes itself: PNG and JPEG files decoded by libpng and libjpeg, called here
// with the conversions the readers ask for, and BMP files read back from the
// bytes the test wrote. Every PNG colour type and depth (with and without
// transparency, interlaced), JPEGs of each sampling, grey and progressive,
// and every BMP depth and header kind, at awkward sizes; each as loaded under
// the software and the OpenGL size rule (resampled by nearest sample to the
// size the rule takes) and as the software upload's RGB copy. A failure names
// the first pixel that differs, what was expected there and what was made.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "scene/texture.h"
#include "support/image_files_support.h"
#include "support/opened_file_support.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace unchanged_images {

using image_files::Bytes;
using image_files::tempPath;

// Reproducible noise: every byte of every image differs from its neighbours.
Bytes noise(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

// Pixels of `channels` bytes, rows bottom-up as a texture holds them.
struct Image {
    int width = 0, height = 0, channels = 4;
    Bytes pixels;
    std::uint8_t* at(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    const std::uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

Image blank(int width, int height, int channels) {
    return {width, height, channels, Bytes(static_cast<std::size_t>(width) * height * channels, 0)};
}

// Nearest sample: pixel (x, y) of the result is source pixel
// (x * width / w, y * height / h), rows counted from the bottom in both.
Image resampled(const Image& from, int w, int h) {
    if (w == from.width && h == from.height) return from;
    Image out = blank(w, h, from.channels);
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; x++) {
        columns[x] = static_cast<int>(static_cast<std::int64_t>(x) * from.width / w);
    }
    const std::size_t n = static_cast<std::size_t>(from.channels);
    for (int y = 0; y < h; y++) {
        const std::uint8_t* row =
            from.at(0, static_cast<int>(static_cast<std::int64_t>(y) * from.height / h));
        std::uint8_t* p = out.at(0, y);
        for (int x = 0; x < w; x++, p += n) std::memcpy(p, row + n * columns[x], n);
    }
    return out;
}

Image rgbOf(const Image& rgba) {
    Image out = blank(rgba.width, rgba.height, 3);
    const std::uint8_t* in = rgba.pixels.data();
    std::uint8_t* p = out.pixels.data();
    for (std::size_t i = 0; i < static_cast<std::size_t>(rgba.width) * rgba.height; i++) {
        p[0] = in[0], p[1] = in[1], p[2] = in[2];
        in += 4, p += 3;
    }
    return out;
}

std::string pixelText(const std::uint8_t* p, int channels) {
    std::string s = "(";
    for (int c = 0; c < channels; c++) s += (c ? " " : "") + std::to_string(p[c]);
    return s + ")";
}

// Whether `made` is the expected picture. If not, the failure says the size
// made, or the first pixel that differs (x, and y from the top of the
// picture) with its expected and made values, and how many differ.
testing::AssertionResult samePixels(const Image& expected, const std::uint8_t* made, int width,
                                    int height) {
    if (width != expected.width || height != expected.height) {
        return testing::AssertionFailure() << "made " << width << "x" << height << ", expected "
                                           << expected.width << "x" << expected.height;
    }
    if (!made) return testing::AssertionFailure() << "no pixels made";
    if (std::equal(expected.pixels.begin(), expected.pixels.end(), made)) {
        return testing::AssertionSuccess();
    }
    const int n = expected.channels;
    std::size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const std::uint8_t* want = expected.at(x, y);
            const std::uint8_t* got = made + (want - expected.pixels.data());
            if (std::equal(want, want + n, got)) continue;
            if (differing++ == 0) {
                first << "pixel x " << x << ", y " << height - 1 - y << " from the top of " << width
                      << "x" << height << ": expected " << pixelText(want, n) << ", made "
                      << pixelText(got, n);
            }
        }
    }
    return testing::AssertionFailure()
           << first.str() << "; " << differing << " of " << static_cast<std::size_t>(width) * height
           << " pixels differ";
}

// Rows decoded top first, `channels` bytes a pixel, into an RGBA texture
// image: rows turned bottom-up, alpha 255 where the decode has none.
Image fromTopDownRows(int width, int height, int channels, const Bytes& rows) {
    Image out = blank(width, height, 4);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; y++) {
        const std::uint8_t* in = rows.data() + rowBytes * y;
        std::uint8_t* p = out.at(0, height - 1 - y);
        if (channels == 4) {
            std::memcpy(p, in, rowBytes);
            continue;
        }
        for (int x = 0; x < width; x++, in += 3, p += 4) {
            p[0] = in[0], p[1] = in[1], p[2] = in[2], p[3] = 255;
        }
    }
    return out;
}

// ---- reference decodes. libpng and libjpeg report errors by jumping back to
// the call that set the recovery point, so those calls hold nothing that
// needs a destructor.

struct PngDecode {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0, height = 0, channels = 0;
    Bytes rows;
};

// libpng's whole-image read with the readers' conversions: palettes, greys
// under 8 bits and transparency expanded (transparency to alpha), 16-bit
// channels cut to their high byte, greys made RGB.
bool decodePng(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_init_io(d->png, d->file);
    png_read_png(d->png, d->info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    d->width = static_cast<int>(png_get_image_width(d->png, d->info));
    d->height = static_cast<int>(png_get_image_height(d->png, d->info));
    d->channels = png_get_channels(d->png, d->info);
    const std::size_t rowBytes = static_cast<std::size_t>(d->width) * d->channels;
    if (png_get_rowbytes(d->png, d->info) != rowBytes) return false;
    png_bytepp rows = png_get_rows(d->png, d->info);
    d->rows.resize(rowBytes * d->height);
    for (int y = 0; y < d->height; y++) {
        std::copy_n(rows[y], rowBytes, d->rows.data() + rowBytes * y);
    }
    return true;
}

Image pngReference(const std::string& path) {
    PngDecode d;
    d.file = std::fopen(path.c_str(), "rb");
    if (!d.file) return {};
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    d.info = d.png ? png_create_info_struct(d.png) : nullptr;
    const bool ok = d.info && decodePng(&d);
    png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    std::fclose(d.file);
    if (!ok || (d.channels != 3 && d.channels != 4)) return {};
    return fromTopDownRows(d.width, d.height, d.channels, d.rows);
}

struct JpegErrors {
    jpeg_error_mgr library;  // first: the library hands back its address
    std::jmp_buf back;
};

[[noreturn]] void jpegFailed(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->back, 1);
}

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrors errors;
    int width = 0, height = 0, channels = 0;
    Bytes rows;
};

// libjpeg's decode with its default settings, into the colour space the
// reader asks for.
bool decodeJpeg(JpegDecode* d, std::FILE* file) {
    if (setjmp(d->errors.back)) return false;
    jpeg_create_decompress(&d->info);
    jpeg_stdio_src(&d->info, file);
    jpeg_read_header(&d->info, TRUE);
#ifdef JCS_ALPHA_EXTENSIONS
    d->info.out_color_space = JCS_EXT_RGBA;
#else
    d->info.out_color_space = JCS_RGB;
#endif
    jpeg_start_decompress(&d->info);
    d->width = static_cast<int>(d->info.output_width);
    d->height = static_cast<int>(d->info.output_height);
    d->channels = d->info.output_components;
    const std::size_t rowBytes = static_cast<std::size_t>(d->width) * d->channels;
    d->rows.resize(rowBytes * d->height);
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = d->rows.data() + rowBytes * d->info.output_scanline;
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

Image jpegReference(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    JpegDecode d;
    // Zeroed, so that a failure inside creation finds nothing to destroy.
    std::memset(&d.info, 0, sizeof d.info);
    d.info.err = jpeg_std_error(&d.errors.library);
    d.errors.library.error_exit = jpegFailed;
    const bool ok = decodeJpeg(&d, file);
    jpeg_destroy_decompress(&d.info);
    std::fclose(file);
    if (!ok || (d.channels != 3 && d.channels != 4)) return {};
    // A JPEG is opaque, whatever the library puts in a fourth byte.
    Image out = fromTopDownRows(d.width, d.height, d.channels, d.rows);
    for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
}

int bmp16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t bmp32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(bmp16(p)) | static_cast<std::uint32_t>(bmp16(p + 2)) << 16;
}

// The BMP as its bytes say: the pixels where the file header puts them, the
// info header's size, sides, depth and compression, the palette after the
// headers (and after the three masks that follow a 40-byte header with bit
// fields), in entries of 3 bytes after a 12-byte header and of 4 after the
// others; rows bottom-up, each padded to 4 bytes. Colours are stored B, G, R;
// a 32-bit pixel's fourth byte is its alpha; a 16-bit pixel is 5-5-5, each 5
// bits widened to 8 by repeating their top bits (31 is 255); an 8-bit pixel
// names a palette entry, and entry 0 is transparent.
Image bmpReference(const Bytes& file) {
    const std::uint8_t* f = file.data();
    if (file.size() < 30 || f[0] != 'B' || f[1] != 'M') return {};
    const std::size_t offset = bmp32(f + 10), infoBytes = bmp32(f + 14);
    const bool core = infoBytes == 12;
    if (file.size() < 14 + infoBytes || (!core && infoBytes < 40)) return {};
    const int width = core ? bmp16(f + 18) : static_cast<std::int32_t>(bmp32(f + 18));
    const int height = core ? bmp16(f + 20) : static_cast<std::int32_t>(bmp32(f + 22));
    const int bitCount = core ? bmp16(f + 24) : bmp16(f + 28);
    const std::uint32_t compression = core ? 0 : bmp32(f + 30);
    const std::size_t palette = 14 + infoBytes + (infoBytes == 40 && compression == 3 ? 12 : 0);
    const std::size_t entryBytes = core ? 3 : 4;
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount / 8 + 3) / 4 * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bitCount / 8;
    if (width < 1 || height < 1 ||
        (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) ||
        offset + stride * (height - 1) + rowBytes > file.size() ||
        (bitCount == 8 && palette + 256 * entryBytes > offset)) {
        return {};
    }
    auto widen = [](unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); };
    Image out = blank(width, height, 4);
    for (int y = 0; y < height; y++) {
        const std::uint8_t* in = f + offset + stride * y;
        std::uint8_t* p = out.at(0, y);
        for (int x = 0; x < width; x++, in += bitCount / 8, p += 4) {
            switch (bitCount) {
                case 8: {
                    const std::uint8_t* entry = f + palette + entryBytes * in[0];
                    p[0] = entry[2], p[1] = entry[1], p[2] = entry[0];
                    p[3] = in[0] == 0 ? 0 : 255;
                    break;
                }
                case 16: {
                    const unsigned v = static_cast<unsigned>(bmp16(in));
                    p[0] = widen(v >> 10 & 31), p[1] = widen(v >> 5 & 31), p[2] = widen(v & 31);
                    p[3] = 255;
                    break;
                }
                default:
                    p[0] = in[2], p[1] = in[1], p[2] = in[0];
                    p[3] = bitCount == 32 ? in[3] : 255;
                    break;
            }
        }
    }
    return out;
}

// ---- the files

struct Size {
    int w, h;
    // What each rule makes of it.
    int softW, softH, glW, glH;
};
// Odd, one pixel, thin, tall, accepted as it is, larger than any texture, and
// accepted by the OpenGL rule only.
const Size kSizes[] = {
    {37, 19, 64, 64, 64, 64},        {1, 1, 32, 32, 32, 32},       {100, 60, 128, 128, 128, 128},
    {513, 7, 512, 256, 512, 256},    {6, 701, 256, 512, 256, 512}, {64, 64, 64, 64, 64, 64},
    {1100, 530, 512, 256, 512, 256}, {32, 512, 256, 512, 32, 512},
};

std::string sizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// The file loaded in a software and an OpenGL texture, each compared with the
// reference resampled to the size its rule takes, and the software
// texture's upload compared with the RGB of its reference.
void expectLoadedAsReference(const std::string& what, const std::string& path,
                             const Image& reference, const Size& s) {
    ASSERT_EQ(reference.width, s.w) << what << ": no reference decode";
    ASSERT_EQ(reference.height, s.h) << what << ": no reference decode";
    Texture soft(0), gl(1);
    ASSERT_TRUE(soft.Load(testing_support::OpenedFile(path))) << what;
    ASSERT_TRUE(gl.Load(testing_support::OpenedFile(path))) << what;
    const Image softReference = resampled(reference, s.softW, s.softH);
    const bool sameSize = s.glW == s.softW && s.glH == s.softH;
    const Image glReference = sameSize ? Image() : resampled(reference, s.glW, s.glH);
    EXPECT_TRUE(samePixels(softReference, soft.source, soft.width, soft.height))
        << what << ", software rule";
    EXPECT_TRUE(samePixels(sameSize ? softReference : glReference, gl.source, gl.width, gl.height))
        << what << ", OpenGL rule";
    soft.working = soft.source;
    soft.source = nullptr;
    soft.Upload();
    EXPECT_TRUE(samePixels(rgbOf(softReference), soft.softPixels, soft.width, soft.height))
        << what << ", software upload";
}

struct PngFormat {
    const char* name;
    int colourType;
    int depth;
    bool interlaced;
    int transparentGrey;  // -1: none
    int paletteAlphas;    // tRNS entries for a palette, 0: none
};

const PngFormat kPngFormats[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, -1, 0},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, -1, 0},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, true, -1, 0},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, -1, 0},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, -1, 0},
    {"grey8trns", PNG_COLOR_TYPE_GRAY, 8, false, 77, 0},
    {"grey2trns", PNG_COLOR_TYPE_GRAY, 2, false, 1, 0},
    {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, -1, 0},
    {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, -1, 0},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, -1, 0},
    {"rgb8interlaced", PNG_COLOR_TYPE_RGB, 8, true, -1, 0},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, -1, 0},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, -1, 0},
    {"rgba8interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, -1, 0},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, -1, 0},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, -1, 0},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, -1, 0},
    {"palette4trns", PNG_COLOR_TYPE_PALETTE, 4, false, -1, 5},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, -1, 0},
    {"palette8trns", PNG_COLOR_TYPE_PALETTE, 8, true, -1, 256},
};

std::string pngFile(const PngFormat& f, const Size& s, std::uint32_t seed) {
    const int channels = f.colourType == PNG_COLOR_TYPE_RGB          ? 3
                         : f.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : f.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    const std::size_t rowBytes = (static_cast<std::size_t>(s.w) * channels * f.depth + 7) / 8;
    image_files::PngSpec spec;
    spec.width = s.w;
    spec.height = s.h;
    spec.colourType = f.colourType;
    spec.bitDepth = f.depth;
    spec.interlaced = f.interlaced;
    spec.rows = noise(rowBytes * s.h, seed);
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) spec.palette = noise(3 * (1u << f.depth), seed + 1);
    if (f.paletteAlphas) spec.transparency = noise(f.paletteAlphas, seed + 2);
    spec.transparentGrey = f.transparentGrey;
    const std::string path = tempPath(std::string(f.name) + "-" + sizeName(s) + ".png");
    image_files::writePng(path, spec);
    return path;
}

struct JpegFormat {
    const char* name;
    int components, hSampling, vSampling;
    bool progressive;
};

const JpegFormat kJpegFormats[] = {
    {"420", 3, 2, 2, false},  {"422", 3, 2, 1, false},        {"444", 3, 1, 1, false},
    {"grey", 1, 1, 1, false}, {"progressive", 3, 2, 2, true},
};

void writeJpeg(const std::string& path, const JpegFormat& f, int w, int h, const Bytes& rows) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = f.components;
    c.in_color_space = f.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    c.comp_info[0].h_samp_factor = f.hSampling;
    c.comp_info[0].v_samp_factor = f.vSampling;
    if (f.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes copy = rows;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = copy.data() + static_cast<std::size_t>(c.next_scanline) * w * f.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
}

std::string jpegFile(const JpegFormat& f, const Size& s, std::uint32_t seed) {
    const std::string path = tempPath(std::string(f.name) + "-" + sizeName(s) + ".jpg");
    writeJpeg(path, f, s.w, s.h, noise(static_cast<std::size_t>(s.w) * s.h * f.components, seed));
    return path;
}

struct BmpKind {
    const char* name;
    int infoBytes;  // 12 (the OS/2 core header), 40, 108 or 124
    int bitCount;
    bool bitFields;  // masks that state the uncompressed layout
};

const BmpKind kBmpKinds[] = {
    {"bmp8", 40, 8, false},
    {"bmp16", 40, 16, false},
    {"bmp24", 40, 24, false},
    {"bmp32", 40, 32, false},
    {"core8", 12, 8, false},
    {"core24", 12, 24, false},
    {"v4-16-bitfields", 108, 16, true},
    {"v5-32-bitfields", 124, 32, true},
};

Bytes bmpFile(const BmpKind& k, const Size& s, std::uint32_t seed) {
    const int bytesPerPixel = k.bitCount / 8;
    image_files::BmpSpec spec;
    spec.infoBytes = k.infoBytes;
    spec.width = s.w;
    spec.height = s.h;
    spec.bitCount = k.bitCount;
    spec.rows = image_files::padRows(
        noise(static_cast<std::size_t>(s.w) * s.h * bytesPerPixel, seed), s.w, s.h, bytesPerPixel);
    if (k.bitCount == 8) spec.palette = noise(256 * (k.infoBytes == 12 ? 3 : 4), seed + 1);
    if (k.bitFields) {
        spec.compression = 3;
        const bool wide = k.bitCount == 32;
        spec.masks[0] = wide ? 0xFF0000 : 0x7C00;
        spec.masks[1] = wide ? 0xFF00 : 0x3E0;
        spec.masks[2] = wide ? 0xFF : 0x1F;
        spec.masks[3] = wide ? 0xFF000000 : 0;
    }
    return image_files::bmpBytes(spec);
}

// ---- the tests

TEST(UnchangedImages, EveryPngColourTypeAndDepth) {
    for (std::size_t f = 0; f < std::size(kPngFormats); f++) {
        for (std::size_t s = 0; s < std::size(kSizes); s++) {
            const std::string path = pngFile(kPngFormats[f], kSizes[s], 100 * f + s);
            expectLoadedAsReference(std::string(kPngFormats[f].name) + " " + sizeName(kSizes[s]),
                                    path, pngReference(path), kSizes[s]);
        }
    }
}

TEST(UnchangedImages, EveryJpegSampling) {
    for (std::size_t f = 0; f < std::size(kJpegFormats); f++) {
        for (std::size_t s = 0; s < std::size(kSizes); s++) {
            const std::string path = jpegFile(kJpegFormats[f], kSizes[s], 100 * f + s);
            expectLoadedAsReference(std::string(kJpegFormats[f].name) + " " + sizeName(kSizes[s]),
                                    path, jpegReference(path), kSizes[s]);
        }
    }
}

TEST(UnchangedImages, EveryBmpDepthAndHeader) {
    for (std::size_t k = 0; k < std::size(kBmpKinds); k++) {
        for (std::size_t s = 0; s < std::size(kSizes); s++) {
            const BmpKind& kind = kBmpKinds[k];
            const Bytes bytes = bmpFile(kind, kSizes[s], 100 * k + s);
            const std::string path =
                tempPath(std::string(kind.name) + "-" + sizeName(kSizes[s]) + ".bmp");
            image_files::writeFile(path, bytes);
            expectLoadedAsReference(std::string(kind.name) + " " + sizeName(kSizes[s]), path,
                                    bmpReference(bytes), kSizes[s]);
        }
    }
}

}  // namespace unchanged_images
