// Windows bitmap files, little-endian: a 14-byte file header, then an info
// header of one of the sizes the format defines (12 for the OS/2 core
// header, 40, 52, 56, 108 and 124), then the palette, and the pixels where
// the file header says. Rows are read a file row at a time; a file that
// ends before its last row fails before any pixel buffer exists.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/package_file.h"
#include "image/image_reader.h"

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kLargestInfoHeader = 124;
constexpr int kCoreHeader = 12;
constexpr int kPaletteEntries = 256;
constexpr std::uint32_t kUncompressed = 0, kBitFields = 3;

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

bool skipBytes(std::FILE* file, int n) {
    std::uint8_t scratch[4];
    return n <= 0 || readBytes(file, scratch, static_cast<std::size_t>(n));
}

bool knownInfoHeader(std::uint32_t size) {
    return size == kCoreHeader || size == 40 || size == 52 || size == 56 || size == 108 ||
           size == 124;
}

// 5 bits to 8, the top bits repeated below them: 31 is 255.
std::uint8_t widen5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

// One file row of w pixels into RGBA, a loop per depth. The palette holds
// 256 entries of B, G, R, unused (those the file lacks are zero).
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
                out[0] = widen5((p >> 10) & 31);
                out[1] = widen5((p >> 5) & 31);
                out[2] = widen5(p & 31);
                out[3] = 255;
            }
            break;
        default:
            for (int x = 0; x < w; x++, in++, out += 4) {
                const std::uint8_t* entry = palette + 4 * in[0];
                out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
                out[3] = in[0] == 0 ? 0 : 255;
            }
            break;
    }
}

// What the headers say, in one form for every header size.
struct BmpLayout {
    int width = 0, height = 0, bitCount = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t masks[3] = {};  // red, green, blue, for bit fields
    std::int64_t paletteStart = 0;
    int paletteEntryBytes = 4;
    std::int64_t statedColours = 0;  // 0: the full count for the depth
};

// The compressions read: none, and bit fields that say just what the
// uncompressed layout of the depth is.
bool compressionRead(const BmpLayout& l) {
    if (l.compression == kUncompressed) return true;
    if (l.compression != kBitFields) return false;
    if (l.bitCount == 16) return l.masks[0] == 0x7C00 && l.masks[1] == 0x03E0 && l.masks[2] == 0x1F;
    if (l.bitCount == 32)
        return l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 && l.masks[2] == 0xFF;
    return false;
}

// The headers from the file's start; false when they are not a bitmap's
// or are cut short.
bool readLayout(std::FILE* file, BmpLayout* l, std::uint32_t* pixelOffset) {
    std::uint8_t h[kFileHeaderBytes + kLargestInfoHeader + 12];
    if (!readBytes(file, h, kFileHeaderBytes + 4) || h[0] != 0x42 || h[1] != 0x4D) return false;
    *pixelOffset = readU32(h + 10);
    const std::uint32_t infoBytes = readU32(h + 14);
    if (!knownInfoHeader(infoBytes) || !readBytes(file, h + 18, infoBytes - 4)) return false;
    l->paletteStart = kFileHeaderBytes + infoBytes;
    if (infoBytes == kCoreHeader) {
        l->width = readU16(h + 18);
        l->height = readU16(h + 20);
        l->bitCount = readU16(h + 24);
        l->paletteEntryBytes = 3;
        return true;
    }
    l->width = static_cast<std::int32_t>(readU32(h + 18));
    l->height = static_cast<std::int32_t>(readU32(h + 22));
    l->bitCount = readU16(h + 28);
    l->compression = readU32(h + 30);
    l->statedColours = readU32(h + 46);
    if (l->compression == kBitFields) {
        // The masks end the larger headers; they follow the 40-byte one.
        if (infoBytes == 40) {
            if (!readBytes(file, h + 54, 12)) return false;
            l->paletteStart += 12;
        }
        for (int i = 0; i < 3; i++) l->masks[i] = readU32(h + 54 + 4 * i);
    }
    return true;
}

}  // namespace

bool LoadBmp(const PackageFile& opened, SizeRule, DecodedImage* out) {
    const std::int64_t fileBytes = opened.Size();
    std::FILE* file = opened.Rewound();
    if (!file) return false;
    BmpLayout l;
    std::uint32_t pixelOffset = 0;
    if (!readLayout(file, &l, &pixelOffset)) {
        return false;
    }
    const int w = l.width, h = l.height, bitCount = l.bitCount;
    out->width = w;
    out->height = h;
    const std::size_t bytes = ImageBytes(w, h, 4);
    const bool depthRead = bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    if (bytes == 0 || !ImageFileSizeAccepted(w, h) || (depthRead && !compressionRead(l))) {
        return false;
    }
    if (!depthRead) {
        // Read as a success without pixels: the load then ends not loaded.
        return true;
    }

    // The pixels lie where the file header says. An offset into the headers
    // is no place at all: the pixels are then taken to follow the palette.
    const bool paletted = bitCount == 8;
    const std::int64_t stated =
        !paletted ? 0
        : l.paletteEntryBytes == 3 || l.statedColours == 0 || l.statedColours > kPaletteEntries
            ? kPaletteEntries
            : l.statedColours;
    std::int64_t dataStart = pixelOffset;
    if (dataStart < l.paletteStart) dataStart = l.paletteStart + stated * l.paletteEntryBytes;
    const int bytesPerPixel = bitCount / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * bytesPerPixel;
    const int padding = static_cast<int>((4 - rowBytes % 4) % 4);
    // The last row's padding is not needed to fill the image.
    const std::int64_t pixelBytes =
        static_cast<std::int64_t>(h - 1) * static_cast<std::int64_t>(rowBytes + padding) +
        static_cast<std::int64_t>(rowBytes);
    if (dataStart + pixelBytes > fileBytes || dataStart > LONG_MAX) {
        return false;
    }

    std::uint8_t palette[kPaletteEntries * 4] = {};
    if (paletted) {
        // Every entry up to the pixels, so a file that states fewer colours
        // than it stores keeps them all; never more than an index reaches.
        std::int64_t entries = (dataStart - l.paletteStart) / l.paletteEntryBytes;
        if (entries > kPaletteEntries) entries = kPaletteEntries;
        std::uint8_t entry[4];
        for (std::int64_t i = 0; i < entries; i++) {
            if (!readBytes(file, entry, static_cast<std::size_t>(l.paletteEntryBytes))) {
                return false;
            }
            palette[4 * i] = entry[0], palette[4 * i + 1] = entry[1], palette[4 * i + 2] = entry[2];
        }
        out->keyed = true;
        out->keyBlue = palette[0];
        out->keyGreen = palette[1];
        out->keyRed = palette[2];
    }
    if (std::fseek(file, static_cast<long>(dataStart), SEEK_SET) != 0) {
        return false;
    }
    auto* pixels = static_cast<RgbaPixels>(std::calloc(bytes, 1));
    auto* row = static_cast<std::uint8_t*>(std::malloc(rowBytes));
    bool ok = pixels && row;
    for (int y = 0; ok && y < h; y++) {
        ok = readBytes(file, row, rowBytes) && (y == h - 1 || skipBytes(file, padding));
        if (!ok) break;
        convertRow(bitCount, row, pixels + 4 * static_cast<std::size_t>(y) * w, w, palette);
    }
    std::free(row);
    if (!ok) {
        std::free(pixels);
        return false;
    }
    out->pixels = pixels;
    return true;
}
