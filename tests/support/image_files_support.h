// Image files the reader tests write for themselves: BMP byte by byte, PNG
// through libpng, JPEG through libjpeg.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace image_files {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder for one test program's files.
std::string tempDir();
std::string tempPath(const std::string& name);
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
// Writes the bytes to the file of that name in the folder; its path.
std::string writeTemp(const std::string& name, const Bytes& bytes);

// One pixel of R, G, B, A rows (unpadded), as numbers a failure prints.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgba& p);
Rgba rgbaAt(const std::uint8_t* pixels, int width, int x, int y);

// A BMP with the given header fields; `rows` are the file's rows exactly as
// stored (padding included), `palette` 256 x B, G, R, 0 for 8-bit files.
Bytes bmpBytes(int width, int height, int bitCount, const Bytes& rows, const Bytes& palette = {},
               std::uint32_t compression = 0);
// A BMP of any info-header size: 12 (the OS/2 core header, with 16-bit
// sides and 3-byte palette entries), 40, 52, 56, 108 or 124.
struct BmpSpec {
    int infoBytes = 40;
    int width = 1;
    int height = 1;
    int bitCount = 24;
    std::uint32_t compression = 0;
    // Red, green, blue, alpha: in the header from 52 bytes on (alpha from
    // 56), after a 40-byte one when the compression is 3 (bit fields).
    std::uint32_t masks[4] = {};
    std::uint32_t statedColours = 0;  // the header's palette count
    Bytes palette;                    // the entries as the file stores them
    int gap = 0;                      // bytes between the palette and the rows
    bool zeroOffset = false;          // the file header's pixel offset left 0
    Bytes rows;                       // as stored, padding included
};
Bytes bmpBytes(const BmpSpec& spec);
// Pads each row of width * bytesPerPixel bytes to a multiple of 4.
Bytes padRows(const Bytes& packed, int width, int height, int bytesPerPixel);

struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = 2;  // libpng's PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                // packed rows, top first, as libpng takes them
    Bytes palette;             // R, G, B triples
    Bytes transparency;        // tRNS for palettes: one alpha per entry
    int transparentGrey = -1;  // tRNS for grey images
};
void writePng(const std::string& path, const PngSpec& spec);
// The RGB pixels of a PNG file, rows top first; empty when it cannot be read.
Bytes readPng(const std::string& path, int* width, int* height);

// Quality 100; `components` 4 (CMYK rows, with the Adobe marker), 3 (RGB
// rows) or 1 (grey rows), top row first.
void writeJpeg(const std::string& path, int width, int height, int components, const Bytes& rows,
               bool progressive = false);

// The same file declaring another size in its header (a JPEG's frame
// header, a PNG's IHDR chunk with its CRC); the image data stay as they are.
Bytes withJpegSize(Bytes jpeg, int width, int height);
Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height);

}  // namespace image_files
