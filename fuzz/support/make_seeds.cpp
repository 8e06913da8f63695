// Writes the image seeds of the fuzz corpus: small BMP, PNG and JPEG files
// of every kind the loaders meet. libpng and libjpeg are not instrumented,
// so the fuzzer cannot find their paths by itself: every colour type and
// depth, interlacing, progressive and arithmetic coding, restarts and
// sampling are given here. Usage: fuzz_make_seeds DIR (DIR/image_bmp,
// DIR/image_png and DIR/image_jpeg must exist).
#include <png.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/image_files.h"

// After <cstdio>: it needs size_t and FILE declared.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

using image_files::Bytes;

constexpr int kW = 7, kH = 5;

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
        const int rows = k.height < 0 ? -k.height : k.height;
        const int bytesPerPixel = k.bits >= 8 ? k.bits / 8 : 1;
        Bytes packed = pattern(static_cast<std::size_t>(kW) * rows * bytesPerPixel, k.bits);
        Bytes data = k.bits == 32 ? packed : image_files::padRows(packed, kW, rows, bytesPerPixel);
        Bytes palette = k.bits <= 8 ? pattern(1024, 3) : Bytes{};
        image_files::writeFile(
            dir + "/" + k.name + ".bmp",
            image_files::bmpBytes(kW, k.height, k.bits, data, palette, k.compression));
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
            if (depth == 0) break;
            for (bool interlaced : {false, true}) {
                image_files::PngSpec s;
                s.width = kW;
                s.height = kH;
                s.colourType = k.type;
                s.bitDepth = depth;
                s.interlaced = interlaced;
                const std::size_t rowBytes =
                    (static_cast<std::size_t>(kW) * k.channels * depth + 7) / 8;
                s.rows = pattern(rowBytes * kH, static_cast<unsigned>(n));
                if (k.type == PNG_COLOR_TYPE_PALETTE) {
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

struct JpegKind {
    const char* name;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int sampling = 2;  // the luminance factor: 1 for 4:4:4, 2 for 4:2:0
    bool optimize = false;
};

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
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bmpSeeds(dir + "/image_bmp");
    pngSeeds(dir + "/image_png");
    jpegSeeds(dir + "/image_jpeg");
    return 0;
}
