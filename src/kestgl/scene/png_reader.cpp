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
    std::uint8_t* row = nullptr;  // one decoded row, while resampling
};

PngState gPng;

// Destroys the library's structures and forgets them, so that no later step
// destroys them again.
void destroyStructures() {
    if (gPng.read) png_destroy_read_struct(&gPng.read, gPng.info ? &gPng.info : nullptr, nullptr);
    gPng.read = nullptr;
    gPng.info = nullptr;
    std::free(gPng.rows);
    gPng.rows = nullptr;
    std::free(gPng.row);
    gPng.row = nullptr;
}

}  // namespace

// 0 ok, 1 not a PNG, 2 error, 4 no memory.
int PngOpen(std::FILE* file, int* width, int* height) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return 1;
    gPng.read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!gPng.read) return 4;
    gPng.info = png_create_info_struct(gPng.read);
    if (!gPng.info) {
        destroyStructures();
        return 4;
    }
    if (setjmp(png_jmpbuf(gPng.read))) {
        destroyStructures();
        return 2;
    }
    png_init_io(gPng.read, file);
    png_set_sig_bytes(gPng.read, 8);
    // Chunks of text, profiles and suggested palettes are never used here,
    // and a damaged one with a huge declared length costs the library tens
    // of seconds: they are skipped unread.
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(gPng.read, PNG_HANDLE_CHUNK_NEVER, kUnused, 6);
    png_read_info(gPng.read, gPng.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(gPng.read, gPng.info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    *width = w <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(w) : -1;
    *height = h <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(h) : -1;
    return 0;
}

// 0 read, 1 no background chunk, 2 error. The colour itself is not used.
int PngBackground(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    if (!gPng.read || !gPng.info) return 2;
    if (setjmp(png_jmpbuf(gPng.read))) {
        destroyStructures();
        return 2;
    }
    png_color_16p background = nullptr;
    if (!png_get_valid(gPng.read, gPng.info, PNG_INFO_bKGD) ||
        !png_get_bKGD(gPng.read, gPng.info, &background) || !background) {
        return 1;
    }
    *red = static_cast<std::uint8_t>(background->red);
    *green = static_cast<std::uint8_t>(background->green);
    *blue = static_cast<std::uint8_t>(background->blue);
    return 0;
}

// The image as R, G, B, A rows of 8-bit channels, bottom row first: the
// library fills an alpha byte of 255 where the file has no alpha, and writes
// each row where the texture keeps it, so no row is converted afterwards.
// Given a size other than the image's, a non-interlaced image is resampled
// to it (nearest sample, as Texture::Conform does) row by row as the rows
// are decoded; *madeWidth and *madeHeight get the size made. Null on failure.
std::uint8_t* PngReadImage(int* channels, int* rowBytes, int wantedWidth, int wantedHeight,
                           int* madeWidth, int* madeHeight) {
    if (!gPng.read || !gPng.info) return nullptr;
    if (setjmp(png_jmpbuf(gPng.read))) {
        destroyStructures();
        std::free(gPng.pixels);
        gPng.pixels = nullptr;
        return nullptr;
    }
    const png_byte colourType = png_get_color_type(gPng.read, gPng.info);
    const png_byte depth = png_get_bit_depth(gPng.read, gPng.info);
    const bool transparency = png_get_valid(gPng.read, gPng.info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(gPng.read);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(gPng.read);
    if (transparency) png_set_tRNS_to_alpha(gPng.read);
    if (depth == 16) png_set_strip_16(gPng.read);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(gPng.read);
    }
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) {
        png_set_filler(gPng.read, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(gPng.read);
    png_read_update_info(gPng.read, gPng.info);

    const png_uint_32 w = png_get_image_width(gPng.read, gPng.info);
    const png_uint_32 h = png_get_image_height(gPng.read, gPng.info);
    const std::size_t bytesPerRow = png_get_rowbytes(gPng.read, gPng.info);
    const int count = png_get_channels(gPng.read, gPng.info);
    const std::size_t rowCount = h;
    const std::uint64_t total = static_cast<std::uint64_t>(bytesPerRow) * rowCount;
    if (count != 4 || w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxImageSide) ||
        h > static_cast<png_uint_32>(kMaxImageSide) ||
        bytesPerRow != static_cast<std::uint64_t>(w) * 4 || total > SIZE_MAX) {
        destroyStructures();
        return nullptr;
    }
    *channels = count;
    *rowBytes = static_cast<int>(bytesPerRow);
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (wantedWidth > 0 && wantedWidth <= 512 && wantedHeight > 0 && wantedHeight <= 512 &&
        (wantedWidth != iw || wantedHeight != ih) &&
        png_get_interlace_type(gPng.read, gPng.info) == PNG_INTERLACE_NONE) {
        const std::size_t outRow = 4 * static_cast<std::size_t>(wantedWidth);
        gPng.pixels = static_cast<std::uint8_t*>(std::malloc(outRow * wantedHeight));
        gPng.row = static_cast<std::uint8_t*>(std::malloc(bytesPerRow));
        if (!gPng.pixels || !gPng.row) {
            destroyStructures();
            std::free(gPng.pixels);
            gPng.pixels = nullptr;
            return nullptr;
        }
        std::uint32_t columns[512];
        NearestSourceColumns(iw, wantedWidth, columns);
        // Rows come top first: file row r is the texture's row ih - 1 - r,
        // and the rows that take it are met from the top down.
        int y = wantedHeight - 1;
        for (int r = 0; r < ih; r++) {
            png_read_row(gPng.read, gPng.row, nullptr);
            const int from = ih - 1 - r;
            for (; y >= 0 && static_cast<std::int64_t>(y) * ih / wantedHeight == from; y--) {
                std::uint8_t* out = gPng.pixels + outRow * y;
                for (int x = 0; x < wantedWidth; x++, out += 4) {
                    std::memcpy(out, gPng.row + 4 * static_cast<std::size_t>(columns[x]), 4);
                }
            }
        }
        std::free(gPng.row);
        gPng.row = nullptr;
        png_read_end(gPng.read, nullptr);
        *madeWidth = wantedWidth;
        *madeHeight = wantedHeight;
        return gPng.pixels;
    }
    gPng.pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(total)));
    gPng.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * rowCount));
    if (!gPng.pixels || !gPng.rows) {
        destroyStructures();
        std::free(gPng.pixels);
        gPng.pixels = nullptr;
        return nullptr;
    }
    for (std::size_t r = 0; r < rowCount; r++) {
        gPng.rows[r] = gPng.pixels + (rowCount - 1 - r) * bytesPerRow;
    }
    png_read_image(gPng.read, gPng.rows);
    std::free(gPng.rows);
    gPng.rows = nullptr;
    png_read_end(gPng.read, nullptr);
    *madeWidth = iw;
    *madeHeight = ih;
    return gPng.pixels;
}

void PngClose(bool freePixels) {
    if (freePixels) {
        std::free(gPng.pixels);
        gPng.pixels = nullptr;
    }
    destroyStructures();
}

bool Texture::LoadPng(const char* path, bool conform) {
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
    int wantedWidth = 0, wantedHeight = 0;
    if (conform && !TextureSizeAccepted(w, h, glMode != 0)) {
        TextureConformedSize(w, h, &wantedWidth, &wantedHeight);
    }
    int channels = 0, rowBytes = 0;
    std::uint8_t* pixels = PngReadImage(&channels, &rowBytes, wantedWidth, wantedHeight, &w, &h);
    std::fclose(file);
    if (!pixels) {
        PngClose(true);
        return false;
    }
    std::free(source);
    source = pixels;
    gPng.pixels = nullptr;  // the texture's now
    width = w;
    height = h;
    PngClose(true);
    return true;
}
