/*
 * Builds BMP, PNG and JPEG files for tests, reads files back, and keeps temporary ones in a folder
 * that lives as long as the process. BMP bytes are assembled in memory field by field, while PNG
 * and JPEG go through libpng and libjpeg straight to a path. The BMP builders and the two size
 * patchers take and return byte vectors, so a caller can chain them and hand the result to
 * writeTemp. The state shared between calls is the folder, which tempDir creates and tempPath and
 * writeTemp reach through it.
 */
#include "support/image_files_support.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

namespace image_files {

namespace {
// Made on first use, removed with everything in it when the program ends.
struct TempFolder {
    std::string path;
    TempFolder() {
        // mkdtemp replaces the X's in place, so this must be a writable array. The pointer it
        // returns points into the array, so path takes a copy before the constructor ends.
        char pattern[] = "/tmp/kestgl_textures_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("no temp dir");
        path = made;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
}  // namespace

std::string tempDir() {
    // If the constructor throws, the static stays uninitialised and the next call tries again.
    static TempFolder folder;
    return folder.path;
}

std::string tempPath(const std::string& name) { return tempDir() + "/" + name; }

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path) {
    // In one read: a byte at a time is slow in unoptimised builds.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the file size. A file that cannot be
    // opened gives -1 and then an empty result, the same as an empty file.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return {};
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps just the bytes that arrived, should the read stop short of the measured size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string writeTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = tempPath(name);
    writeFile(path, bytes);
    return path;
}

std::ostream& operator<<(std::ostream& o, const Rgba& p) {
    return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

Rgba rgbaAt(const std::uint8_t* pixels, int width, int x, int y) {
    // Four bytes a pixel with no row padding: with width 10, pixel (3, 2) starts at 4 * (2 * 10 +
    // 3) = 92.
    const std::uint8_t* p = pixels + 4 * (static_cast<std::size_t>(y) * width + x);
    return {p[0], p[1], p[2], p[3]};
}

namespace {
// Low byte first, as BMP stores numbers, whatever the host's byte order: 0x1234 becomes 34 12.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
}  // namespace

Bytes bmpBytes(int width, int height, int bitCount, const Bytes& rows, const Bytes& palette,
               std::uint32_t compression) {
    Bytes b = {'B', 'M'};
    // The 14-byte file header and the 40-byte info header come to 54, so a 1024-byte palette puts
    // the rows at 1078.
    const std::uint32_t offset = 54 + static_cast<std::uint32_t>(palette.size());
    put32(b, offset + static_cast<std::uint32_t>(rows.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    // The cast keeps the bit pattern of a negative height, which marks a BMP stored top row first:
    // -2 is written as FE FF FF FF.
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bitCount));
    put32(b, compression);
    put32(b, static_cast<std::uint32_t>(rows.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

Bytes bmpBytes(const BmpSpec& s) {
    const bool core = s.infoBytes == 12;
    // Masks count towards the offset separately only after a 40-byte header; longer headers
    // include them in infoBytes. With bit fields and no palette or gap the rows start at 14 + 40 +
    // 12 = 66.
    const std::uint32_t masksAfter = s.infoBytes == 40 && s.compression == 3 ? 12 : 0;
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(s.infoBytes) + masksAfter +
                                 static_cast<std::uint32_t>(s.palette.size()) +
                                 static_cast<std::uint32_t>(s.gap);
    Bytes b = {'B', 'M'};
    put32(b, offset + static_cast<std::uint32_t>(s.rows.size()));
    put32(b, 0);
    put32(b, s.zeroOffset ? 0 : offset);
    put32(b, static_cast<std::uint32_t>(s.infoBytes));
    // The size field and four 16-bit fields fill the 12 bytes, so compression, masks and
    // statedColours are not written for this header.
    if (core) {
        put16(b, static_cast<std::uint32_t>(s.width));
        put16(b, static_cast<std::uint32_t>(s.height));
        put16(b, 1);
        put16(b, static_cast<std::uint32_t>(s.bitCount));
    } else {
        put32(b, static_cast<std::uint32_t>(s.width));
        put32(b, static_cast<std::uint32_t>(s.height));
        put16(b, 1);
        put16(b, static_cast<std::uint32_t>(s.bitCount));
        put32(b, s.compression);
        put32(b, static_cast<std::uint32_t>(s.rows.size()));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, s.statedColours);
        put32(b, 0);
        // The first 40 header bytes are written by now. Three masks bring them to 52 and four to
        // 56; a 108-byte header is then filled up with 52 zeros.
        const int masks = s.infoBytes >= 56 ? 4 : s.infoBytes >= 52 || masksAfter ? 3 : 0;
        for (int i = 0; i < masks; i++) put32(b, s.masks[i]);
        // The colour space, end points, gammas and the later fields: zeros.
        b.resize(14 + static_cast<std::size_t>(s.infoBytes) + masksAfter, 0);
    }
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    // The offset already counts these bytes, so a reader that follows it skips them, while one
    // that expects rows right after the palette lands on 0xEE.
    b.insert(b.end(), static_cast<std::size_t>(s.gap), 0xEE);
    b.insert(b.end(), s.rows.begin(), s.rows.end());
    return b;
}

Bytes padRows(const Bytes& packed, int width, int height, int bytesPerPixel) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    // The outer remainder turns 4 into 0 for rows already aligned: 9 bytes get 3 more, 12 get
    // none.
    const std::size_t padding = (4 - rowBytes % 4) % 4;
    Bytes out;
    for (int y = 0; y < height; y++) {
        out.insert(out.end(), packed.begin() + y * rowBytes, packed.begin() + (y + 1) * rowBytes);
        out.insert(out.end(), padding, 0xEE);
    }
    return out;
}

void writePng(const std::string& path, const PngSpec& spec) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a fatal error by jumping back here, where it
    // becomes an exception once the writer and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng write failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // An incomplete last triple is dropped: 7 bytes give two colours.
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        colours.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!spec.transparency.empty()) {
        png_set_tRNS(png, info, spec.transparency.data(),
                     static_cast<int>(spec.transparency.size()), nullptr);
    }
    // 0 is a valid transparent grey, so a negative value stands for none.
    if (spec.transparentGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(spec.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    if (spec.interlaced) png_set_interlace_handling(png);
    // Taken from the data, not from depth and colour type, so depths below 8 bits work too: 8
    // bytes over 4 rows is 2 a row. The height must not be 0.
    const std::size_t rowBytes = spec.rows.size() / static_cast<std::size_t>(spec.height);
    std::vector<png_bytep> rows;
    // libpng takes non-const row pointers, and those in rows point into this copy, so it must
    // outlive png_write_image.
    Bytes copy = spec.rows;
    for (int y = 0; y < spec.height; y++) rows.push_back(copy.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void writeJpeg(const std::string& path, int width, int height, int components, const Bytes& rows,
               bool progressive) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one exits the program on a fatal error instead of throwing.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 4 ? JCS_CMYK : components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Derives its settings from in_color_space, so that is set first; quality and progression
    // adjust these defaults and must follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes copy = rows;
    // jpeg_write_scanlines advances next_scanline, which ends the loop. jpeg_finish_compress needs
    // all the rows written before it.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = copy.data() + c.next_scanline * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

Bytes withJpegSize(Bytes jpeg, int width, int height) {
    // The first baseline or progressive frame marker: FF Cn, length, precision,
    // height, width (big-endian).
    for (std::size_t i = 2; i + 9 <= jpeg.size(); i++) {
        // The search starts past the two-byte start marker, and the loop bound keeps i + 8 inside
        // the data. For 300 x 200 the bytes written are 00 C8 for the height, then 01 2C for the
        // width.
        if (jpeg[i] != 0xFF || (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC2)) continue;
        jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
        jpeg[i + 6] = static_cast<std::uint8_t>(height);
        jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
        jpeg[i + 8] = static_cast<std::uint8_t>(width);
        return jpeg;
    }
    throw std::runtime_error("no frame header");
}

Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20,
    // 5 more bytes of data, the CRC of type and data at 29.
    if (png.size() < 33) throw std::runtime_error("no IHDR");
    for (int k = 0; k < 4; k++) {
        png[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
        png[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    // Computed after the new sizes are in place, over bytes 12 to 28: 4 of type and 13 of data. A
    // stale CRC would make a reader reject the chunk before looking at the size.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    for (int k = 0; k < 4; k++) png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    return png;
}

Bytes readPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must be set between the two read calls: it makes PNG_IMAGE_SIZE come to 3 bytes a pixel and
    // has libpng convert other colour types to RGB. On failure width and height stay untouched.
    image.format = PNG_FORMAT_RGB;
    Bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return out;
}

}  // namespace image_files
