// Texture loading against the plain library decode of the same file: a
// 2048 x 2048 JPEG and PNG (written here), read by Texture::Load in a
// software session's texture (decode, RGBA rows, the resize to 512 x 512)
// and by a plain program that has libjpeg or libpng decode the same file
// the same way into the same 512 x 512 RGBA rows. The plain result is
// checked against the texture's pixels once.
//
//   texture_load_bench [--rounds R] [--side S]
//
// Rounds alternate the two (11 by default).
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

#include "bench_rounds.h"
#include "image/image_size.h"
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

// The plain decodes do what the texture needs of the library and no more:
// the file decoded scanline by scanline into one row of R, G, B, A bytes
// (libjpeg's default DCT and upsampling, as the texture reader leaves them;
// libpng adding the alpha byte), and the nearest sample of each row and
// column that the texture keeps (512 x 512 of the 2048 x 2048 image) copied
// into its rows, bottom first.
struct Picked {
    Picked() = default;
    Picked(const Picked&) = delete;
    Picked& operator=(const Picked&) = delete;
    ~Picked() { std::free(rgba); }
    int width = 0, height = 0;  // the texture's
    std::uint8_t* rgba = nullptr;
};

// The size the texture is given for an image of w x h (the software rule).
bool pickedSize(int w, int h, Picked* out) {
    out->width = w;
    out->height = h;
    if (!TextureSizeAccepted(w, h, false)) TextureConformedSize(w, h, &out->width, &out->height);
    std::free(out->rgba);
    out->rgba = static_cast<std::uint8_t*>(
        std::malloc(static_cast<std::size_t>(out->width) * out->height * 4));
    return out->rgba != nullptr;
}

// Scanline k (of h, top first) into the texture rows that sample it.
void pickRow(const std::uint8_t* row, int k, int w, int h, Picked* out, int* nextRow) {
    const int from = h - 1 - k;
    for (int& y = *nextRow; y >= 0 && static_cast<long>(y) * h / out->height == from; y--) {
        std::uint8_t* to = out->rgba + static_cast<std::size_t>(y) * out->width * 4;
        for (int x = 0; x < out->width; x++) {
            std::memcpy(to + 4 * x, row + 4 * (static_cast<long>(x) * w / out->width), 4);
        }
    }
}

struct JpegError {
    jpeg_error_mgr library;
    std::jmp_buf recover;
};
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->recover, 1);
}

bool plainJpeg(const char* path, Picked* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    std::memset(&d, 0, sizeof d);
    JpegError err;
    d.err = jpeg_std_error(&err.library);
    err.library.error_exit = jpegErrorExit;
    if (setjmp(err.recover)) {
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    const int w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
    if (!pickedSize(w, h, out)) {
        jpeg_destroy_decompress(&d);
        std::fclose(f);
        return false;
    }
    JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                            d.output_width * 4, 1);
    int next = out->height - 1;
    while (d.output_scanline < d.output_height) {
        const int k = static_cast<int>(d.output_scanline);
        jpeg_read_scanlines(&d, row, 1);
        pickRow(row[0], k, w, h, out, &next);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}

bool plainPng(const char* path, Picked* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    if (!pickedSize(w, h, out)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    row.resize(png_get_rowbytes(png, info));
    int next = out->height - 1;
    for (int k = 0; k < h; k++) {
        png_read_row(png, row.data(), nullptr);
        pickRow(row.data(), k, w, h, out, &next);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// The file opened as the package hands its files to the readers, opened
// here as the plain decode opens its own.
PackageFile opened(const char* path) { return PackageFile::Adopt(std::fopen(path, "rb"), path); }

bool textureLoad(const char* path) {
    Texture t(0);
    return t.Load(opened(path)) && t.source;
}

// Whether the texture holds the plain decode's pixels.
bool samePixels(const char* path, const Picked& p) {
    Texture t(0);
    return t.Load(opened(path)) && t.source && t.width == p.width && t.height == p.height &&
           std::memcmp(t.source, p.rgba, static_cast<std::size_t>(p.width) * p.height * 4) == 0;
}

[[noreturn]] void loadFailed() {
    std::fprintf(stderr, "texture_load_bench: a load failed\n");
    std::exit(1);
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
        bool (*plain)(const char*, Picked*);
    } cases[] = {{"JPEG", jpeg, plainJpeg}, {"PNG", png, plainPng}};
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("Texture::Load", "plain decode");
    table.Header();
    for (const Case& c : cases) {
        // Once, untimed: the file cache is warm, and both make the same pixels.
        Picked picked;
        if (!c.plain(c.path.c_str(), &picked)) loadFailed();
        const bool same = samePixels(c.path.c_str(), picked);

        bench_rounds::Rounds r;
        const int load = r.Add("Texture::Load", [&] {
            const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
            if (!textureLoad(c.path.c_str())) loadFailed();
            return bench_rounds::SecondsSince(t);
        });
        const int plain = r.Add("plain decode", [&] {
            const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
            Picked p;
            if (!c.plain(c.path.c_str(), &p)) loadFailed();
            return bench_rounds::SecondsSince(t);
        });
        r.Run(rounds);
        char label[64], note[96];
        std::snprintf(label, sizeof label, "%s %dx%d to %dx%d", c.name, side, side, picked.width,
                      picked.height);
        std::snprintf(note, sizeof note, "(target <= 1.1x; %s)",
                      same ? "the same pixels" : "PIXELS DIFFER");
        table.Row(label, r, load, plain, note);
    }
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
    rmdir(folder);
    return 0;
}
