// Windows bitmap files: a 14-byte file header and a 40-byte info header,
// little-endian, read a byte at a time so no layout is assumed. A file that
// ends early fails; it never leaves a row half read into the image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/package_file.h"
#include "scene/texture.h"

namespace {

constexpr int kHeaderBytes = 54;
constexpr int kPaletteEntries = 256;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool readBytes(std::FILE* file, std::uint8_t* out, std::size_t n) {
    return std::fread(out, 1, n, file) == n;
}

// Reads the bytes away into a four-byte scratch, so n must not exceed 4; row padding is at most 3.
// Zero or less succeeds without touching the file.
bool skipBytes(std::FILE* file, int n) {
    std::uint8_t scratch[4];
    return n <= 0 || readBytes(file, scratch, static_cast<std::size_t>(n));
}

// One file row of w pixels into RGBA, a loop per depth.
void convertRow(int bitCount, const std::uint8_t* in, std::uint8_t* out, int w,
                const std::uint8_t* palette) {
    switch (bitCount) {
        case 24:
            for (int x = 0; x < w; x++, in += 3, out += 4) {
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
            }
            break;
        case 32:
            for (int x = 0; x < w; x++, in += 4, out += 4) {
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            }
            break;
        case 16:
            for (int x = 0; x < w; x++, in += 2, out += 4) {
                const unsigned p = readU16(in);
                // Five bits per channel, red highest, each moved to the top of its byte with the
                // low three bits left 0: 0x7FFF becomes 248, 248, 248. The top bit of the word is
                // masked away.
                out[0] = static_cast<std::uint8_t>((p >> 7) & 0xF8);
                out[1] = static_cast<std::uint8_t>((p >> 2) & 0xF8);
                out[2] = static_cast<std::uint8_t>((p << 3) & 0xFF);
                out[3] = 255;
            }
            break;
        // Only depth 8 gets here, as LoadBmp turns other depths away before any row is read. The
        // palette holds 256 entries, so no index byte can reach past it.
        default:
            for (int x = 0; x < w; x++, in++, out += 4) {
                const std::uint8_t* entry = palette + 4 * in[0];
                out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
                // Index 0 is the transparent entry whatever its colour; an equal colour under
                // another index stays opaque.
                out[3] = in[0] == 0 ? 0 : 255;
            }
            break;
    }
}

}  // namespace

bool Texture::LoadBmp(const char* path) {
    std::FILE* file = OpenPackageFile(path);
    if (!file) return false;
    std::uint8_t header[kHeaderBytes];
    if (!readBytes(file, header, sizeof header) || header[0] != 0x42 || header[1] != 0x4D) {
        std::fclose(file);
        return false;
    }
    const int w = static_cast<std::int32_t>(readU32(header + 18));
    const int h = static_cast<std::int32_t>(readU32(header + 22));
    const int bitCount = readU16(header + 28);
    const std::uint32_t compression = readU32(header + 30);
    width = w;
    height = h;
    const std::size_t bytes = ImageBytes(w, h, 4);
    // A 16-bit file must be uncompressed, because convertRow assumes a fixed 5-5-5 split and reads
    // no channel masks.
    if (bytes == 0 || !ImageFileSizeAccepted(w, h) || (bitCount == 16 && compression != 0)) {
        std::fclose(file);
        return false;
    }
    // The old image is kept until the header has been accepted. Cleared at once, so that a later
    // failure leaves no pointer to freed memory.
    std::free(source);
    source = nullptr;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        // Read as a success without pixels: the load then ends not loaded.
        std::fclose(file);
        return true;
    }

    std::uint8_t palette[kPaletteEntries * 4];
    if (bitCount == 8) {
        if (!readBytes(file, palette, sizeof palette)) {
            std::fclose(file);
            return false;
        }
        // Palette entries are stored blue, green, red and a fourth byte that is not used. Entry 0
        // becomes the key colour, the same entry that convertRow gives alpha 0.
        keyBlue = palette[0];
        keyGreen = palette[1];
        keyRed = palette[2];
    }
    const int bytesPerPixel = bitCount / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    // File rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and 1 of
    // padding. The outer % 4 turns 4 into 0 for a row that already fits.
    const int padding = bitCount == 32 ? 0 : static_cast<int>((4 - rowBytes % 4) % 4);
    // Allocated with calloc because source is released with std::free.
    auto* pixels = static_cast<RgbaPixels>(std::calloc(bytes, 1));
    auto* row = static_cast<std::uint8_t*>(std::malloc(rowBytes));
    bool ok = pixels && row;
    for (int y = 0; ok && y < h; y++) {
        // The last row's padding is not needed to fill the image.
        ok = readBytes(file, row, rowBytes) && (y == h - 1 || skipBytes(file, padding));
        if (!ok) break;
        // Rows keep the order of the file. The cast makes the offset a size_t product, so it is
        // not computed in int.
        convertRow(bitCount, row, pixels + 4 * static_cast<std::size_t>(y) * w, w, palette);
    }
    // Reached on success and failure alike; freeing a null row is harmless.
    std::free(row);
    std::fclose(file);
    if (!ok) {
        std::free(pixels);
        return false;
    }
    // Ownership passes to the texture only after every row has been read, so a partly filled image
    // is never published.
    source = pixels;
    return true;
}
