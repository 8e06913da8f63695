// Texture loading against the plain library decode of the same file: a
// 2048 x 2048 JPEG and PNG (written here), read by Texture::Load in a
// software session's texture (decode, RGBA rows, the resize to 512 x 512)
// and by a plain program that has libjpeg or libpng decode the same file
// into one buffer of RGB rows.
//
//   texture_load_bench [--rounds R] [--side S]
//
// Rounds alternate the two; each figure is a median.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "scene/texture.h"

namespace {

// A picture with edges, gradients and a little grain, as textures have.
std::vector<std::uint8_t> picture(int side) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    std::uint32_t grain = 1;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            grain = grain * 1664525u + 1013904223u;
            const int g = static_cast<int>(grain >> 28);
            const bool tile = ((x / 64) + (y / 64)) % 2 != 0;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
            p[0] = static_cast<std::uint8_t>((tile ? 180 : 60) + g);
            p[1] = static_cast<std::uint8_t>((x * 255 / side + g) & 0xFF);
            p[2] = static_cast<std::uint8_t>((y * 255 / side + (tile ? 0 : 40)) & 0xFF);
        }
    }
    return rgb;
}

bool writeJpeg(const char* path, int side, const std::vector<std::uint8_t>& rgb) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = c.image_height = static_cast<JDIMENSION>(side);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(c.next_scanline) * side * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

bool writePng(const char* path, int side, const std::vector<std::uint8_t>& rgb) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; y++) {
        png_write_row(png, &rgb[static_cast<std::size_t>(y) * side * 3]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// The plain decodes: the file into one buffer of RGB rows, top first.
struct JpegError {
    jpeg_error_mgr library;
    std::jmp_buf recover;
};
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->recover, 1);
}

std::size_t plainJpeg(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    jpeg_decompress_struct d;
    std::memset(&d, 0, sizeof d);
    JpegError err;
    d.err = jpeg_std_error(&err.library);
    err.library.error_exit = jpegErrorExit;
    std::uint8_t* volatile pixels = nullptr;
    if (setjmp(err.recover)) {
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        std::free(pixels);
        return 0;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const std::size_t stride = static_cast<std::size_t>(d.output_width) * 3;
    pixels = static_cast<std::uint8_t*>(std::malloc(stride * d.output_height));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    const std::size_t bytes = stride * d.output_height;
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    std::free(pixels);
    return bytes;
}

std::size_t plainPng(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::uint8_t* pixels = nullptr;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        std::free(pixels);
        return 0;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    pixels = static_cast<std::uint8_t*>(std::malloc(stride * h));
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = pixels + stride * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    std::free(pixels);
    return stride * h;
}

bool textureLoad(const char* path) {
    Texture t(0);
    return t.Load(path) && t.width == 512 && t.height == 512;
}

using Clock = std::chrono::steady_clock;
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timed(F f) {
    const Clock::time_point t = Clock::now();
    if (!f()) {
        std::fprintf(stderr, "texture_load_bench: a load failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 11, side = 2048;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--side" && i + 1 < argc) {
            side = std::clamp(std::atoi(argv[++i]), 600, 4096);
        } else {
            std::fprintf(stderr, "usage: texture_load_bench [--rounds R] [--side S]\n");
            return 2;
        }
    }
    char folder[] = "/tmp/texture_load_bench_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string jpeg = std::string(folder) + "/picture.jpg";
    const std::string png = std::string(folder) + "/picture.png";
    const std::vector<std::uint8_t> rgb = picture(side);
    if (!writeJpeg(jpeg.c_str(), side, rgb) || !writePng(png.c_str(), side, rgb)) return 1;

    struct Case {
        const char* name;
        const std::string& path;
        std::size_t (*plain)(const char*);
    } cases[] = {{"JPEG", jpeg, plainJpeg}, {"PNG", png, plainPng}};
    for (const Case& c : cases) {
        std::vector<double> loads, plains;
        textureLoad(c.path.c_str());  // warm the file cache
        for (int r = 0; r < rounds; r++) {
            loads.push_back(timed([&] { return textureLoad(c.path.c_str()); }));
            plains.push_back(timed([&] { return c.plain(c.path.c_str()) != 0; }));
        }
        const double load = median(loads), plain = median(plains);
        std::printf(
            "%s %dx%d, %d rounds: texture load %.1f ms, plain library decode %.1f ms: "
            "ratio %.3fx (target <= 1.1x)\n",
            c.name, side, side, rounds, 1000.0 * load, 1000.0 * plain, load / plain);
    }
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
    rmdir(folder);
    return 0;
}
