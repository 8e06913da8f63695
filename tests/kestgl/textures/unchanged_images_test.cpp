// Loaded texture images compared bit for bit with what the readers and the
// resize made before their row conversions were rewritten: every PNG colour
// type and depth (with and without transparency, interlaced), JPEGs of each
// sampling, grey and progressive, and every BMP depth (16-bit colours since
// widened by bit replication), at awkward sizes. Each image is known by an
// FNV-1a hash of its size and bytes, as loaded under the software and the
// OpenGL size rule, and of the software upload's RGB copy; a failure prints
// the hashes that were made.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// libjpeg's header needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "scene/texture.h"
#include "support/image_files.h"

namespace {

using image_files::Bytes;
using image_files::tempPath;

// Reproducible noise: every byte of every image differs from its neighbours.
Bytes noise(std::size_t n, std::uint32_t seed) {
    // The bytes depend on n and seed alone, and a longer run begins with the bytes of a shorter
    // one. The recorded hashes rest on this sequence, so a change to its arithmetic changes the
    // test images themselves.
    Bytes b(n);
    // The multiplication puts neighbouring seeds far apart, as the callers use seeds that differ
    // by one. It wraps at 32 bits, which is well defined for an unsigned type; seed 0 still starts
    // from 12345.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly: with an odd
        // factor and an odd addend, the lowest bit just alternates.
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

// Continues a hash from h, so hashing two blocks one after the other equals hashing them joined.
// With n = 0 it returns h unchanged and does not touch p.
std::uint64_t fnv(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) {
        // The byte goes in before the multiplication, which is what makes this FNV-1a and not
        // FNV-1. Swapping the two steps would change the recorded values.
        h ^= p[i];
        // Wraps at 64 bits, as the hash intends.
        h *= 1099511628211ull;
    }
    return h;
}

// Hashes the size ahead of the pixels, so that equal bytes in another shape, such as 2x8 and 4x4,
// give different values. The size is the texture's after loading, not the one written in the file.
std::uint64_t imageHash(const Texture& t, const std::uint8_t* pixels, int bytesPerPixel) {
    // The two ints are hashed as they lie in memory, so the recorded values hold for a machine
    // with the same int size and byte order.
    const int size[2] = {t.width, t.height};
    // The start value is the standard 64-bit FNV offset basis.
    std::uint64_t h =
        fnv(14695981039346656037ull, reinterpret_cast<const std::uint8_t*>(size), sizeof size);
    // A missing image gives the hash of its size alone, so the test reports a mismatch and does
    // not read through a null pointer.
    if (!pixels) return h;
    // Expects rows without padding. The cast comes first so that the whole product is computed as
    // size_t.
    return fnv(h, pixels, static_cast<std::size_t>(t.width) * t.height * bytesPerPixel);
}

// One entry of the tables below, in the order of their columns: the image loaded under the
// software rule, the same under the OpenGL rule, and the RGB copy made by the upload. The first
// two are taken over 4 bytes a pixel, the last over 3.
struct Hashes {
    std::uint64_t soft, gl, upload;
};

// The file loaded in a software and an OpenGL texture, and uploaded by the first.
Hashes loadHashes(const std::string& path) {
    // The constructor argument selects the size rule, 0 for software and 1 for OpenGL.
    Texture soft(0), gl(1);
    // A failed load is reported with its path and the function goes on, as it has to return a
    // value.
    EXPECT_TRUE(soft.Load(path.c_str())) << path;
    EXPECT_TRUE(gl.Load(path.c_str())) << path;
    // Both loaded images are hashed here because soft.source is cleared just below. The upload
    // hash stays 0 until the upload has run.
    Hashes h{imageHash(soft, soft.source, 4), imageHash(gl, gl.source, 4), 0};
    // Hands the loaded pixels over from source to working before the upload, so that only one of
    // the two members points to them.
    soft.working = soft.source;
    soft.source = nullptr;
    soft.Upload();
    // Width and height are read again here, after the upload, and the copy has 3 bytes a pixel
    // with no alpha.
    h.upload = imageHash(soft, soft.softPixels, 3);
    return h;
}

// Compresses rows of w * components bytes without padding into a JPEG file. It returns void
// because ASSERT_NE needs that; if the file can't be opened, only this function ends, and the
// caller still gets its path.
void writeJpeg(const std::string& path, int w, int h, int components, int hSampling, int vSampling,
               bool progressive, const Bytes& rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler is set before the compressor is created, since creating it can already
    // report an error. The default handler ends the process on a fatal error, so no return codes
    // are checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    // The component count and colour space must be known before jpeg_set_defaults, which derives
    // the file's colour space and its components from them.
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Fills in every compression parameter, so the quality, sampling and progression settings have
    // to follow it or they would be overwritten.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    // Only the first component is changed, and the colour components keep their default of 1x1.
    // For three components 2x2 therefore gives 4:2:0, 2x1 gives 4:2:2 and 1x1 gives 4:4:4.
    c.comp_info[0].h_samp_factor = hSampling;
    c.comp_info[0].v_samp_factor = vSampling;
    // Replaces the single scan by a progressive scan script, which has to be in place before
    // compression starts.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg takes rows through a pointer to non-const bytes, so it is given a copy of the const
    // input.
    Bytes copy = rows;
    // The library advances next_scanline itself, one row for each call here. For an RGB image 37
    // wide, row 2 starts at byte 2 * 37 * 3 = 222.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = copy.data() + static_cast<std::size_t>(c.next_scanline) * w * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes out what is still buffered, so it must come before fclose. The library does not close
    // the file it was given.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// The size of an image as written to its file; the loaded texture may be resized from it.
struct Size {
    int w, h;
};
// Odd, one pixel, thin, tall, accepted as it is, larger than any texture, and
// accepted by the OpenGL rule only.
const Size kSizes[] = {{37, 19}, {1, 1},   {100, 60},   {513, 7},
                       {6, 701}, {64, 64}, {1100, 530}, {32, 512}};

// Gives for example "37x19", used both in file names and in failure messages.
std::string sizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Describes one kind of PNG to write. The transparency fields apply to different colour types: a
// single transparent grey level, or alphas for the first entries of a palette.
struct PngFormat {
    const char* name;
    int colourType;
    // Bits for each channel, not for each pixel: rgb16 takes 48 bits a pixel.
    int depth;
    bool interlaced;
    int transparentGrey;  // -1: none
    int paletteAlphas;    // tRNS entries for a palette, 0: none
};

// A row's position picks its hashes in kPngHashes and enters the seed of its noise. Inserting or
// moving a row changes the images of the rows after it, so new formats belong at the end.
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

// Writes a PNG of noise in the given format and returns its path. The samples are stored as the
// file packs them, so depths below 8 put several pixels in one byte.
std::string pngFile(const PngFormat& f, const Size& s, std::uint32_t seed) {
    // Grey and palette images fall through to one channel, the sample being a grey level or a
    // palette index.
    const int channels = f.colourType == PNG_COLOR_TYPE_RGB          ? 3
                         : f.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : f.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
    // Rounds the bits of a row up to whole bytes. At width 37, grey1 needs (37 + 7) / 8 = 5 bytes
    // and rgb16 needs 37 * 3 * 16 / 8 = 222.
    const std::size_t rowBytes = (static_cast<std::size_t>(s.w) * channels * f.depth + 7) / 8;
    image_files::PngSpec spec;
    spec.width = s.w;
    spec.height = s.h;
    spec.colourType = f.colourType;
    spec.bitDepth = f.depth;
    spec.interlaced = f.interlaced;
    spec.rows = noise(rowBytes * s.h, seed);
    // The palette has an entry for every index the depth can express, so no noise value points
    // past its end: depth 4 gives 16 entries, 48 bytes. The other seed keeps it from repeating the
    // pixel bytes.
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) spec.palette = noise(3 * (1u << f.depth), seed + 1);
    // May cover fewer entries than the palette has. With 5 alphas for the 16 colours of
    // palette4trns, PNG treats the remaining 11 as opaque.
    if (f.paletteAlphas) spec.transparency = noise(f.paletteAlphas, seed + 2);
    // Passed on for every format; -1 stands for no transparent grey.
    spec.transparentGrey = f.transparentGrey;
    // Format and size are both in the name, so the files of one test do not overwrite each other.
    const std::string path = tempPath(std::string(f.name) + "-" + sizeName(s) + ".png");
    image_files::writePng(path, spec);
    return path;
}

// Describes one kind of JPEG to write. The sampling factors are those of the first component, as
// writeJpeg applies them.
struct JpegFormat {
    const char* name;
    int components, hSampling, vSampling;
    bool progressive;
};

// As with the PNG formats, a row's position selects its hashes and its seed. The progressive
// format uses the same 2x2 sampling as 420, but its own noise.
const JpegFormat kJpegFormats[] = {
    {"420", 3, 2, 2, false},  {"422", 3, 2, 1, false},        {"444", 3, 1, 1, false},
    {"grey", 1, 1, 1, false}, {"progressive", 3, 2, 2, true},
};

// Writes a JPEG of noise and returns its path. Noise has sharp changes between neighbouring
// pixels, so differences in how colour is scaled up show in the hash.
std::string jpegFile(const JpegFormat& f, const Size& s, std::uint32_t seed) {
    const std::string path = tempPath(std::string(f.name) + "-" + sizeName(s) + ".jpg");
    // Supplies exactly the unpadded rows writeJpeg reads: w * h bytes for grey, three times as
    // many for colour.
    writeJpeg(path, s.w, s.h, f.components, f.hSampling, f.vSampling, f.progressive,
              noise(static_cast<std::size_t>(s.w) * s.h * f.components, seed));
    return path;
}

// Writes a BMP of noise and returns its path. At 8 bits the noise bytes are palette indices, at
// the other depths they are the colours themselves.
std::string bmpFile(int bitCount, const Size& s, std::uint32_t seed) {
    const int bytesPerPixel = bitCount / 8;
    // Made without padding first, so the pixel bytes are one unbroken run of noise whatever the
    // width.
    const Bytes packed = noise(static_cast<std::size_t>(s.w) * s.h * bytesPerPixel, seed);
    // BMP rows take a multiple of four bytes. A 24-bit row of 37 pixels is 111 bytes and needs one
    // more, while 32-bit rows always fit.
    const Bytes rows =
        bitCount == 32 ? packed : image_files::padRows(packed, s.w, s.h, bytesPerPixel);
    // A full palette of 256 entries with 4 bytes each, so each index byte is valid. The other
    // depths pass an empty one.
    const Bytes palette = bitCount == 8 ? noise(256 * 4, seed + 1) : Bytes{};
    const std::string path =
        tempPath("bmp" + std::to_string(bitCount) + "-" + sizeName(s) + ".bmp");
    image_files::writeFile(path, image_files::bmpBytes(s.w, s.h, bitCount, rows, palette));
    return path;
}

// What the code made before, per format in the order of its table, per size
// in the order of kSizes.
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];
// Indexed by format and then by size, with the columns in the order of Hashes. The first two
// columns differ only at 32x512, where the size rules disagree. Equal entries are no copying slip:
// grey1, grey2 and grey2trns share their 1x1 hashes because only the loaded size and pixels are
// hashed, not the file. A size added to kSizes without an entry here is compared with zeros and
// fails.
const Hashes kPngHashes[][kSizeCount] = {
    // grey1
    {
        {0x2c33af9d88309f8dull, 0x2c33af9d88309f8dull, 0xb3e0ec06ac6f16cfull},
        {0xe670bff64ba527c5ull, 0xe670bff64ba527c5ull, 0xcd7bd46ef35977c5ull},
        {0xdf030d2723ae7215ull, 0xdf030d2723ae7215ull, 0x860ed9ad81130c89ull},
        {0x6d0cff27a3fb1da4ull, 0x6d0cff27a3fb1da4ull, 0x88413c99ec6729cull},
        {0x94f39414736c319cull, 0x94f39414736c319cull, 0xc548443505a59636ull},
        {0x56a876ef7f00c795ull, 0x56a876ef7f00c795ull, 0xfac97554072d0c11ull},
        {0x53c2a7348e140fb5ull, 0x53c2a7348e140fb5ull, 0xad30b221775c4443ull},
        {0x2eecd35a5f64ac14ull, 0x13bf64b224421f97ull, 0x384a7e35c3fa0434ull},
    },
    // grey2
    {
        {0x5588422e5578ab6aull, 0x5588422e5578ab6aull, 0xcc7dac8c6f238af8ull},
        {0xe670bff64ba527c5ull, 0xe670bff64ba527c5ull, 0xcd7bd46ef35977c5ull},
        {0x8ea422e8c030655full, 0x8ea422e8c030655full, 0x58c5b134f8c20985ull},
        {0xdbdc226ff47d6887ull, 0xdbdc226ff47d6887ull, 0xa3c1a2a2b9e993efull},
        {0x37898fd41b06a514ull, 0x37898fd41b06a514ull, 0x20ad19c2c2e01f30ull},
        {0xd91a720cb7d761d5ull, 0xd91a720cb7d761d5ull, 0x68e8db5f3658f6c7ull},
        {0xb0e9710b8008b4caull, 0xb0e9710b8008b4caull, 0xd769e2cc3d7bd480ull},
        {0xe017952ffaeea6d4ull, 0x4d1f440c98c42c6aull, 0x21e24a0898e812fcull},
    },
    // grey4
    {
        {0x9bb6d7096e0852dfull, 0x9bb6d7096e0852dfull, 0x97e39cc6d5c3c01full},
        {0x546eaba80452f7c5ull, 0x546eaba80452f7c5ull, 0x78951c4d742bb7c5ull},
        {0x9365ca44f5c68075ull, 0x9365ca44f5c68075ull, 0x232f2ed5fea288a1ull},
        {0x232a59eaf5427d09ull, 0x232a59eaf5427d09ull, 0x99dad29efb764f1ull},
        {0x49c0b8615f8ab28ull, 0x49c0b8615f8ab28ull, 0x2f5c727f28581cc4ull},
        {0x73e7c6e89867b952ull, 0x73e7c6e89867b952ull, 0x731728ba829bfa5aull},
        {0x554f9731eb76ed3eull, 0x554f9731eb76ed3eull, 0x8a15688f52ecf28ull},
        {0x550890b4bcf6cad4ull, 0x79510b98b9337300ull, 0x3a8157d8f94175cull},
    },
    // grey8
    {
        {0xceb5fadeccc9f124ull, 0xceb5fadeccc9f124ull, 0xf80d1a7f187f0ab8ull},
        {0x118ff332590c57c5ull, 0x118ff332590c57c5ull, 0x99fec70c25d763c5ull},
        {0x122bf3c463093edcull, 0x122bf3c463093edcull, 0x8689c4124362c834ull},
        {0xd7738d43b86c8490ull, 0xd7738d43b86c8490ull, 0x7cc6375c6accd016ull},
        {0x49ddc5db53145daull, 0x49ddc5db53145daull, 0x91e19f5a26ee7d0eull},
        {0xedec8f093e9fdeb9ull, 0xedec8f093e9fdeb9ull, 0xd4379272c2b16da3ull},
        {0x59e87b9199f1fda9ull, 0x59e87b9199f1fda9ull, 0x825c6a700123f645ull},
        {0xa7d8f41ad1741574ull, 0x568315eb6b9f148full, 0xc76c001135e5a5e4ull},
    },
    // grey16
    {
        {0x1e93326c1cd5a70aull, 0x1e93326c1cd5a70aull, 0x43fb968ba6b3a96ull},
        {0x225c0c55f7a2f7c5ull, 0x225c0c55f7a2f7c5ull, 0xae3fcf088f07b7c5ull},
        {0x79ce2f3cd6e0d803ull, 0x79ce2f3cd6e0d803ull, 0xd38b241b08582da1ull},
        {0x5013082b23886d53ull, 0x5013082b23886d53ull, 0x7e0aad5ad47ca0full},
        {0x7a21d024c8b908c4ull, 0x7a21d024c8b908c4ull, 0xac4b09b313fe4b72ull},
        {0xc278b67139eba9ceull, 0xc278b67139eba9ceull, 0x4b2bce93f4398de6ull},
        {0xad414f56a0012b09ull, 0xad414f56a0012b09ull, 0x308c1880a6c89791ull},
        {0xe5b0e094daf62194ull, 0x40a4cefe83ec54a3ull, 0x968a447e9a591a54ull},
    },
    // grey8trns
    {
        {0x1136046b5c9dfad5ull, 0x1136046b5c9dfad5ull, 0xfb28ba0c41925f8dull},
        {0x880656a4061a37c5ull, 0x880656a4061a37c5ull, 0xe35a65e3f12d43c5ull},
        {0x23cfd94b912b7b14ull, 0x23cfd94b912b7b14ull, 0xe226b686f669aa1bull},
        {0xf82f2c9a6ef76df1ull, 0xf82f2c9a6ef76df1ull, 0x8b65f42160a4370cull},
        {0x6b1c1c0703216c7cull, 0x6b1c1c0703216c7cull, 0xa2b39f32d311abfull},
        {0xf374e59b722b3c08ull, 0xf374e59b722b3c08ull, 0xe5c5a3342d2b4baull},
        {0x94816080117169c0ull, 0x94816080117169c0ull, 0xadacd0823bce6513ull},
        {0xeb807f301ba26014ull, 0x783c8faa41b85ecaull, 0x1fd98e0e7826e1d4ull},
    },
    // grey2trns
    {
        {0xddfe8a59b3243e9aull, 0xddfe8a59b3243e9aull, 0xd313ba22c72bff1eull},
        {0xe670bff64ba527c5ull, 0xe670bff64ba527c5ull, 0xcd7bd46ef35977c5ull},
        {0xc7adc222e58805a0ull, 0xc7adc222e58805a0ull, 0x7048eb02a5cc067full},
        {0xb22f5b51225713a5ull, 0xb22f5b51225713a5ull, 0xcc20fac5fa296065ull},
        {0x31c6ca9f912fd67bull, 0x31c6ca9f912fd67bull, 0x3be3a447ef27e796ull},
        {0x1d40063bd100828eull, 0x1d40063bd100828eull, 0x8381328f7fcd7983ull},
        {0xfb6f6e50b65e86d4ull, 0xfb6f6e50b65e86d4ull, 0xfce8ef32b789c54eull},
        {0xffc677b1f93f29d4ull, 0xe8ddf605252fdf91ull, 0xa204d1eeba6d44bcull},
    },
    // greyalpha8
    {
        {0x6a295aad059b0228ull, 0x6a295aad059b0228ull, 0xb1064a4e99b61352ull},
        {0xb0a5a3b6e50687c5ull, 0xb0a5a3b6e50687c5ull, 0xb7148e7b54ecc7c5ull},
        {0xb4aecf693148e1ebull, 0xb4aecf693148e1ebull, 0x1b2f34cb5d49b893ull},
        {0x7fe36aa4481a7b5aull, 0x7fe36aa4481a7b5aull, 0x830b7cd1217d9b4bull},
        {0xc00d2227d9951b26ull, 0xc00d2227d9951b26ull, 0x65583e501e163148ull},
        {0xcd03be8421ea2facull, 0xcd03be8421ea2facull, 0x4e6b38e7b2e5523full},
        {0x316d6773c88606a7ull, 0x316d6773c88606a7ull, 0x89b8fa768d3d5d37ull},
        {0x324ff5b5e7572a14ull, 0xef31e751bd85e1a7ull, 0x2723e72b859c407cull},
    },
    // greyalpha16
    {
        {0x6b30302ebeee6497ull, 0x6b30302ebeee6497ull, 0x1f74c155729db8bull},
        {0x9250256bf16727c5ull, 0x9250256bf16727c5ull, 0xe305f355cc7503c5ull},
        {0x4ed47735ba20acddull, 0x4ed47735ba20acddull, 0x359ad88d4c09f5c3ull},
        {0x3a28368b03b54de8ull, 0x3a28368b03b54de8ull, 0x854fa9b64e94bfbull},
        {0x8cc460cbaae0f331ull, 0x8cc460cbaae0f331ull, 0x28738a1fae743021ull},
        {0xc15ab49b09f9348ull, 0xc15ab49b09f9348ull, 0x141138a2730e13b5ull},
        {0x1c641d18585ac5eeull, 0x1c641d18585ac5eeull, 0xdd929af67ffe6ebull},
        {0x1cdec2b881b4e114ull, 0xd2d2e03b79e80701ull, 0x1c2e3c3634bf1d44ull},
    },
    // rgb8
    {
        {0xc16ed9b700dcc6dcull, 0xc16ed9b700dcc6dcull, 0x67cb98364367e2f8ull},
        {0x16360a2803562fc5ull, 0x16360a2803562fc5ull, 0x9323096d8c4b0bc5ull},
        {0x4dabc2b6e3800bdaull, 0x4dabc2b6e3800bdaull, 0x5fd82b9f8736e5aeull},
        {0x96a62612271ee124ull, 0x96a62612271ee124ull, 0xffbef34aa0cd6170ull},
        {0xde07bd53b88d35f0ull, 0xde07bd53b88d35f0ull, 0x73538ea07ec4e4f4ull},
        {0xbe0eb2f709a5a9c3ull, 0xbe0eb2f709a5a9c3ull, 0x497cebafbb94315dull},
        {0xcd04b51ef4ae0a2aull, 0xcd04b51ef4ae0a2aull, 0x21b11d4a2fa2c6b6ull},
        {0x2f42f2f4c3d9c1b4ull, 0xbe3d12cf063c393cull, 0x57fe96b88916262cull},
    },
    // rgb8interlaced
    {
        {0xa7389726c7b8eb4bull, 0xa7389726c7b8eb4bull, 0x88d23308c06efcc1ull},
        {0xf96b2c183cdd2fc5ull, 0xf96b2c183cdd2fc5ull, 0x4c3954f4a32b37c5ull},
        {0x8b806966181507aaull, 0x8b806966181507aaull, 0x20650b8c5751a13eull},
        {0xbdce87259cfbcb5full, 0xbdce87259cfbcb5full, 0x62a874b3f01a4261ull},
        {0x3a5bae9d3dd16c87ull, 0x3a5bae9d3dd16c87ull, 0xda8ce6bbafc6f2a9ull},
        {0xfe9a0b7e1c14f7f9ull, 0xfe9a0b7e1c14f7f9ull, 0xf20f2497c70ba207ull},
        {0x82d93ff006eec78aull, 0x82d93ff006eec78aull, 0x4f2d6f34b95ced42ull},
        {0xff4aa8f9b37295a4ull, 0x468a3a364cb3c9ebull, 0x1488c7291322a204ull},
    },
    // rgb16
    {
        {0x8f1f20217ac75d6dull, 0x8f1f20217ac75d6dull, 0xfb47c38ef5a4184full},
        {0x8ffebc2222ed07c5ull, 0x8ffebc2222ed07c5ull, 0xcbc9f68d1ca00bc5ull},
        {0xb98ae12a14a991f6ull, 0xb98ae12a14a991f6ull, 0x691fe70470d46d5eull},
        {0xcb04694cc42f9e5ull, 0xcb04694cc42f9e5ull, 0xa83f777fbca84a09ull},
        {0x5a1ad3f48e43d2b7ull, 0x5a1ad3f48e43d2b7ull, 0x616d3092d2ee0541ull},
        {0xe2fe1cd79c025a1cull, 0xe2fe1cd79c025a1cull, 0xe73d4ec8cdf84b9aull},
        {0x96bbcec7d9332dbaull, 0x96bbcec7d9332dbaull, 0x98ef63026480282aull},
        {0x6bedf5f064b4ef04ull, 0x33e072ff39157799ull, 0xe0f29fc350120634ull},
    },
    // rgba8
    {
        {0xc7324db35578bf87ull, 0xc7324db35578bf87ull, 0xf2cc98eec10cc14full},
        {0xe2242d842ea97fc5ull, 0xe2242d842ea97fc5ull, 0xdd29556b8b2e47c5ull},
        {0x5730890fcce3d0d1ull, 0x5730890fcce3d0d1ull, 0xc1042043d2cfd4e0ull},
        {0x1f14016e224977c0ull, 0x1f14016e224977c0ull, 0x3da5571308eaf943ull},
        {0x4e3678dddc14857cull, 0x4e3678dddc14857cull, 0xda89dc079dfe9720ull},
        {0xbc2e8c6cbeef87c7ull, 0xbc2e8c6cbeef87c7ull, 0xa599bf5cc7b9c8f0ull},
        {0x6fbc1b1d9f49f422ull, 0x6fbc1b1d9f49f422ull, 0xf50c3c5058a233d8ull},
        {0x86f4cd9b19c5c044ull, 0x1726696fd0a46fbdull, 0xe25b2f78ac5f3734ull},
    },
    // rgba8interlaced
    {
        {0x4cb9fa714ee84c5eull, 0x4cb9fa714ee84c5eull, 0x7564ad103894be0bull},
        {0x449471b38a47c5ull, 0x449471b38a47c5ull, 0xe273f1d36d886bc5ull},
        {0xb4f1087383498d62ull, 0xb4f1087383498d62ull, 0xe8ca7699f5fae39ull},
        {0x48154040666b06bull, 0x48154040666b06bull, 0x3a49cdc417bede96ull},
        {0xf404c084e7a963b2ull, 0xf404c084e7a963b2ull, 0xb987a8206eafa649ull},
        {0xe6612fa64e079c06ull, 0xe6612fa64e079c06ull, 0x5fd6d86dd30f2a59ull},
        {0xd68510ab7acf0ee8ull, 0xd68510ab7acf0ee8ull, 0x82f9f2a33e029f00ull},
        {0xc52404936b075384ull, 0x8fdbadb9382c5e7aull, 0x14b5e5062c1c3014ull},
    },
    // rgba16
    {
        {0x97c6ec0089a2dbaaull, 0x97c6ec0089a2dbaaull, 0x36835f7fba282779ull},
        {0xd954dc169eaaafc5ull, 0xd954dc169eaaafc5ull, 0x26c37e4b003dd3c5ull},
        {0x429165a63b70aa36ull, 0x429165a63b70aa36ull, 0xaf27d43157535a00ull},
        {0x26804b4ebd605416ull, 0x26804b4ebd605416ull, 0x99f4879f1da4f5a7ull},
        {0x86087e077eb51d71ull, 0x86087e077eb51d71ull, 0x2fb06c27bc0789efull},
        {0xa70037790405958dull, 0xa70037790405958dull, 0xb1f7fe40531a5a5full},
        {0x99106c71dd59b62cull, 0x99106c71dd59b62cull, 0xfd529d7c342e0cfeull},
        {0xb00bbddf1b26ad4ull, 0x76aec627aa0a6306ull, 0xeb15fc0a933e1c4ull},
    },
    // palette1
    {
        {0x582542467593fb93ull, 0x582542467593fb93ull, 0x559a07fbb21b2993ull},
        {0xb211ed8c24892fc5ull, 0xb211ed8c24892fc5ull, 0x6c3f1a339f64cbc5ull},
        {0xc2703d2a99f90293ull, 0xc2703d2a99f90293ull, 0x21e9b59f33cbdc4bull},
        {0x2c3f53ccfa073080ull, 0x2c3f53ccfa073080ull, 0x9001dba95a4967f0ull},
        {0x2eed82405c6b0993ull, 0x2eed82405c6b0993ull, 0x5137cb5715d047ebull},
        {0x3bab8483f7ca54e5ull, 0x3bab8483f7ca54e5ull, 0xfbb0786a8ffcd077ull},
        {0x8dedca7989f6911dull, 0x8dedca7989f6911dull, 0x88421cf8644feb8full},
        {0xebe04f5e1a9fa6b4ull, 0xd5d5c617540d45f0ull, 0xeb6131982f65900cull},
    },
    // palette2
    {
        {0xb20cf9f066fa8f42ull, 0xb20cf9f066fa8f42ull, 0x8f8a07bacaabcb78ull},
        {0x8812b80e4dc507c5ull, 0x8812b80e4dc507c5ull, 0xe2fdb228928aebc5ull},
        {0xefe83bb7b10cce4bull, 0xefe83bb7b10cce4bull, 0x3cf9672baca842d3ull},
        {0x64a2965fbaa04bf9ull, 0x64a2965fbaa04bf9ull, 0x18ac9ec37a104979ull},
        {0xdadbc12529e5c770ull, 0xdadbc12529e5c770ull, 0xb79e1eb0e916113cull},
        {0xca1f0f26b5ca9c2aull, 0xca1f0f26b5ca9c2aull, 0x7380da2ecd7e1288ull},
        {0xa473189abfc64f18ull, 0xa473189abfc64f18ull, 0x1cd084d68a66ecbeull},
        {0xac2c2a1d771cdac4ull, 0xe33d4cda3086e19bull, 0xecfd30e86423ae74ull},
    },
    // palette4trns
    {
        {0xa667bd432a0e0318ull, 0xa667bd432a0e0318ull, 0xcfb6eb1eda9fb8c3ull},
        {0xc83ce198547e97c5ull, 0xc83ce198547e97c5ull, 0x78600f8bf9fdbfc5ull},
        {0x26578e78342247beull, 0x26578e78342247beull, 0xe6e77e1df0ad11bdull},
        {0x25b8910ea2ec665bull, 0x25b8910ea2ec665bull, 0xf54319b7a40cade7ull},
        {0x98c04186731535a8ull, 0x98c04186731535a8ull, 0x8f34a0a99516f244ull},
        {0x911808c861c77c1eull, 0x911808c861c77c1eull, 0x91e9d94e03c2196full},
        {0x4debf2b5d30bd00bull, 0x4debf2b5d30bd00bull, 0x9f57eecc124336c4ull},
        {0x8a3e4ae1ada881c4ull, 0x30e5fd0a65980a16ull, 0x9638a03b25712b94ull},
    },
    // palette8
    {
        {0x721d156618f7dc42ull, 0x721d156618f7dc42ull, 0x36c07c4039c5bfaull},
        {0x7912bec11f87fc5ull, 0x7912bec11f87fc5ull, 0x83b5b35f6b8d87c5ull},
        {0x55f9ebb1285b40b8ull, 0x55f9ebb1285b40b8ull, 0x4fe7fa97dbcbab2ull},
        {0x10c1cd3f0d1e80cull, 0x10c1cd3f0d1e80cull, 0x67adf47ef52540c6ull},
        {0x90dfbc926db4a749ull, 0x90dfbc926db4a749ull, 0x189e9c2992ee96c7ull},
        {0xab9134363f83a7c6ull, 0xab9134363f83a7c6ull, 0x793b21d989c3cec2ull},
        {0x29bb7b783f985166ull, 0x29bb7b783f985166ull, 0x2f7ac44aa8d4788eull},
        {0xbabb717a580c5074ull, 0x4804910a41cf235cull, 0xfd796b6e2cf9ad1cull},
    },
    // palette8trns
    {
        {0x21c1caa7a840e726ull, 0x21c1caa7a840e726ull, 0xba249a841f20b81aull},
        {0x61c73320bc07c5ull, 0x61c73320bc07c5ull, 0xc00b11938aae87c5ull},
        {0xf47bc1896f596418ull, 0xf47bc1896f596418ull, 0x8685689c926f8096ull},
        {0xa919f341d25d381full, 0xa919f341d25d381full, 0x32b675337fdbd949ull},
        {0x16ccb89ddbff26adull, 0x16ccb89ddbff26adull, 0xa9064cd04cc5a9edull},
        {0x31767e75ce3f12f5ull, 0x31767e75ce3f12f5ull, 0xee2c4ced3dd37660ull},
        {0x730a7d84f2792b80ull, 0x730a7d84f2792b80ull, 0x2efe3768421b07caull},
        {0xc9187581a1ecedc4ull, 0x6c06372f3e8ee94eull, 0xcbc7babba0c9f22cull},
    },
};
// These values depend on libjpeg as well as on the texture code, since the test compresses the
// images and the loader decompresses them. A library that rounds differently would change them
// with no change to the texture code.
const Hashes kJpegHashes[][kSizeCount] = {
    // 420
    {
        {0xd5b2f766d9b51435ull, 0xd5b2f766d9b51435ull, 0x88feca9c73b01349ull},
        {0x3e3ffcefd314b7c5ull, 0x3e3ffcefd314b7c5ull, 0x93ccdaacce8677c5ull},
        {0xd5bb6a02d07cba93ull, 0xd5bb6a02d07cba93ull, 0x7bf69d6aa72b83f9ull},
        {0xe2d6ca0b0d661e7ull, 0xe2d6ca0b0d661e7ull, 0xf5c98a7f8a41933dull},
        {0x2f5f6bb567c0bf8aull, 0x2f5f6bb567c0bf8aull, 0xe6edb218da8be658ull},
        {0x64f8544f2043ab3bull, 0x64f8544f2043ab3bull, 0x89d981c766a6057bull},
        {0x72dc3a597f07dcc8ull, 0x72dc3a597f07dcc8ull, 0xd110445c76bc6008ull},
        {0x4d9d967d1f7386c4ull, 0x9c9eaa9335321128ull, 0x6486160258711dccull},
    },
    // 422
    {
        {0x8363095d331d3b1full, 0x8363095d331d3b1full, 0xa20d799d9ef074bdull},
        {0xf8d8894f1efcf7c5ull, 0xf8d8894f1efcf7c5ull, 0xcabad1f8b04397c5ull},
        {0x5f2c9298b7745ae0ull, 0x5f2c9298b7745ae0ull, 0x6ac697539fe4c48aull},
        {0x25b9345d9fb9eccaull, 0x25b9345d9fb9eccaull, 0xd66666ad4989d504ull},
        {0xf63beea72b7f4448ull, 0xf63beea72b7f4448ull, 0x5ef412976156f8cull},
        {0x9300923ab7b5bf47ull, 0x9300923ab7b5bf47ull, 0xc421881c85bb26a5ull},
        {0xe13a3516ba400296ull, 0xe13a3516ba400296ull, 0xe5183fbc0c8992a8ull},
        {0x4cbd5e5abcaf1c4ull, 0xb3a98fbd2a8bccd9ull, 0xa8908849a29b5794ull},
    },
    // 444
    {
        {0x53bedb4e92d70d27ull, 0x53bedb4e92d70d27ull, 0xa7b7b4b404b60abdull},
        {0x62f593aa863a07c5ull, 0x62f593aa863a07c5ull, 0x72cb340e2dffd3c5ull},
        {0xedb77f86c54bb119ull, 0xedb77f86c54bb119ull, 0xcac1adc2c2c5190dull},
        {0xd35d25fd17d67df8ull, 0xd35d25fd17d67df8ull, 0x75a26c3dd34af2c0ull},
        {0x40c750d424290daeull, 0x40c750d424290daeull, 0x103211b31a30b73eull},
        {0x8682b3ce036b4e20ull, 0x8682b3ce036b4e20ull, 0x27c6ae7b45b9ca84ull},
        {0xc8382f9ab7dda252ull, 0xc8382f9ab7dda252ull, 0xfaf125838d4e6e2aull},
        {0xf699ab9280865764ull, 0x8503b846ffa62068ull, 0xc6fefc728ce685ecull},
    },
    // grey
    {
        {0xbc243222cc36cca9ull, 0xbc243222cc36cca9ull, 0x840894e5339ca703ull},
        {0x118ff332590c57c5ull, 0x118ff332590c57c5ull, 0x99fec70c25d763c5ull},
        {0x9b2812001063ef49ull, 0x9b2812001063ef49ull, 0xfb07193f24fdce21ull},
        {0x942621d12f9e5a2dull, 0x942621d12f9e5a2dull, 0x6140eb1249d3551ull},
        {0xb518bafda82c10d6ull, 0xb518bafda82c10d6ull, 0x7115ca7e81b9378eull},
        {0xb8f45911aba9c21aull, 0xb8f45911aba9c21aull, 0xeb36e6d179861c0aull},
        {0xf951ea79d3963678ull, 0xf951ea79d3963678ull, 0xc307781b44e1bd58ull},
        {0x43a578def3a1c0f4ull, 0x2ff53b90c9d08820ull, 0x588e1234648121dcull},
    },
    // progressive
    {
        {0x31fd000b2aab1380ull, 0x31fd000b2aab1380ull, 0x92c74f84a6f8eb88ull},
        {0x90881d47d9c887c5ull, 0x90881d47d9c887c5ull, 0x3839e58dfb03c3c5ull},
        {0x1e1df1cf23aef4fcull, 0x1e1df1cf23aef4fcull, 0xeeef2321d61264f2ull},
        {0x61a6e33b745043f2ull, 0x61a6e33b745043f2ull, 0xac977087ec3e4fd8ull},
        {0xee1c81613c215fbeull, 0xee1c81613c215fbeull, 0x2890070d5345ae7eull},
        {0x6470b4e0544911e1ull, 0x6470b4e0544911e1ull, 0x951deb684d958eb9ull},
        {0x68d7bd45cef3ac88ull, 0x68d7bd45cef3ac88ull, 0xd53512b68e58a4e4ull},
        {0xc5f1a9d1ca161124ull, 0x1affb9c8e93498a1ull, 0x54dca259b384ef34ull},
    },
};
// The rows follow the depths array in EveryBmpDepth. In the widening of 16-bit colours, a 5-bit 22
// (10110) becomes 22 * 8 + 22 / 4 = 181 (10110101), so 0 stays 0 and 31 reaches 255.
const Hashes kBmpHashes[][kSizeCount] = {
    // bmp8
    {
        {0x67cd3c23705d49e6ull, 0x67cd3c23705d49e6ull, 0x557d75643a6de9b6ull},
        {0x26ef2320c64a5fc5ull, 0x26ef2320c64a5fc5ull, 0x8b7566f02e744fc5ull},
        {0xa0deb97f070957adull, 0xa0deb97f070957adull, 0x84b94a5eded0e72aull},
        {0x3adc4f5efd8e1c82ull, 0x3adc4f5efd8e1c82ull, 0x31ba368d8509c526ull},
        {0xd68a55a9e633ac2eull, 0xd68a55a9e633ac2eull, 0xe46e85b6e75d88eaull},
        {0xb8cc32bcb4ae5969ull, 0xb8cc32bcb4ae5969ull, 0x8a498560ea905318ull},
        {0xae754697f22c1b46ull, 0xae754697f22c1b46ull, 0xbedf7ce1d47d2351ull},
        {0xbbd7d27dbf315064ull, 0x2a324eaa276bc9c8ull, 0x5ee49dccffc89a4ull},
    },
    // bmp16, each 5-bit colour widened to 8 bits by repeating its top bits
    {
        {0xcdb9ed877dea9833ull, 0xcdb9ed877dea9833ull, 0x2d10915e9d25a199ull},
        {0x5f0f1687341c87c5ull, 0x5f0f1687341c87c5ull, 0x83b731371cc9cbc5ull},
        {0x6b8c9abf510f88afull, 0x6b8c9abf510f88afull, 0xf92f0e7dfa631299ull},
        {0xb01d968d9828c6c3ull, 0xb01d968d9828c6c3ull, 0xfbaf6288ba16df4bull},
        {0xeb19469410f45a36ull, 0xeb19469410f45a36ull, 0xcad03ef8e1ae7976ull},
        {0xb83b5a4caacd7ad3ull, 0xb83b5a4caacd7ad3ull, 0xf64ddd05c336a5e3ull},
        {0x357aec49c6213aafull, 0x357aec49c6213aafull, 0xe0edcb6229094409ull},
        {0xdfe2d52ebf02e294ull, 0xab133d996cf31c32ull, 0xe21c62062bb595fcull},
    },
    // bmp24
    {
        {0x1bd6e4c5a5313551ull, 0x1bd6e4c5a5313551ull, 0x194c567f6958981ull},
        {0xd4ebf68e6fbb07c5ull, 0xd4ebf68e6fbb07c5ull, 0xe1ca0ff15636cfc5ull},
        {0xdd15b9106573ce3full, 0xdd15b9106573ce3full, 0x5d648d43e288ba3bull},
        {0xa10c56e0bb50b22aull, 0xa10c56e0bb50b22aull, 0x6a611f69b07d9336ull},
        {0xf0287eb6cadf0f57ull, 0xf0287eb6cadf0f57ull, 0x6b976c5650862e3bull},
        {0xb3115726a91a8cf7ull, 0xb3115726a91a8cf7ull, 0x4cad73063b4cd4d9ull},
        {0x27e9e7e17fdfa713ull, 0x27e9e7e17fdfa713ull, 0x41cada3389cf4fdfull},
        {0xe94457befd18af84ull, 0xf0286b607a3bc791ull, 0xd5a954db35d7c624ull},
    },
    // bmp32
    {
        {0xcfef0b767fb30e5full, 0xcfef0b767fb30e5full, 0xc27b53abaa0879a8ull},
        {0x519d023ec4ec87c5ull, 0x519d023ec4ec87c5ull, 0xb7115b8335662bc5ull},
        {0x2661343a82249364ull, 0x2661343a82249364ull, 0xa12a33f21eb2d943ull},
        {0xb0a1892923bfbde7ull, 0xb0a1892923bfbde7ull, 0x6485098df7b48e22ull},
        {0x493f6712e286ef1cull, 0x493f6712e286ef1cull, 0x6b9787dc2b6d3a3bull},
        {0x220e50135c0dc4b4ull, 0x220e50135c0dc4b4ull, 0x99044361ccc45431ull},
        {0xd6094cfd727c163ull, 0xd6094cfd727c163ull, 0xd7eedab41cb108dfull},
        {0x343b64a4cc9d36a4ull, 0xde763c5edf1c28e8ull, 0x6029bf9cb5b86e94ull},
    },
};

// Compares the three hashes in a single expectation, so one failure prints them together, written
// like a table entry. The hexadecimal output has no leading zeros, which is why some entries in
// the tables are shorter than 16 digits.
void expectHashes(const char* what, const Size& s, const Hashes& expected, const Hashes& made) {
    EXPECT_TRUE(expected.soft == made.soft && expected.gl == made.gl &&
                expected.upload == made.upload)
        << what << " " << sizeName(s) << " made {0x" << std::hex << made.soft << "ull, 0x"
        << made.gl << "ull, 0x" << made.upload << "ull},";
}

// Each format is written, loaded and hashed at each size. A mismatch is reported without stopping,
// so one run lists all the entries that changed.
TEST(UnchangedImages, EveryPngColourTypeAndDepth) {
    for (std::size_t f = 0; f < sizeof kPngFormats / sizeof kPngFormats[0]; f++) {
        for (int s = 0; s < kSizeCount; s++) {
            // The seed differs for every file because there are fewer than 100 sizes: rgb8, format
            // 9, at 100x60, size 2, uses 902.
            const std::string path = pngFile(kPngFormats[f], kSizes[s], 100 * f + s);
            expectHashes(kPngFormats[f].name, kSizes[s], kPngHashes[f][s], loadHashes(path));
        }
    }
}

// Takes the same path as the PNG test, through jpegFile and kJpegHashes.
TEST(UnchangedImages, EveryJpegSampling) {
    for (std::size_t f = 0; f < sizeof kJpegFormats / sizeof kJpegFormats[0]; f++) {
        for (int s = 0; s < kSizeCount; s++) {
            // The seeds match those of the PNG test for equal indices. Grey is format 3 here, as
            // grey8 is there, so both 1x1 images hold the same noise byte, and their recorded
            // hashes agree.
            const std::string path = jpegFile(kJpegFormats[f], kSizes[s], 100 * f + s);
            expectHashes(kJpegFormats[f].name, kSizes[s], kJpegHashes[f][s], loadHashes(path));
        }
    }
}

// Has no format table of its own, so the depths are listed here.
TEST(UnchangedImages, EveryBmpDepth) {
    // The order must match the rows of kBmpHashes, and the loop bound of 4 must match the number
    // of depths.
    const int depths[] = {8, 16, 24, 32};
    for (int f = 0; f < 4; f++) {
        for (int s = 0; s < kSizeCount; s++) {
            const std::string path = bmpFile(depths[f], kSizes[s], 100 * f + s);
            // The temporary string lives until the end of the whole call, so its c_str() stays
            // valid while expectHashes uses it.
            expectHashes(("bmp" + std::to_string(depths[f])).c_str(), kSizes[s], kBmpHashes[f][s],
                         loadHashes(path));
        }
    }
}

}  // namespace
