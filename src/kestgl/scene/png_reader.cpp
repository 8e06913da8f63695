// PNG files through libpng, one file at a time on one module-wide state.
// libpng reports errors by jumping back to the step that set its recovery
// point, so nothing in these frames may need a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/package_file.h"
#include "scene/texture.h"

namespace {

struct PngState {
    png_structp read = nullptr;
    png_infop info = nullptr;
    std::uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
};

PngState png;

// Destroys the library's structures and forgets them, so that no later step
// destroys them again.
void destroyStructures() {
    if (png.read) png_destroy_read_struct(&png.read, png.info ? &png.info : nullptr, nullptr);
    png.read = nullptr;
    png.info = nullptr;
    std::free(png.rows);
    png.rows = nullptr;
}

}  // namespace

// 0 ok, 1 not a PNG, 2 error, 4 no memory.
int PngOpen(std::FILE* file, int* width, int* height) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return 1;
    png.read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png.read) return 4;
    png.info = png_create_info_struct(png.read);
    if (!png.info) {
        destroyStructures();
        return 4;
    }
    if (setjmp(png_jmpbuf(png.read))) {
        destroyStructures();
        return 2;
    }
    png_init_io(png.read, file);
    png_set_sig_bytes(png.read, 8);
    // Chunks of text, profiles and suggested palettes are never used here,
    // and a damaged one with a huge declared length costs the library tens
    // of seconds: they are skipped unread.
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(png.read, PNG_HANDLE_CHUNK_NEVER, kUnused, 6);
    png_read_info(png.read, png.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png.read, png.info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    *width = w <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(w) : -1;
    *height = h <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(h) : -1;
    return 0;
}

// 0 read, 1 no background chunk, 2 error. The colour itself is not used.
int PngBackground(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    if (!png.read || !png.info) return 2;
    if (setjmp(png_jmpbuf(png.read))) {
        destroyStructures();
        return 2;
    }
    png_color_16p background = nullptr;
    if (!png_get_valid(png.read, png.info, PNG_INFO_bKGD) ||
        !png_get_bKGD(png.read, png.info, &background) || !background) {
        return 1;
    }
    *red = static_cast<std::uint8_t>(background->red);
    *green = static_cast<std::uint8_t>(background->green);
    *blue = static_cast<std::uint8_t>(background->blue);
    return 0;
}

// The image as 3- or 4-channel 8-bit rows, top row first, or null.
std::uint8_t* PngReadImage(int* channels, int* rowBytes) {
    if (!png.read || !png.info) return nullptr;
    if (setjmp(png_jmpbuf(png.read))) {
        destroyStructures();
        std::free(png.pixels);
        png.pixels = nullptr;
        return nullptr;
    }
    const png_byte colourType = png_get_color_type(png.read, png.info);
    const png_byte depth = png_get_bit_depth(png.read, png.info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png.read);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png.read);
    if (png_get_valid(png.read, png.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png.read);
    if (depth == 16) png_set_strip_16(png.read);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png.read);
    }
    png_set_interlace_handling(png.read);
    png_read_update_info(png.read, png.info);

    const png_uint_32 w = png_get_image_width(png.read, png.info);
    const png_uint_32 h = png_get_image_height(png.read, png.info);
    const std::size_t bytesPerRow = png_get_rowbytes(png.read, png.info);
    const int count = png_get_channels(png.read, png.info);
    const std::size_t rowCount = h;
    const std::uint64_t total = static_cast<std::uint64_t>(bytesPerRow) * rowCount;
    if ((count != 3 && count != 4) || w == 0 || h == 0 ||
        w > static_cast<png_uint_32>(kMaxImageSide) ||
        h > static_cast<png_uint_32>(kMaxImageSide) ||
        bytesPerRow < static_cast<std::uint64_t>(w) * count || total > SIZE_MAX ||
        bytesPerRow > static_cast<std::size_t>(INT32_MAX)) {
        destroyStructures();
        return nullptr;
    }
    png.pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(total)));
    png.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * rowCount));
    if (!png.pixels || !png.rows) {
        destroyStructures();
        std::free(png.pixels);
        png.pixels = nullptr;
        return nullptr;
    }
    for (std::size_t r = 0; r < rowCount; r++) png.rows[r] = png.pixels + r * bytesPerRow;
    png_read_image(png.read, png.rows);
    std::free(png.rows);
    png.rows = nullptr;
    png_read_end(png.read, nullptr);
    *channels = count;
    *rowBytes = static_cast<int>(bytesPerRow);
    return png.pixels;
}

void PngClose(bool freePixels) {
    if (freePixels) {
        std::free(png.pixels);
        png.pixels = nullptr;
    }
    destroyStructures();
}

bool Texture::LoadPng(const char* path) {
    std::FILE* file = OpenPackageFile(path);
    if (!file) return false;
    int w = 0, h = 0;
    const int opened = PngOpen(file, &w, &h);
    std::uint8_t red = 0, green = 0, blue = 0;
    if (opened != 0 || PngBackground(&red, &green, &blue) == 2 || !ImageFileSizeAccepted(w, h)) {
        std::fclose(file);
        PngClose(true);
        return false;
    }
    int channels = 0, rowBytes = 0;
    const std::uint8_t* rows = PngReadImage(&channels, &rowBytes);
    std::fclose(file);
    if (!rows) {
        PngClose(true);
        return false;
    }
    std::free(source);
    source = static_cast<RgbaPixels>(std::calloc(ImageBytes(w, h, 4), 1));
    width = w;
    height = h;
    if (!source) {
        PngClose(true);
        return false;
    }
    for (int r = 0; r < h; r++) {
        const std::uint8_t* in = rows + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* out = source + 4 * static_cast<std::size_t>(h - 1 - r) * w;
        for (int x = 0; x < w; x++) {
            out[4 * x] = in[channels * x];
            out[4 * x + 1] = in[channels * x + 1];
            out[4 * x + 2] = in[channels * x + 2];
            out[4 * x + 3] = channels == 4 ? in[4 * x + 3] : 255;
        }
    }
    PngClose(true);
    return true;
}
