// The image readers: each decodes a file of its format under a size rule
// into a DecodedImage, and refuses any other file. Each reads a file the
// package opened (host/package_file.h) from its first byte, so one open
// file is offered to each in turn, and none looks at the name: each knows
// its format by the file's first bytes, so the table below, walked in
// order, reads a file of any name.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/package_file.h"
#include "image/image_size.h"

// width x height pixels of R, G, B, A bytes, rows bottom-up, unpadded;
// malloc'd and freed by its owner.
using RgbaPixels = std::uint8_t*;

// What a reader made of a file: its pixels, and the colour key the file
// gives (a BMP palette's first entry). It frees the pixels it still holds.
struct DecodedImage {
    DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    ~DecodedImage() { std::free(pixels); }

    // The pixels, which the caller then owns.
    RgbaPixels Release() {
        RgbaPixels taken = pixels;
        pixels = nullptr;
        return taken;
    }

    RgbaPixels pixels = nullptr;
    int width = 0;
    int height = 0;
    bool keyed = false;
    std::uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;
};

// Decodes the open file into `*out`, which comes empty; true when the file
// is the reader's and was read (false when nothing is open). Under a rule other than
// SizeRule::AsStored a reader may resample to the size the rule takes while
// it decodes, byte for byte as resampling the whole image afterwards would.
using ImageReader = bool (*)(const PackageFile& file, SizeRule rule, DecodedImage* out);

// JPEG through libjpeg, resampled while decoded. The sizes are written once
// the header is read, also when the read fails later.
bool LoadJpeg(const PackageFile& file, SizeRule rule, DecodedImage* out);
// PNG through libpng; a non-interlaced image is resampled row by row as it
// is decoded.
bool LoadPng(const PackageFile& file, SizeRule rule, DecodedImage* out);
// Windows bitmaps, kept at their size whatever the rule. The sizes are
// written once the headers are read; an 8-bit file's palette gives the key.
// A depth it does not read is read as a success without pixels.
bool LoadBmp(const PackageFile& file, SizeRule rule, DecodedImage* out);

struct ImageFormat {
    const char* name;
    ImageReader load;
};
// The formats in the order a file is offered to them.
inline constexpr ImageFormat kImageFormats[] = {
    {"JPEG", LoadJpeg},
    {"PNG", LoadPng},
    {"BMP", LoadBmp},
};
