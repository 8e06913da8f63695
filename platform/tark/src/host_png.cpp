// PNG pictures of the machine's bitmaps and windows, for tests and tools.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "machine_impl.h"
#include "win32/window.h"

namespace tark {
namespace {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, 3 * width bytes each
};

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (image.width < 1 || image.height < 1) return fail("the picture is empty");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail("cannot open the file for writing");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null if either creation failed, so one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return fail("libpng could not start");
    }
    // libpng takes a table of row pointers: with a width of 5, row 2 starts at byte 2 * 5 * 3 =
    // 30.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; y++)
        rows[y] = const_cast<png_bytep>(&image.rgb[static_cast<std::size_t>(y) * image.width * 3]);
    // Nothing with a destructor is made between here and the writes, which
    // the error exit may jump out of.
    if (setjmp(png_jmpbuf(png))) {
        // A libpng error in the calls below jumps back to the setjmp and lands here, so the
        // structures and the file are released on this path as well.
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return fail("libpng failed to write the file");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show up no earlier than this; the
    // result therefore counts as part of the write.
    bool closed = std::fclose(f) == 0;
    return closed || fail("cannot finish the file");
}

bool bitmapImage(const HostBitmapInfo& b, RgbImage* out) {
    if (!b.pixels) return false;
    out->width = b.width;
    // Just the sign is dropped: rows are taken in memory order for either sign.
    out->height = b.height < 0 ? -b.height : b.height;
    out->rgb.assign(static_cast<std::size_t>(out->width) * out->height * 3, 0);
    for (int y = 0; y < out->height; y++) {
        // Steps by the stride to skip row padding: a 5-pixel row at 24 bits uses 15 bytes, but the
        // next one starts at 16.
        const std::uint8_t* in = b.pixels + static_cast<std::size_t>(y) * b.stride;
        std::uint8_t* o = &out->rgb[static_cast<std::size_t>(y) * out->width * 3];
        for (int x = 0; x < out->width; x++, o += 3) {
            // Pixels are stored blue first, so the outer two components change places for the
            // red-first picture.
            if (b.bitsPerPixel == 24) {
                o[0] = in[3 * x + 2];
                o[1] = in[3 * x + 1];
                o[2] = in[3 * x];
            } else if (b.palette) {
                // Palette entries are 4 bytes, blue first: pixel value 7 reads its entry at byte
                // 28.
                const std::uint8_t* e = b.palette + 4 * in[x];
                o[0] = e[2];
                o[1] = e[1];
                o[2] = e[0];
            } else {
                // Without a palette the index itself is the grey level, matching the default
                // colours of hostInitBitmap.
                o[0] = o[1] = o[2] = in[x];
            }
        }
    }
    return true;
}

// Draws the window's own store at (ox, oy) of the picture, then its shown
// children over it, bottom of the sibling order first.
void composeWindow(win::Hwnd h, long long ox, long long oy, RgbImage* out) {
    // A window whose pixels cannot be read is left out together with its children.
    win::ClientPixels px;
    if (!win::readClientPixels(h, &px)) return;
    for (int y = 0; y < px.height; y++) {
        // A child may start left of or above the picture, so its offsets can be negative; each
        // pixel is tested against the picture before it is written.
        long long ty = oy + y;
        if (ty < 0 || ty >= out->height) continue;
        for (int x = 0; x < px.width; x++) {
            long long tx = ox + x;
            if (tx < 0 || tx >= out->width) continue;
            const std::uint8_t* in = &px.bgr[(static_cast<std::size_t>(y) * px.width + x) * 3];
            std::uint8_t* o = &out->rgb[(static_cast<std::size_t>(ty) * out->width + tx) * 3];
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
        }
    }
    for (win::Hwnd c : win::childWindows(h)) {
        if (!(static_cast<std::uint32_t>(win::getWindowLong(c, win::WINDOW_LONG_STYLE)) &
              win::STYLE_VISIBLE))
            continue;
        // The child's origin is mapped into its parent's coordinates and added to the parent's
        // place: a child at 10 in a window drawn at 30 lands at 40.
        win::Point p{0, 0};
        if (!win::mapWindowPoints(c, h, &p, 1)) continue;
        composeWindow(c, ox + p.x, oy + p.y, out);
    }
}

}  // namespace

bool Machine::savePng(Word object, const std::string& path, std::string* error) const {
    RgbImage image;
    HostBitmapInfo b;
    if (bitmapInfo(object, &b)) {
        if (!bitmapImage(b, &image)) {
            if (error) *error = "the bitmap was destroyed";
            return false;
        }
    } else if (win::Hwnd h = windowHandle(object)) {
        // A client rectangle starts at 0, 0, so right and bottom are the width and height. A side
        // of zero is turned down later by writePng.
        win::Rect r{};
        win::getClientRect(h, &r);
        image.width = r.right;
        image.height = r.bottom;
        // Starts out black, which remains wherever no window pixel is drawn.
        image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
        composeWindow(h, 0, 0, &image);
    } else {
        if (error) *error = "not a bitmap or window object";
        return false;
    }
    return writePng(path, image, error);
}

}  // namespace tark
