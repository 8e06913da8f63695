/*
 * Keeps the table of drawing contexts, bitmaps, pens, brushes and fonts behind handles, and copies
 * pixel rectangles between contexts. A context draws either into its window's store or, as a
 * memory context, into the bitmap selected in it; dcSurface turns both into one Surface for the
 * drawing code. Selecting raises a count on pens, brushes and fonts, or marks a bitmap with its
 * context, and deleteObject refuses while such a mark stands. Window contexts are also listed per
 * window, so that releaseWindowDCs can free those still held. Stock objects are built at first use
 * and stay for good.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "gdi_internal.h"
#include "window_internal.h"

namespace gdi {
namespace {

using win::HandleKind;

// The map is allocated once and never destroyed, so contexts can still be released while static
// destructors run. Each list holds the contexts from getDC that have not been released; memory
// contexts never enter it.
std::map<Hwnd, std::vector<Hdc>>& windowDCs() {
    static auto& m = *new std::map<Hwnd, std::vector<Hdc>>;
    return m;
}

BitmapObject* findBitmap(Hgdiobj h) { return win::lookup<BitmapObject>(h, HandleKind::Bitmap); }
PenObject* findPen(Hgdiobj h) { return win::lookup<PenObject>(h, HandleKind::Pen); }
BrushObject* findBrush(Hgdiobj h) { return win::lookup<BrushObject>(h, HandleKind::Brush); }

// The array is indexed by the STOCK_ constants. A slot that stock() does not fill keeps the 0 from
// its initialisation, and getStockObject then answers 0 for it.
struct Stock {
    Hbitmap bitmap;
    Hgdiobj objects[9];
};

Stock& stock() {
    static Stock s = [] {
        Stock st{};
        auto* bm = new BitmapObject;
        // One pixel at the default 24 bits takes 3 bytes, and the row is padded to 4. It gives a
        // new memory context something valid to draw into.
        bm->width = bm->height = 1;
        bm->stride = 4;
        bm->own.assign(4, 0);
        // The pointer goes into the vector's buffer, so own must not be resized afterwards.
        bm->pixels = bm->own.data();
        bm->stock = true;
        st.bitmap = win::newHandle(HandleKind::Bitmap, bm);
        auto brush = [](std::uint32_t c, bool hollow) {
            auto* b = new BrushObject;
            b->colour = c;
            b->hollow = hollow;
            b->stock = true;
            return win::newHandle(HandleKind::Brush, b);
        };
        auto pen = [](std::uint32_t c, int style) {
            auto* p = new PenObject;
            p->colour = c;
            p->style = style;
            p->stock = true;
            return win::newHandle(HandleKind::Pen, p);
        };
        st.objects[STOCK_WHITE_BRUSH] = brush(0xFFFFFF, false);
        st.objects[STOCK_BLACK_BRUSH] = brush(0, false);
        st.objects[STOCK_NULL_BRUSH] = brush(0, true);
        st.objects[STOCK_WHITE_PEN] = pen(0xFFFFFF, PEN_SOLID);
        st.objects[STOCK_BLACK_PEN] = pen(0, PEN_SOLID);
        st.objects[STOCK_NULL_PEN] = pen(0, PEN_NULL);
        return st;
    }();
    return s;
}

// Window 0 asks for a memory context, which starts with the stock bitmap. A window context keeps
// bitmap 0, because dcSurface takes its pixels from the window record.
Hdc newDC(Hwnd window) {
    auto* dc = new DcObject;
    dc->window = window;
    dc->memory = window == 0;
    dc->bitmap = dc->memory ? stock().bitmap : 0;
    dc->pen = stock().objects[STOCK_BLACK_PEN];
    dc->brush = stock().objects[STOCK_WHITE_BRUSH];
    // These counts pair with the decrements in freeDC and selectObject. Stock pens and brushes are
    // never freed, so both lookups find their record.
    findPen(dc->pen)->selections++;
    findBrush(dc->brush)->selections++;
    dc->font = stockFont();
    // The font handle is 0 when the stock font could not be made; the context still works for
    // shapes, while textOut fails until a font is selected.
    if (FontObject* f = findFont(dc->font)) f->selections++;
    return win::newHandle(HandleKind::DeviceContext, dc);
}

// Drops whatever the context has selected, then the handle, then the record. For a window context
// the caller takes h out of windowDCs first, as releaseDC and releaseWindowDCs do. The test on
// selectedIn leaves the shared stock bitmap alone, since it is never marked.
void freeDC(Hdc h, DcObject* dc) {
    if (BitmapObject* bm = findBitmap(dc->bitmap); bm && bm->selectedIn == h) bm->selectedIn = 0;
    if (PenObject* p = findPen(dc->pen)) p->selections--;
    if (BrushObject* b = findBrush(dc->brush)) b->selections--;
    if (FontObject* f = findFont(dc->font)) f->selections--;
    win::releaseHandle(h);
    delete dc;
}

}  // namespace

// Smallest sum of squared channel differences wins, and on a tie the lowest index. The table must
// hold 256 entries. On a grey ramp, blue 10, green 10, red 13 gives 9 at index 10, 6 at index 11
// and 9 at index 12, so the answer is 11. The largest possible sum, 3 * 255 * 255 = 195075, is far
// below the starting value.
int nearestColorIndex(const ColorEntry* table, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        int db = table[i].blue - b, dg = table[i].green - g, dr = table[i].red - r;
        int d = db * db + dg * dg + dr * dr;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

namespace {

// Compares the three colour channels only; a difference in the fourth byte does not matter to
// bitBlt.
bool sameTables(const ColorEntry* a, const ColorEntry* b) {
    for (int i = 0; i < 256; ++i)
        if (a[i].blue != b[i].blue || a[i].green != b[i].green || a[i].red != b[i].red)
            return false;
    return true;
}

}  // namespace

DcObject* findDC(Hdc dc) { return win::lookup<DcObject>(dc, HandleKind::DeviceContext); }

// Looks the window or bitmap up again at each call, so a resized store or a newly selected bitmap
// is picked up. The result borrows its pointers and should be fetched anew for each drawing
// operation.
bool dcSurface(Hdc h, Surface* out) {
    DcObject* dc = findDC(h);
    if (!dc) return false;
    if (!dc->memory) {
        win::WindowRecord* w = win::findWindow(dc->window);
        if (!w) return false;
        *out = {w->store.data(), w->storeWidth, w->storeHeight, w->storeWidth * 3, 24, nullptr};
        return true;
    }
    BitmapObject* bm = findBitmap(dc->bitmap);
    if (!bm) return false;
    *out = {bm->pixels, bm->width,        bm->height,
            bm->stride, bm->bitsPerPixel, bm->bitsPerPixel == 8 ? bm->colors.data() : nullptr};
    return true;
}

// Each call makes a fresh context with default tools, even for a window that already has one, and
// the caller owes one releaseDC for each.
Hdc getDC(Hwnd window) {
    if (!win::findWindow(window)) return 0;
    Hdc dc = newDC(window);
    windowDCs()[window].push_back(dc);
    return dc;
}

// Refuses memory contexts, and a context that belongs to another window than the one named.
bool releaseDC(Hwnd window, Hdc h) {
    DcObject* dc = findDC(h);
    if (!dc || dc->memory || dc->window != window || !win::findWindow(window)) return false;
    auto& list = windowDCs()[window];
    // The handle leaves the list before the record is freed, so the list never names a dead
    // context. An emptied list leaves the map as well.
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
    if (list.empty()) windowDCs().erase(window);
    freeDC(h, dc);
    return true;
}

// The reference is only checked for being a live context; nothing is taken over from it, and 0 is
// accepted. The result holds the 1 x 1 stock bitmap until a real one is selected.
Hdc createCompatibleDC(Hdc reference) {
    if (reference != 0 && !findDC(reference)) return 0;
    return newDC(0);
}

// Window contexts are turned away because they must go through releaseDC, which also updates
// windowDCs.
bool deleteDC(Hdc h) {
    DcObject* dc = findDC(h);
    if (!dc || !dc->memory) return false;
    freeDC(h, dc);
    return true;
}

Hwnd windowFromDC(Hdc h) {
    DcObject* dc = findDC(h);
    return dc && !dc->memory ? dc->window : 0;
}

bool isMemoryDC(Hdc h) {
    DcObject* dc = findDC(h);
    return dc && dc->memory;
}

// Answers the handle that was selected before, so the caller can put it back, or 0 when the
// selection was refused and nothing changed.
Hgdiobj selectObject(Hdc h, Hgdiobj object) {
    DcObject* dc = findDC(h);
    if (!dc) return 0;
    switch (win::handleKind(object)) {
        case HandleKind::Bitmap: {
            BitmapObject* bm = findBitmap(object);
            if (!dc->memory) return 0;
            if (dc->bitmap == object) return object;
            // A bitmap held by another context is refused; the same context was already answered
            // one line up. The stock bitmap may sit in many contexts at once and is therefore
            // never marked.
            if (!bm->stock && bm->selectedIn != 0) return 0;
            Hbitmap old = dc->bitmap;
            // Without clearing the mark, the old bitmap could neither be deleted nor selected
            // elsewhere.
            if (BitmapObject* ob = findBitmap(old); ob && ob->selectedIn == h) ob->selectedIn = 0;
            if (!bm->stock) bm->selectedIn = h;
            dc->bitmap = object;
            return old;
        }
        case HandleKind::Pen: {
            Hpen old = dc->pen;
            // The new pen is counted before the old one is released, so selecting the same pen
            // again goes from 1 to 2 and back to 1. Brushes and fonts follow the same order.
            findPen(object)->selections++;
            if (PenObject* op = findPen(old)) op->selections--;
            dc->pen = object;
            return old;
        }
        case HandleKind::Brush: {
            Hbrush old = dc->brush;
            findBrush(object)->selections++;
            if (BrushObject* ob = findBrush(old)) ob->selections--;
            dc->brush = object;
            return old;
        }
        case HandleKind::Font: {
            FontObject* f = findFont(object);
            if (!f) return 0;
            Handle old = dc->font;
            f->selections++;
            if (FontObject* of = findFont(old)) of->selections--;
            dc->font = object;
            // No font selected before: the answer must still say "done".
            return old ? old : object;
        }
        default: return 0;
    }
}

Hgdiobj getCurrentObject(Hdc h, win::HandleKind kind) {
    DcObject* dc = findDC(h);
    if (!dc) return 0;
    switch (kind) {
        case HandleKind::Bitmap: return dc->bitmap;
        case HandleKind::Pen: return dc->pen;
        case HandleKind::Brush: return dc->brush;
        case HandleKind::Font: return dc->font;
        default: return 0;
    }
}

namespace {

// Stock objects stay; one still selected somewhere cannot go.
template <class T>
bool deleteUnselected(Hgdiobj object, T* o, bool selected) {
    // Deleting a stock object reports success but leaves it and its handle in place, so callers
    // need not know which objects are stock.
    if (o->stock) return true;
    if (selected) return false;
    win::releaseHandle(object);
    delete o;
    return true;
}

}  // namespace

// The handle's kind picks the record type, and each kind brings its own test for "still selected".
// Contexts fall to the default and are refused; they go through deleteDC or releaseDC.
bool deleteObject(Hgdiobj object) {
    switch (win::handleKind(object)) {
        case HandleKind::Bitmap: {
            BitmapObject* bm = findBitmap(object);
            return deleteUnselected(object, bm, bm->selectedIn != 0);
        }
        case HandleKind::Pen: {
            PenObject* p = findPen(object);
            return deleteUnselected(object, p, p->selections > 0);
        }
        case HandleKind::Brush: {
            BrushObject* b = findBrush(object);
            return deleteUnselected(object, b, b->selections > 0);
        }
        case HandleKind::Font: {
            FontObject* f = findFont(object);
            return deleteUnselected(object, f, f->selections > 0);
        }
        default: return false;
    }
}

Hgdiobj getStockObject(int which) {
    // The font has its own static in stockFont, outside the array, so it is answered before the
    // range check.
    if (which == STOCK_SYSTEM_FONT) return stockFont();
    if (which < 0 || which > STOCK_NULL_PEN) return 0;
    return stock().objects[which];
}

Hpen createPen(int style, int width, std::uint32_t colour) {
    auto* p = new PenObject;
    p->style = style;
    // A width of 0 or less becomes 1, the thinnest line the drawing code knows.
    p->width = std::max(1, width);
    p->colour = colour & 0xFFFFFFu;
    return win::newHandle(HandleKind::Pen, p);
}

Hbrush createSolidBrush(std::uint32_t colour) {
    auto* b = new BrushObject;
    b->colour = colour & 0xFFFFFFu;
    return win::newHandle(HandleKind::Brush, b);
}

// Wraps the caller's memory without copying it. The caller must keep the pixels alive as long as
// the bitmap is in use, and deleteObject frees only the record.
Hbitmap createDibBitmap(const DibDescription& d, void* pixels) {
    if (!pixels || d.width <= 0 || d.height <= 0) return 0;
    if (d.bitsPerPixel != 8 && d.bitsPerPixel != 24) return 0;
    // Computed in 64 bits, because a width of 1000000000 at 24 bits needs 3000000000 bytes, more
    // than an int holds. Padding is allowed: width 5 needs 15 bytes, and a stride of 16 passes.
    std::int64_t row = static_cast<std::int64_t>(d.width) * (d.bitsPerPixel / 8);
    if (d.stride < row || static_cast<std::int64_t>(d.stride) * d.height > INT32_MAX) return 0;
    auto* bm = new (std::nothrow) BitmapObject;
    if (!bm) return 0;
    bm->width = d.width;
    bm->height = d.height;
    bm->bitsPerPixel = d.bitsPerPixel;
    bm->stride = d.stride;
    bm->pixels = static_cast<std::uint8_t*>(pixels);
    // The table is filled for 24-bit bitmaps too, though dcSurface hands it out for 8-bit ones
    // only. Without a table from the caller, index i means grey level i.
    for (int i = 0; i < 256; ++i) {
        if (d.colors)
            bm->colors[i] = {d.colors[i].blue, d.colors[i].green, d.colors[i].red, 0};
        else
            bm->colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                             static_cast<std::uint8_t>(i), 0};
    }
    return win::newHandle(HandleKind::Bitmap, bm);
}

bool getBitmapInfo(Hbitmap h, BitmapInfo* out) {
    BitmapObject* bm = findBitmap(h);
    if (!bm || !out) return false;
    *out = {bm->width, bm->height, bm->bitsPerPixel, bm->stride, bm->pixels};
    return true;
}

unsigned getDIBColorTable(Hdc h, unsigned start, unsigned count, ColorEntry* out) {
    DcObject* dc = findDC(h);
    BitmapObject* bm = dc && dc->memory ? findBitmap(dc->bitmap) : nullptr;
    if (!bm || !out || bm->bitsPerPixel != 8 || start >= 256) return 0;
    // The subtraction cannot wrap, since start is below 256 here. Start 250 with count 10 gives 6
    // entries, and the return value tells the caller so.
    unsigned n = std::min(count, 256u - start);
    std::memcpy(out, bm->colors.data() + start, n * sizeof(ColorEntry));
    return n;
}

// Changes only the table of the selected bitmap. The pixel bytes stay, so pixels already drawn
// take on the new colours of their indices.
unsigned setDIBColorTable(Hdc h, unsigned start, unsigned count, const ColorEntry* entries) {
    DcObject* dc = findDC(h);
    BitmapObject* bm = dc && dc->memory ? findBitmap(dc->bitmap) : nullptr;
    if (!bm || !entries || bm->bitsPerPixel != 8 || start >= 256) return 0;
    unsigned n = std::min(count, 256u - start);
    for (unsigned i = 0; i < n; ++i)
        bm->colors[start + i] = {entries[i].blue, entries[i].green, entries[i].red, 0};
    return n;
}

bool bitBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, std::uint32_t rop) {
    if (rop != ROP_SRCCOPY) return false;
    Surface d, s;
    if (!dcSurface(dst, &d) || !dcSurface(src, &s)) return false;
    // Clip in 64 bits: the caller's numbers may be anything.
    std::int64_t dx = x, dy = y, srcx = sx, srcy = sy, cw = w, ch = h;
    if (cw <= 0 || ch <= 0) return true;
    // Moves both rectangles by the larger overhang at the left, so they stay aligned. With x = -5,
    // sx = -2 and w = 20 the shift is 5: the copy starts at column 0 of the target and column 3 of
    // the source, 15 wide.
    std::int64_t shiftX = std::max<std::int64_t>({0, -dx, -srcx});
    std::int64_t shiftY = std::max<std::int64_t>({0, -dy, -srcy});
    dx += shiftX, srcx += shiftX, cw -= shiftX;
    dy += shiftY, srcy += shiftY, ch -= shiftY;
    cw = std::min({cw, d.width - dx, s.width - srcx});
    ch = std::min({ch, d.height - dy, s.height - srcy});
    // Nothing left after clipping counts as success, not as an error.
    if (cw <= 0 || ch <= 0) return true;

    const int width = static_cast<int>(cw), height = static_cast<int>(ch);
    // Indices may be copied as they are only if they mean the same colours on both sides;
    // otherwise the pixels travel as blue, green, red triples.
    const bool indices =
        s.bitsPerPixel == 8 && d.bitsPerPixel == 8 && sameTables(s.colors, d.colors);
    const int tmpBpp = indices ? 1 : 3;
    std::vector<std::uint8_t> tmp;
    try {
        tmp.resize(static_cast<std::size_t>(width) * height * tmpBpp);
    } catch (const std::bad_alloc&) {
        // The target has not been touched yet, so a failed allocation leaves it as it was.
        return false;
    }
    // Read the whole source rectangle first, so overlapping copies act like memmove.
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = s.pixels + (srcy + row) * s.stride + srcx * (s.bitsPerPixel / 8);
        std::uint8_t* out = tmp.data() + static_cast<std::size_t>(row) * width * tmpBpp;
        if (indices || s.bitsPerPixel == 24) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * tmpBpp);
        } else {
            for (int i = 0; i < width; ++i) {
                const ColorEntry& c = s.colors[in[i]];
                out[i * 3] = c.blue;
                out[i * 3 + 1] = c.green;
                out[i * 3 + 2] = c.red;
            }
        }
    }
    for (int row = 0; row < height; ++row) {
        std::uint8_t* out = d.pixels + (dy + row) * d.stride + dx * (d.bitsPerPixel / 8);
        const std::uint8_t* in = tmp.data() + static_cast<std::size_t>(row) * width * tmpBpp;
        if (indices || d.bitsPerPixel == 24) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * tmpBpp);
        } else {
            // Each pixel searches the target's table, so this path is much slower than the two
            // that copy whole rows.
            for (int i = 0; i < width; ++i)
                out[i] = static_cast<std::uint8_t>(
                    nearestColorIndex(d.colors, in[i * 3], in[i * 3 + 1], in[i * 3 + 2]));
        }
    }
    return true;
}

}  // namespace gdi

namespace win {

void releaseWindowDCs(Hwnd h) {
    auto& all = gdi::windowDCs();
    auto it = all.find(h);
    if (it == all.end()) return;
    // The list is moved out and its map entry erased before anything is freed, so the loop does
    // not depend on the map. A window without contexts has no entry and returns early.
    std::vector<gdi::Hdc> list = std::move(it->second);
    all.erase(it);
    for (gdi::Hdc dc : list)
        if (gdi::DcObject* rec = gdi::findDC(dc)) gdi::freeDC(dc, rec);
}

}  // namespace win
