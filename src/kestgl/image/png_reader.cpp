// PNG files through libpng, each read on a state of its own. libpng reports
// errors by jumping back to the step that set its recovery point, so each
// step sets its own, and nothing in these frames may need a destructor.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/package_file.h"
#include "image/image_reader.h"
#include "image/row_sampler.h"

namespace {

// One read: the library's structures and the buffers the read holds. Its
// steps reach it through `this`, so what a step stores before the library
// jumps back is what its recovery finds.
class PngRead {
public:
    // 0 ok, 1 not a PNG, 2 error, 4 no memory. The sizes the header
    // declares, -1 for a side above kMaxImageSide.
    int Open(std::FILE* file, int* width, int* height);
    // False on an error in the background chunk (its colour is not used).
    bool BackgroundRead();
    // The image as R, G, B, A rows of 8-bit channels, bottom row first:
    // the library fills an alpha byte of 255 where the file has no alpha,
    // and writes each row where the image keeps it, so no row is converted
    // afterwards. Given a size other than the image's, a non-interlaced
    // image is resampled to it row by row as the rows are decoded;
    // *madeWidth and *madeHeight get the size made. The caller owns the
    // pixels; null on failure.
    RgbaPixels ReadImage(int wantedWidth, int wantedHeight, int* madeWidth, int* madeHeight);
    // Frees what the read still holds.
    void Close();

private:
    // Destroys the library's structures and forgets them, so that no later
    // step destroys them again.
    void DestroyStructures();
    RgbaPixels Fail();
    RgbaPixels ReadResampled(int width, int height, std::size_t bytesPerRow, int wantedWidth,
                             int wantedHeight);
    RgbaPixels ReadWhole(std::size_t height, std::size_t bytesPerRow);

    png_structp read_ = nullptr;
    png_infop info_ = nullptr;
    RgbaPixels pixels_ = nullptr;
    png_bytep* rows_ = nullptr;
    std::uint8_t* row_ = nullptr;  // one decoded row, while resampling
};

void PngRead::DestroyStructures() {
    if (read_) png_destroy_read_struct(&read_, info_ ? &info_ : nullptr, nullptr);
    read_ = nullptr;
    info_ = nullptr;
    std::free(rows_);
    rows_ = nullptr;
    std::free(row_);
    row_ = nullptr;
}

RgbaPixels PngRead::Fail() {
    DestroyStructures();
    std::free(pixels_);
    pixels_ = nullptr;
    return nullptr;
}

int PngRead::Open(std::FILE* file, int* width, int* height) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return 1;
    read_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!read_) return 4;
    info_ = png_create_info_struct(read_);
    if (!info_) {
        DestroyStructures();
        return 4;
    }
    if (setjmp(png_jmpbuf(read_))) {
        DestroyStructures();
        return 2;
    }
    png_init_io(read_, file);
    png_set_sig_bytes(read_, 8);
    // Chunks of text, profiles and suggested palettes are never used here,
    // and a damaged one with a huge declared length costs the library tens
    // of seconds: they are skipped unread.
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(read_, PNG_HANDLE_CHUNK_NEVER, kUnused, 6);
    png_read_info(read_, info_);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(read_, info_, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    *width = w <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(w) : -1;
    *height = h <= static_cast<png_uint_32>(kMaxImageSide) ? static_cast<int>(h) : -1;
    return 0;
}

bool PngRead::BackgroundRead() {
    if (!read_ || !info_) return false;
    if (setjmp(png_jmpbuf(read_))) {
        DestroyStructures();
        return false;
    }
    png_color_16p background = nullptr;
    if (png_get_valid(read_, info_, PNG_INFO_bKGD)) png_get_bKGD(read_, info_, &background);
    return true;
}

RgbaPixels PngRead::ReadImage(int wantedWidth, int wantedHeight, int* madeWidth, int* madeHeight) {
    if (!read_ || !info_) return nullptr;
    if (setjmp(png_jmpbuf(read_))) return Fail();
    const png_byte colourType = png_get_color_type(read_, info_);
    const png_byte depth = png_get_bit_depth(read_, info_);
    const bool transparency = png_get_valid(read_, info_, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read_);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(read_);
    if (transparency) png_set_tRNS_to_alpha(read_);
    if (depth == 16) png_set_strip_16(read_);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(read_);
    }
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) {
        png_set_filler(read_, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(read_);
    png_read_update_info(read_, info_);

    const png_uint_32 w = png_get_image_width(read_, info_);
    const png_uint_32 h = png_get_image_height(read_, info_);
    const std::size_t bytesPerRow = png_get_rowbytes(read_, info_);
    const int count = png_get_channels(read_, info_);
    const std::uint64_t total = static_cast<std::uint64_t>(bytesPerRow) * h;
    if (count != 4 || w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxImageSide) ||
        h > static_cast<png_uint_32>(kMaxImageSide) ||
        bytesPerRow != static_cast<std::uint64_t>(w) * 4 || total > SIZE_MAX) {
        DestroyStructures();
        return nullptr;
    }
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    const bool resample = wantedWidth > 0 && wantedWidth <= 512 && wantedHeight > 0 &&
                          wantedHeight <= 512 && (wantedWidth != iw || wantedHeight != ih) &&
                          png_get_interlace_type(read_, info_) == PNG_INTERLACE_NONE;
    RgbaPixels made = resample ? ReadResampled(iw, ih, bytesPerRow, wantedWidth, wantedHeight)
                               : ReadWhole(h, bytesPerRow);
    if (!made) return nullptr;
    png_read_end(read_, nullptr);
    *madeWidth = resample ? wantedWidth : iw;
    *madeHeight = resample ? wantedHeight : ih;
    pixels_ = nullptr;  // the caller's now
    return made;
}

RgbaPixels PngRead::ReadResampled(int width, int height, std::size_t bytesPerRow, int wantedWidth,
                                  int wantedHeight) {
    pixels_ = static_cast<RgbaPixels>(
        std::malloc(4 * static_cast<std::size_t>(wantedWidth) * wantedHeight));
    row_ = static_cast<std::uint8_t*>(std::malloc(bytesPerRow));
    if (!pixels_ || !row_) return Fail();
    NearestRowSampler sampler(width, height, wantedWidth, wantedHeight, pixels_);
    for (int r = 0; r < height; r++) {
        png_read_row(read_, row_, nullptr);
        sampler.Take(r, row_);
    }
    std::free(row_);
    row_ = nullptr;
    return pixels_;
}

RgbaPixels PngRead::ReadWhole(std::size_t height, std::size_t bytesPerRow) {
    pixels_ = static_cast<RgbaPixels>(std::malloc(bytesPerRow * height));
    rows_ = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels_ || !rows_) return Fail();
    for (std::size_t r = 0; r < height; r++) rows_[r] = pixels_ + (height - 1 - r) * bytesPerRow;
    png_read_image(read_, rows_);
    std::free(rows_);
    rows_ = nullptr;
    return pixels_;
}

void PngRead::Close() {
    std::free(pixels_);
    pixels_ = nullptr;
    DestroyStructures();
}

}  // namespace

bool LoadPng(const PackageFile& source, SizeRule rule, DecodedImage* out) {
    std::FILE* file = source.Rewound();
    if (!file) return false;
    PngRead png;
    int w = 0, h = 0;
    const int opened = png.Open(file, &w, &h);
    if (opened != 0 || !png.BackgroundRead() || !ImageFileSizeAccepted(w, h)) {
        png.Close();
        return false;
    }
    int wantedWidth = 0, wantedHeight = 0;
    SizeToResample(rule, w, h, &wantedWidth, &wantedHeight);
    RgbaPixels pixels = png.ReadImage(wantedWidth, wantedHeight, &w, &h);
    png.Close();
    if (!pixels) return false;
    out->pixels = pixels;
    out->width = w;
    out->height = h;
    return true;
}
