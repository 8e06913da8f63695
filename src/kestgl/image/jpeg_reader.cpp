// JPEG files through libjpeg. The library's error exit jumps back here, so
// nothing in this file's frames may need a destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's header needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "host/package_file.h"
#include "image/image_reader.h"
#include "image/row_sampler.h"

namespace {

struct JpegErrorManager {
    jpeg_error_mgr library;  // first: the library hands back its address
    std::jmp_buf recover;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->recover, 1);
}

void DoNothing(j_common_ptr) {}

}  // namespace

bool LoadJpeg(const PackageFile& opened, SizeRule rule, DecodedImage* out) {
    std::FILE* file = opened.Rewound();
    if (!file) return false;

    // Zeroed, so that a failure inside creation finds nothing to destroy.
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = JpegErrorExit;
    errors.library.output_message = DoNothing;
    // Written between the jump point and a jump: kept in memory.
    RgbaPixels volatile pixels = nullptr;

    if (setjmp(errors.recover)) {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // The declared size is judged before the library allocates for it.
    out->width = static_cast<int>(info.image_width);
    out->height = static_cast<int>(info.image_height);
    if (!ImageFileSizeAccepted(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Grey images are turned into RGB by the library; anything it cannot
    // turn into RGB is refused below. Where the library can add the alpha
    // byte itself, its rows are the image's rows as they stand.
#ifdef JCS_ALPHA_EXTENSIONS
    info.out_color_space = JCS_EXT_RGBA;
    constexpr int kComponents = 4;
#else
    info.out_color_space = JCS_RGB;
    constexpr int kComponents = 3;
#endif
    jpeg_start_decompress(&info);

    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    out->width = w;
    out->height = h;
    const std::size_t bytes = ImageBytes(w, h, 4);
    if (info.output_components != kComponents || bytes == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
#ifdef JCS_ALPHA_EXTENSIONS
    int cw = 0, ch = 0;
    if (SizeToResample(rule, w, h, &cw, &ch)) {
        pixels = cw <= 512
                     ? static_cast<RgbaPixels>(std::malloc(4 * static_cast<std::size_t>(cw) * ch))
                     : nullptr;
        if (!pixels) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                   JPOOL_IMAGE, info.output_width * 4, 1);
        NearestRowSampler sampler(w, h, cw, ch, pixels);
        while (info.output_scanline < info.output_height) {
            const int k = static_cast<int>(info.output_scanline);
            if (jpeg_read_scanlines(&info, row, 1) != 1) {
                jpeg_destroy_decompress(&info);
                std::free(pixels);
                return false;
            }
            sampler.Take(k, row[0]);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        out->pixels = pixels;
        out->width = cw;
        out->height = ch;
        return true;
    }
#else
    (void)rule;  // without the alpha output the image is kept at its size
#endif
    // Every byte is written before the buffer is handed out.
    pixels = static_cast<RgbaPixels>(std::malloc(bytes));
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
#ifndef JCS_ALPHA_EXTENSIONS
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
#endif
    while (info.output_scanline < info.output_height) {
        const int k = static_cast<int>(info.output_scanline);
        std::uint8_t* to = pixels + 4 * static_cast<std::size_t>(h - 1 - k) * w;
#ifdef JCS_ALPHA_EXTENSIONS
        // Scanline k + i lands in row h - 1 - k - i.
        JSAMPROW rows[4];
        const int n = std::min(4, h - k);
        for (int i = 0; i < n; i++) rows[i] = to - 4 * static_cast<std::size_t>(i) * w;
        const JDIMENSION got = jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(n));
#else
        const JDIMENSION got = jpeg_read_scanlines(&info, row, 1);
#endif
        if (got == 0) {
            // A file source never suspends; no line means no progress.
            jpeg_destroy_decompress(&info);
            std::free(pixels);
            return false;
        }
#ifndef JCS_ALPHA_EXTENSIONS
        const JSAMPLE* in = row[0];
        for (int x = 0; x < w; x++, to += 4, in += 3) {
            to[0] = in[0];
            to[1] = in[1];
            to[2] = in[2];
            to[3] = 255;
        }
#endif
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out->pixels = pixels;
    return true;
}
