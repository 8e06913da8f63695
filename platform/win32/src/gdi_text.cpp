// Fonts and text. A font is rasterised once, when it is made: FreeType
// renders the 256 glyphs of DejaVu Sans in one-bit mode, and each becomes a
// cell bitmap of the font's height. Text drawing and the OpenGL font lists
// use these cells only, so both show the same pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "gdi_internal.h"

namespace gdi {
namespace {

using win::HandleKind;

// Bytes 0x80..0x9F as Windows code page 1252 reads them; 0 where it has none.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Outside 0x80 to 0x9F the code is its own Unicode value, so 0x41 stays 0x41, while 0x80 becomes
// 0x20AC. A result of 0 means there is no character.
std::uint32_t characterOf(int code) {
    if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
    return static_cast<std::uint32_t>(code);
}

std::mutex& fontLock() {
    static std::mutex m;
    return m;
}

// One library for the process, never released: fonts may be made by any
// thread at any time, also during other libraries' exit code.
FT_Library library() {
    // A failed start is remembered as null and not tried again; makeFont then fails each time.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Needs the face's size already set and the font's height and ascent filled in, since the cell is
// laid out from them. The caller holds fontLock.
void renderGlyph(FT_Face face, int code, FontObject* font) {
    Glyph& g = font->glyphs[code];
    g.width = 0;
    g.advance = 0;
    const std::uint32_t ch = characterOf(code);
    // Control bytes and holes of the code page show the missing-glyph box.
    const FT_UInt index = ch ? FT_Get_Char_Index(face, ch) : 0;
    // On failure the glyph keeps width and advance 0, so text drawing passes over it without
    // moving.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // FreeType gives the advance in 64ths of a pixel; adding 32 rounds to the nearest. 620 is
    // about 9.7 pixels and becomes (620 + 32) >> 6 = 10.
    g.advance = std::max(0, static_cast<int>((slot->advance.x + 32) >> 6));
    const int left = slot->bitmap_left;
    const int inkRight = left + static_cast<int>(bm.width);
    // The cell also takes in ink that reaches beyond the advance, so width may be larger than
    // advance and neighbouring cells may overlap.
    g.width = std::clamp(std::max(g.advance, inkRight), 0, 4 * kMaxFontHeight);
    // The cell is allocated before the check for ink, so a blank such as the space still has its
    // width x height bytes.
    g.bits.assign(static_cast<std::size_t>(g.width) * font->height, 0);
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return;
    for (unsigned row = 0; row < bm.rows; ++row) {
        // bitmap_top counts upwards from the baseline, cell rows count downwards from the top.
        // With an ascent of 12 and a top of 9 the first ink row is row 3.
        const int y = font->ascent - slot->bitmap_top + static_cast<int>(row);
        if (y < 0 || y >= font->height) continue;
        const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= g.width) continue;
            // One bit per pixel, leftmost in the highest bit: column 10 is in byte 1 under the
            // mask 0x20.
            if (src[col >> 3] & (0x80u >> (col & 7)))
                g.bits[static_cast<std::size_t>(y) * g.width + x] = 1;
        }
    }
}

// Answers a record without a handle, owned by the caller, or null. Each way out after the face is
// opened closes it again.
FontObject* makeFont(int height) {
    if (height < 1 || height > kMaxFontHeight) return nullptr;
    // FreeType needs calls that open or close a face on a shared library object to be serialised,
    // so the lock is held until the function returns.
    std::lock_guard<std::mutex> lock(fontLock());
    FT_Library lib = library();
    if (!lib) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, kFontFile, 0, &face) != 0) return nullptr;
    auto* font = new (std::nothrow) FontObject;
    // The cell height is the whole height, as a positive height asks of a
    // Windows font; the ascent takes the font's share of it.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(height) * 64;
    // The face counts its descender as negative, below the baseline, so the sign is turned to get
    // a depth.
    const double up = face->ascender, down = -static_cast<double>(face->descender);
    if (!font || FT_Request_Size(face, &request) != 0 || up <= 0 || up + down <= 0) {
        delete font;
        FT_Done_Face(face);
        return nullptr;
    }
    font->height = height;
    // Shares out the height in the face's own proportion. For height 16 with up 1900 and down 500
    // the ascent is 12.67, rounded to 13, and the descent gets the remaining 3, so the two always
    // add up to the height.
    font->ascent =
        std::clamp(static_cast<int>(std::floor(height * up / (up + down) + 0.5)), 0, height);
    font->descent = height - font->ascent;
    try {
        for (int code = 0; code < 256; ++code) renderGlyph(face, code, font);
    } catch (const std::bad_alloc&) {
        // Deleting the record also frees the cells of the glyphs rendered so far.
        delete font;
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Done_Face(face);
    // The advance of the letter x stands for the average, while the maximum is taken over cell
    // widths, not advances.
    font->averageWidth = font->glyphs['x'].advance;
    for (const Glyph& g : font->glyphs) font->maxWidth = std::max(font->maxWidth, g.width);
    return font;
}

// Stores the context through dcOut even when no font is found, so that a caller can use both from
// one lookup.
FontObject* selectedFont(Hdc h, DcObject** dcOut = nullptr) {
    DcObject* dc = findDC(h);
    if (dcOut) *dcOut = dc;
    return dc ? findFont(dc->font) : nullptr;
}

long long advanceOf(const FontObject& f, const char* text, int length) {
    long long total = 0;
    // The cast is needed because char may be signed: byte 0xE9 would otherwise index the array at
    // -23.
    for (int i = 0; i < length; ++i) total += f.glyphs[static_cast<unsigned char>(text[i])].advance;
    return total;
}

}  // namespace

FontObject* findFont(Handle font) { return win::lookup<FontObject>(font, HandleKind::Font); }

// Runs makeFont once; a failure is kept as 0 for the rest of the process. The stock mark is set
// before the handle exists, so deleteObject can never free this font.
Hfont stockFont() {
    static const Hfont font = [] {
        FontObject* f = makeFont(16);
        if (!f) return Hfont{0};
        f->stock = true;
        return win::newHandle(HandleKind::Font, f);
    }();
    return font;
}

// Renders the glyphs anew on each call, even for a height already made, so callers should keep the
// handle.
Hfont createFont(int height) {
    FontObject* f = makeFont(height);
    return f ? win::newHandle(HandleKind::Font, f) : 0;
}

namespace {

// Sets one colour of a context and answers the one it had.
std::uint32_t swapColour(Hdc h, std::uint32_t DcObject::*field, std::uint32_t colour) {
    DcObject* dc = findDC(h);
    if (!dc) return CLR_INVALID;
    const std::uint32_t old = dc->*field;
    // Only the low 24 bits are kept, in the order inkFor reads them.
    dc->*field = colour & 0xFFFFFFu;
    return old;
}

}  // namespace

std::uint32_t setTextColor(Hdc h, std::uint32_t colour) {
    return swapColour(h, &DcObject::textColour, colour);
}
std::uint32_t setBkColor(Hdc h, std::uint32_t colour) {
    return swapColour(h, &DcObject::backgroundColour, colour);
}

// Answers the former mode, or 0 with nothing changed when the context or the mode is unknown.
int setBkMode(Hdc h, int mode) {
    DcObject* dc = findDC(h);
    if (!dc || (mode != BK_TRANSPARENT && mode != BK_OPAQUE)) return 0;
    int old = dc->backgroundMode;
    dc->backgroundMode = mode;
    return old;
}

std::uint32_t setTextAlign(Hdc h, std::uint32_t flags) {
    DcObject* dc = findDC(h);
    if (!dc) return GDI_ERROR;
    std::uint32_t old = dc->textAlign;
    // The flags are stored unchecked; textOut masks out the parts it understands.
    dc->textAlign = flags;
    return old;
}

// Places the string by its alignment, paints the background if the mode is opaque, then sets the
// ink of each glyph over it. The current position is not tracked, so callers pass x and y for each
// string.
bool textOut(Hdc h, int x, int y, const char* text, int length) {
    DcObject* dc = nullptr;
    FontObject* font = selectedFont(h, &dc);
    if (!dc || length < 0 || (!text && length > 0) || !font) return false;
    Surface s;
    if (!dcSurface(h, &s)) return false;
    if (length == 0 || !s.pixels) return true;

    const long long width = advanceOf(*font, text, length);
    long long left = x;
    // The mask covers the horizontal flags together, and anything but right or centre means that x
    // is the left edge. A string 30 wide centred on x = 100 starts at 85.
    switch (dc->textAlign & TA_CENTER) {
        case TA_RIGHT: left = x - width; break;
        case TA_CENTER: left = x - width / 2; break;
        default: break;
    }
    long long top = y;
    // Likewise for the vertical flags: y is the bottom of the cell, the baseline or, by default,
    // the top.
    switch (dc->textAlign & TA_BASELINE) {
        case TA_BOTTOM: top = static_cast<long long>(y) - font->height; break;
        case TA_BASELINE: top = static_cast<long long>(y) - font->ascent; break;
        default: break;
    }
    const long long firstRow = std::max<long long>(top, 0);
    const long long lastRow = std::min<long long>(top + font->height, s.height);
    // The background is as wide as the sum of the advances and is painted before any ink, so a
    // glyph reaching into its neighbour's cell is not wiped out.
    if (dc->backgroundMode == BK_OPAQUE) {
        const Ink back = inkFor(s, dc->backgroundColour);
        for (long long row = firstRow; row < lastRow; ++row)
            fillSpan(s, row, left, left + width, back);
    }
    const Ink ink = inkFor(s, dc->textColour);
    long long pen = left;
    // Advances are never negative, so once the pen passes the right edge nothing further can be
    // visible.
    for (int i = 0; i < length && pen < s.width; ++i) {
        const Glyph& g = font->glyphs[static_cast<unsigned char>(text[i])];
        if (pen + g.width > 0) {
            for (long long row = firstRow; row < lastRow; ++row) {
                // firstRow is never above top, so row - top stays within the cell.
                const std::uint8_t* bits = g.bits.data() + (row - top) * g.width;
                for (int c = 0; c < g.width; ++c)
                    if (bits[c]) putPixel(s, pen + c, row, ink);
            }
        }
        pen += g.advance;
    }
    return true;
}

bool getTextMetrics(Hdc h, TextMetrics* out) {
    FontObject* font = selectedFont(h);
    if (!font || !out) return false;
    out->height = font->height;
    out->ascent = font->ascent;
    out->descent = font->descent;
    out->averageCharWidth = font->averageWidth;
    out->maxCharWidth = font->maxWidth;
    return true;
}

// Uses the same sum of advances as textOut, so the measured width matches the background drawn.
// Either result pointer may be null, and a width beyond the int range is capped.
bool getTextExtent(Hdc h, const char* text, int length, int* width, int* height) {
    FontObject* font = selectedFont(h);
    if (!font || length < 0 || (!text && length > 0)) return false;
    const long long w = advanceOf(*font, text, length);
    if (width) *width = static_cast<int>(std::min<long long>(w, 0x7FFFFFFF));
    if (height) *height = font->height;
    return true;
}

bool getGlyphCell(Hdc h, unsigned char code, GlyphCell* out) {
    FontObject* font = selectedFont(h);
    if (!font || !out) return false;
    const Glyph& g = font->glyphs[code];
    out->width = g.width;
    out->height = font->height;
    out->ascent = font->ascent;
    out->descent = font->descent;
    out->advance = g.advance;
    // The bytes belong to the font record and are not copied; they must not be used after the font
    // is deleted.
    out->bits = g.bits.data();
    return true;
}

}  // namespace gdi
