// Clearing, measuring and presenting surfaces, and copying rectangles
// between surfaces and host bitmaps.
#include "surface/transfer_natives.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/args.h"
#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "surface/surface.h"
#include "wgl/wgl.h"
#include "win32/gdi.h"
#include "win32/window.h"

using tark::IntValue;
using tark::IsNilOrMinusOne;
using tark::IsRef;

namespace {

using ll = long long;

// The hardware copies do nothing for nil or -1.
constexpr bool absent(Word w) { return IsNilOrMinusOne(w); }

// A colour key: -1 (none) for nil.
bool keyArg(Word w, ll* out) {
    // Nil and an explicit -1 both end up as -1, which the copy loops read as "copy every pixel".
    if (w == NIL_VALUE) {
        *out = -1;
        return true;
    }
    return checkedIntArg(w, out);
}

// B, G, R bytes as compared with a key: byte 0 << 16 | byte 1 << 8 | byte 2.
inline ll packBytes(const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; }

// Returns null for an empty rectangle, for more than 0x7FFFFFFF bytes and for a failed allocation,
// so the callers need one test and then copy nothing. The bytes come uninitialised; 100 by 50
// pixels at 4 bytes give 20000.
std::unique_ptr<std::uint8_t[]> newBuffer(ll w, ll h, int bytesPerPixel) {
    if (w <= 0 || h <= 0) return nullptr;
    unsigned long long bytes = static_cast<unsigned long long>(w) * h * bytesPerPixel;
    if (bytes > 0x7FFFFFFFull) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// Sets the bit order inside a byte for both reads and draws. The transfers here use whole unsigned
// bytes, so this puts the context in a known state rather than changing their pixels.
void clearLsbFirst() {
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

// ---- software copies

void readColourTable(const HostBitmap& b, gdi::ColorEntry table[256]) {
    // Entries that the bitmap's table does not fill, or all 256 when the bitmap cannot be
    // selected, stay black instead of holding stack garbage.
    std::memset(table, 0, 256 * sizeof(gdi::ColorEntry));
    // GDI gives out a DIB's colour table only through a device context that has the bitmap
    // selected, hence the temporary one.
    gdi::Hdc mem = gdi::createCompatibleDC(0);
    gdi::Hgdiobj old = gdi::selectObject(mem, b.gdiBitmap);
    if (old) {
        gdi::getDIBColorTable(mem, 0, 256, table);
        // The bitmap has to be out of the context before the context is deleted, so the previous
        // object goes back in first.
        gdi::selectObject(mem, old);
    }
    gdi::deleteDC(mem);
}

// Copies an already clipped rectangle between two bitmaps. Nothing here checks bounds, so x, y,
// width and height must lie inside both bitmaps, as ClipBlitRects arranges for copyBitmapRect.
// Pixels equal to the key are skipped and the destination keeps what it had there.
void copyPixels(const HostBitmap& s, const HostBitmap& d, ll dx, ll dy, ll sx, ll sy, ll w, ll h,
                ll key) {
    if (w <= 0 || h <= 0) return;
    const bool hasKey = key != -1;
    const int sBytes = s.bits / 8;
    const int dBytes = d.bits / 8;
    // Handles 8 to 8, 24 to 24 and 8 to 24 bits. Any other pair, such as 24 to 8, leaves the
    // destination untouched.
    if (!((d.bits == 8 && s.bits == 8) || (d.bits == 24 && (s.bits == 8 || s.bits == 24)))) return;

    // Within one buffer the rectangles may overlap: read from a copy.
    std::unique_ptr<std::uint8_t[]> copy;
    // For a 24-bit source with stride 12, sx = 2 and sy = 1 start at byte 1 * 12 + 2 * 3 = 18.
    const std::uint8_t* srcBase = s.pixels + sy * s.stride + sx * sBytes;
    ll srcStride = s.stride;
    // Sharing is recognised by equal base pointers. Without the copy, moving a row one pixel to
    // the right could read pixels that this same call had already overwritten, and memcpy does not
    // allow overlap.
    if (s.pixels == d.pixels) {
        copy = newBuffer(w, h, sBytes);
        if (!copy) return;
        for (ll i = 0; i < h; i++)
            std::memcpy(&copy[i * w * sBytes], srcBase + i * srcStride, w * sBytes);
        // The copy holds only the rectangle and has no row padding, so from here on the stride is
        // the row's own length, not the bitmap's.
        srcBase = copy.get();
        srcStride = w * sBytes;
    }

    gdi::ColorEntry table[256];
    // The table is left unset in the other cases; only the 8 to 24 branch below may read it.
    if (d.bits == 24 && s.bits == 8) readColourTable(s, table);
    for (ll i = 0; i < h; i++) {
        const std::uint8_t* src = srcBase + i * srcStride;
        std::uint8_t* dst = d.pixels + (dy + i) * d.stride + dx * dBytes;
        if (d.bits == 8) {
            if (!hasKey) {
                std::memcpy(dst, src, w);
            } else {
                // With 8-bit pixels the key is a palette index, not a colour. A key above 255
                // matches no pixel, so everything is copied.
                for (ll j = 0; j < w; j++)
                    if (src[j] != key) dst[j] = src[j];
            }
        } else if (s.bits == 8) {
            for (ll j = 0; j < w; j++) {
                const std::uint8_t c = src[j];
                // The key is compared with the source's palette index before the colour lookup, so
                // two entries of the same colour remain distinct.
                if (hasKey && c == key) continue;
                dst[3 * j] = table[c].blue;
                dst[3 * j + 1] = table[c].green;
                dst[3 * j + 2] = table[c].red;
            }
        } else if (!hasKey) {
            std::memcpy(dst, src, w * 3);
        } else {
            // Here the key is a packed colour: the bytes 0x10, 0x20, 0x30 in memory match the key
            // 0x102030.
            for (ll j = 0; j < w; j++)
                if (packBytes(src + 3 * j) != key) std::memcpy(dst + 3 * j, src + 3 * j, 3);
        }
    }
}

// The nine arguments of a copy native; the first stays on the stack as the
// answer.
struct CopyArgs {
    Word target = NIL_VALUE;
    Word source = NIL_VALUE;
    Word x = NIL_VALUE, y = NIL_VALUE, sx = NIL_VALUE, sy = NIL_VALUE;
    Word width = NIL_VALUE, height = NIL_VALUE, key = NIL_VALUE;
};

// Pops in the reverse of the declared order: target, x, y, source, sx, sy, width, height, key.
// After the eight pops the target is on top of the stack, so a native that then returns 0 answers
// with its target.
CopyArgs popCopyArgs(Machine* m) {
    auto& h = Host();
    CopyArgs a;
    a.key = h.HostPop(m);
    a.height = h.HostPop(m);
    a.width = h.HostPop(m);
    a.sy = h.HostPop(m);
    a.sx = h.HostPop(m);
    a.source = h.HostPop(m);
    a.y = h.HostPop(m);
    a.x = h.HostPop(m);
    a.target = h.HostGetStack(m, 0);
    return a;
}

// The hardware copies do nothing when any argument but the key is absent.
bool anyAbsent(const CopyArgs& a) {
    for (Word w : {a.target, a.source, a.x, a.y, a.sx, a.sy, a.width, a.height})
        if (absent(w)) return true;
    return false;
}

// The destination start (x, y), the source start (sx, sy), the shared size and the key. The 64-bit
// fields let the clips add and subtract 32-bit coordinates without overflow.
struct Rect64 {
    ll x, y, sx, sy, w, h, key;
};

// Stops at the first argument that is refused and leaves the later fields unset, so the rectangle
// may be used only after a true result.
bool readRect(const CopyArgs& a, Rect64* r) {
    return checkedIntArg(a.x, &r->x) && checkedIntArg(a.y, &r->y) && checkedIntArg(a.sx, &r->sx) &&
           checkedIntArg(a.sy, &r->sy) && checkedIntArg(a.width, &r->w) &&
           checkedIntArg(a.height, &r->h) && keyArg(a.key, &r->key);
}

// The software form of the three copy natives: every surface is a bitmap.
int copyBitmapRect(Machine* m) {
    auto& h = Host();
    const CopyArgs a = popCopyArgs(m);
    // Both sides are tested before returning, so a call with two nil objects logs both messages.
    const bool nilS = absent(a.source), nilD = absent(a.target);
    if (nilS) h.HostLog(kLogError, "PaintBuffer : Buffer object is NIL\n");
    if (nilD) h.HostLog(kLogError, "PaintBuffer : Window object is NIL\n");
    if (nilS || nilD) return 0;

    HostBitmap src, dst;
    // An argument that cannot be read as a bitmap makes the native answer nil, unlike a destroyed
    // one, which leaves the destination as the answer.
    if (!readHostBitmap(m, a.source, &src) || !readHostBitmap(m, a.target, &dst))
        return answerWord(m, NIL_VALUE);
    // A destroyed bitmap on either side is logged; nothing is copied and the
    // destination answers.
    if (!src.pixels) {
        // HandleOf needs a reference, so only a bitmap whose name is one takes the branch that
        // prints the name.
        if (src.name == NIL_VALUE || !IsRef(src.name))
            h.HostLog(kLogModule, "bitmap is _CRbitmap\n");
        else
            h.HostLog(kLogModule, "bitmap is _LDbitmap : %s\n",
                      h.HostStringBytes(m, tark::HandleOf(src.name)));
        h.HostLog(kLogDiagnostic, "COPYbitmap : Source Bitmap already destroyed %x\n", src.handle);
        return 0;
    }
    if (!dst.pixels) {
        h.HostLog(kLogDiagnostic, "COPYbitmap : Dest Bitmap already destroyed %x\n", dst.handle);
        return 0;
    }
    Rect64 r;
    // The order matters: the clip works on the fields readRect has filled, and copyPixels relies
    // on the clipped result. A refused coordinate also falls through, so the destination still
    // answers; the hardware copies answer nil in that case.
    if (readRect(a, &r) && ClipBlitRects(dst.width, dst.rows, src.width, src.rows, &r.x, &r.y,
                                         &r.sx, &r.sy, &r.w, &r.h))
        copyPixels(src, dst, r.x, r.y, r.sx, r.sy, r.w, r.h, r.key);
    return 0;
}

// ---- hardware copies

// The first clip of a hardware copy, against the destination's extent:
// false when the rectangle starts beyond it. A negative destination start
// moves the source start by as much.
bool clipToDestination(Rect64& r, ll width, ll height) {
    // A start exactly on the edge passes: x = width leaves a width of 0 below, which clipToSource
    // then rejects. This function itself never reports an empty rectangle.
    if (r.x > width || r.y > height) return false;
    if (r.x < 0) {
        r.sx += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.sy += r.y;
        r.y = 0;
    }
    r.w = std::min(r.w, width - r.x);
    r.h = std::min(r.h, height - r.y);
    return true;
}

// The second clip, against the source's extent: a negative source start
// shortens the rectangle. False when nothing is left.
bool clipToSource(Rect64& r, ll width, ll height) {
    if (r.sx < 0) {
        r.w += r.sx;
        r.sx = 0;
    }
    if (r.sy < 0) {
        r.h += r.sy;
        r.sy = 0;
    }
    r.w = std::min(r.w, width - r.sx);
    r.h = std::min(r.h, height - r.sy);
    // This is the one test for emptiness after both clips, so it must run last. With a source 100
    // wide, sx = 120 makes the width at most -20 and the copy is dropped.
    return r.w > 0 && r.h > 0;
}

// The client extent of a live surface made current in 2D; false when it
// cannot be made current.
bool current2D(Machine* m, const SurfaceArg& s, win::Rect* client) {
    // The window handle is filled in by makeSurfaceCurrent2D, so that call has to come first. A
    // client rectangle starts at 0, 0, so its right and bottom are the width and height. On
    // success the surface's context stays current, and the callers draw or read on it.
    std::uint32_t window = 0;
    return makeSurfaceCurrent2D(m, s.block, nullptr, &window, nullptr) &&
           win::getClientRect(window, client);
}

// Draws RGBA rows, bottom row first, with their top-left corner at (x, y)
// of the current surface. With an alpha reference only the pixels whose
// alpha equals it are drawn.
void drawRgba(const Rect64& r, const std::uint8_t* rgba, bool alphaTest, float reference) {
    // The raster position is the image's lower-left corner and y grows downwards in this 2D setup:
    // y = 10 with a height of 20 puts it at 30, and the rows then fill upwards.
    glRasterPos2i(static_cast<GLint>(r.x), static_cast<GLint>(r.y + r.h));
    // The alpha byte marks which pixels to draw and is not an opacity, so blending must not mix it
    // in. The alpha test is switched off again afterwards; blending stays off on this context.
    if (alphaTest) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_EQUAL, reference);
        glDisable(GL_BLEND);
    }
    glDrawPixels(static_cast<GLsizei>(r.w), static_cast<GLsizei>(r.h), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
}

// Turns the bitmap's top-down BGR rows into bottom-up RGBA and draws them on the surface. The
// colour key becomes an alpha value, which lets the alpha test drop the key's pixels.
int hardwareBitmap2Surface(Machine* m) {
    const CopyArgs a = popCopyArgs(m);
    if (anyAbsent(a)) return 0;
    SurfaceArg dst;
    HostBitmap src;
    Rect64 r;
    if (!readSurface(m, a.target, &dst) || !readHostBitmap(m, a.source, &src))
        return answerWord(m, NIL_VALUE);
    // A destroyed surface or bitmap: nothing to copy, the target answers.
    if (!dst.live() || !src.pixels) return 0;
    // The numbers are read only once both objects are known to be live, so a bad number beside a
    // destroyed object still answers with the target.
    if (!readRect(a, &r)) return answerWord(m, NIL_VALUE);
    // The surface must be current before the first clip, which needs its extent, and it stays
    // current for the draw at the end. A bitmap that is not 24-bit is not drawn.
    win::Rect R{};
    // The window's last row is never drawn.
    if (!current2D(m, dst, &R) || !clipToDestination(r, R.right, R.bottom - 1) || src.bits != 24 ||
        !clipToSource(r, src.width, src.rows))
        return 0;

    // Four bytes a pixel keep every row a multiple of 4 long, so GL's default unpack alignment
    // adds no padding whatever the width.
    auto buffer = newBuffer(r.w, r.h, 4);
    if (!buffer) return 0;
    const bool hasKey = r.key != -1;
    for (ll i = 0; i < r.h; i++) {
        const std::uint8_t* in = src.pixels + (r.sy + i) * src.stride + r.sx * 3;
        // Flips the rows, as glDrawPixels takes the bottom one first: with a height of 3, rows 0,
        // 1, 2 go to 2, 1, 0.
        std::uint8_t* out = &buffer[(r.h - 1 - i) * r.w * 4];
        for (ll j = 0; j < r.w; j++, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // The key is matched against the source's own byte order. Its pixels get alpha 0 and
            // the others 255, which is the 1.0 that the draw below lets through.
            out[3] = hasKey && packBytes(in) == r.key ? 0 : 255;
        }
    }
    clearLsbFirst();
    drawRgba(r, buffer.get(), hasKey, 1.0f);
    return 0;
}

// Reads the surface's pixels into a tight RGB buffer, then writes them to the bitmap as BGR with
// the rows flipped. Pixels of the key's colour leave the bitmap unchanged.
int hardwareSurface2Bitmap(Machine* m) {
    const CopyArgs a = popCopyArgs(m);
    if (anyAbsent(a)) return 0;
    HostBitmap dst;
    SurfaceArg src;
    Rect64 r;
    if (!readHostBitmap(m, a.target, &dst) || !readSurface(m, a.source, &src))
        return answerWord(m, NIL_VALUE);
    if (!dst.pixels || !src.live()) return 0;
    if (!readRect(a, &r)) return answerWord(m, NIL_VALUE);
    win::Rect R{};
    // The destination clip needs no context, so it runs first. The source clip has to follow
    // current2D, which fills R and leaves the surface current for glReadPixels.
    if (!clipToDestination(r, dst.width, dst.rows) || dst.bits != 24 || !current2D(m, src, &R) ||
        !clipToSource(r, R.right, R.bottom - 1))
        return 0;

    auto buffer = newBuffer(r.w, r.h, 3);
    if (!buffer) return 0;
    clearLsbFirst();
    // The buffer has no row padding. With an alignment of 4, a row of 5 pixels would take 16 bytes
    // instead of 15 and GL would write past the end. The context's own value is put back after the
    // read.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Source y here is the lower edge's distance from the window's bottom.
    glReadPixels(static_cast<GLint>(r.sx), static_cast<GLint>(r.sy), static_cast<GLsizei>(r.w),
                 static_cast<GLsizei>(r.h), GL_RGB, GL_UNSIGNED_BYTE, buffer.get());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    const bool hasKey = r.key != -1;
    for (ll i = 0; i < r.h; i++) {
        // GL delivered the bottom row first, so the bitmap's top row comes from the last row of
        // the buffer.
        const std::uint8_t* in = &buffer[(r.h - 1 - i) * r.w * 3];
        std::uint8_t* out = dst.pixels + (r.y + i) * dst.stride + r.x * 3;
        for (ll j = 0; j < r.w; j++, in += 3, out += 3) {
            // Reordering to B, G, R first serves both steps: packBytes then compares as it does
            // for bitmap pixels, and the same three bytes are stored.
            const std::uint8_t bgr[3] = {in[2], in[1], in[0]};
            if (hasKey && packBytes(bgr) == r.key) continue;
            std::memcpy(out, bgr, 3);
        }
    }
    return 0;
}

// Reads from one surface's context into memory and draws from there on the other's, so the order
// of the current2D calls decides which window each GL call reaches.
int hardwareSurface2Surface(Machine* m) {
    const CopyArgs a = popCopyArgs(m);
    if (anyAbsent(a)) return 0;
    SurfaceArg dst, src;
    Rect64 r;
    if (!readSurface(m, a.target, &dst) || !readSurface(m, a.source, &src))
        return answerWord(m, NIL_VALUE);
    if (!dst.live() || !src.live()) return 0;
    if (!readRect(a, &r)) return answerWord(m, NIL_VALUE);
    win::Rect D{}, S{};
    if (!current2D(m, dst, &D) || !current2D(m, src, &S) ||
        !clipToDestination(r, D.right, D.bottom) || !clipToSource(r, S.right, S.bottom))
        return 0;

    // The rows stay bottom first from the read to the draw, so this copy needs no flip.
    auto buffer = newBuffer(r.w, r.h, 4);
    if (!buffer) return 0;
    // glReadPixels takes from whichever context is current, so the source has to be it. In a
    // window 480 high, sy = 10 with a height of 100 is read from GL row 480 - 10 - 100 = 370.
    if (!current2D(m, src, &S)) return 0;
    clearLsbFirst();
    // Source y counts from the top here.
    glReadPixels(static_cast<GLint>(r.sx), static_cast<GLint>(S.bottom - r.sy - r.h),
                 static_cast<GLsizei>(r.w), static_cast<GLsizei>(r.h), GL_RGBA, GL_UNSIGNED_BYTE,
                 buffer.get());
    const bool hasKey = r.key != -1;
    if (hasKey) {
        // The key comes as 0xRRGGBB: bytes 0 and 2 exchanged against the
        // blue << 16 | green << 8 | red of a pixel.
        const ll k = r.key;
        // The key 0x112233 becomes 0x332211. Bits above the low 24 are kept, so a key that has any
        // of them set matches no pixel.
        const ll swapped = (k & 0xFF) << 16 | (k & 0xFF00) | ((k >> 16) & 0xFF) | (k & ~0xFFFFFFll);
        std::uint8_t* p = buffer.get();
        for (ll i = 0; i < r.w * r.h; i++, p += 4) {
            const ll packed = p[2] << 16 | p[1] << 8 | p[0];
            // The marks are the reverse of those in hardwareBitmap2Surface: the key's pixels get
            // 255 and the rest 0, and the draw below passes a reference of 0.0 to keep the rest.
            p[3] = packed == swapped ? 255 : 0;
        }
    }
    // The alpha test is set on the context that draws.
    if (!current2D(m, dst, &D)) return 0;
    drawRgba(r, buffer.get(), hasKey, 0.0f);
    return 0;
}

}  // namespace

// Fills the whole surface with one colour whose low byte is red, then green, then blue: 0x0000FF
// is pure red. The target stays on the stack as the answer unless a path answers nil.
int FILLsurface(Machine* m) {
    auto& h = Host();
    Word colour = h.HostPop(m);
    Word target = h.HostGetStack(m, 0);
    ll c = 0;
    if (gHardwareMode) {
        if (IsNilOrMinusOne(target)) return 0;
        SurfaceArg s;
        if (!readSurface(m, target, &s)) return answerWord(m, NIL_VALUE);
        // A destroyed surface is left as it is, and answers.
        if (!s.live() || !checkedIntArg(colour, &c)) return 0;
        // A clear does not depend on the 2D projection, so making the context current is enough,
        // and the switch is skipped when it already is.
        if (wgl::getCurrentContext() != s.context && !wgl::makeCurrent(s.deviceContext, s.context))
            return 0;
        // The fill goes to the back buffer and shows only once BLTsurface or BLTsurfaceFullScreen
        // swaps the buffers.
        glDrawBuffer(GL_BACK);
        // This is 1/255, which maps a byte of 0 to 255 onto GL's range of 0 to 1.
        const float k = 0.003921569f;
        glClearColor(static_cast<float>(c & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
                     static_cast<float>((c >> 16) & 0xFF) * k, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return 0;
    }
    HostBitmap b;
    // A nil or -1 target answers nil here, while in hardware mode the word given stays as the
    // answer.
    if (IsNilOrMinusOne(target) || !readHostBitmap(m, target, &b)) return answerWord(m, NIL_VALUE);
    if (!b.pixels || b.bits != 24 || !checkedIntArg(colour, &c)) return 0;
    // The narrowing casts drop the higher bits: 0x102030 gives blue 0x10, green 0x20 and red 0x30,
    // stored below in the bitmap's B, G, R order.
    const std::uint8_t blue = static_cast<std::uint8_t>(c >> 16);
    const std::uint8_t green = static_cast<std::uint8_t>(c >> 8);
    const std::uint8_t red = static_cast<std::uint8_t>(c);
    for (int y = 0; y < b.rows; y++) {
        // Each row starts from the stride, because a row may be longer than width * 3. The cast
        // keeps the product from overflowing int.
        std::uint8_t* p = b.pixels + static_cast<std::size_t>(y) * b.stride;
        for (int x = 0; x < b.width; x++, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    return 0;
}

// Pops its only argument, so it must push its own answer on every path: a pair of sizes, a pair of
// nils for a nil bitmap in software mode, or a single nil when no size could be read.
int GETsurfaceSize(Machine* m) {
    auto& h = Host();
    Word target = h.HostPop(m);
    ll width = 0, height = 0;
    bool sized = false, nilPair = false;
    if (gHardwareMode) {
        SurfaceArg s;
        win::Rect r{};
        if (!IsNilOrMinusOne(target) && readSurface(m, target, &s) && s.live()) {
            // The result is not needed, because the size comes from the window. The call still
            // switches the current context, which later GL code has to expect.
            makeSurfaceCurrent2D(m, s.block, nullptr, nullptr, nullptr);
            if (win::getClientRect(s.window, &r)) {
                width = r.right;
                height = r.bottom;
                sized = true;
            }
        }
    } else if (IsNilOrMinusOne(target)) {
        h.HostLog(kLogError, "GetBitmapWSize : Bitmap object is NIL\n");
        nilPair = true;
    } else {
        HostBitmap b;
        if (readHostBitmap(m, target, &b) && b.pixels) {
            width = static_cast<std::int32_t>(b.words[BitmapRecord::kWidth]);
            height = static_cast<std::int32_t>(b.words[BitmapRecord::kHeight]);
            sized = true;
        }
    }
    if (!sized && !nilPair) return h.HostPush(m, NIL_VALUE) != 0 ? -1 : 0;
    // The tuple is built from the stack: first the width, then the height, then the element count
    // 2 on top. A push that fails ends the native with -1.
    if (h.HostPush(m, sized ? IntValue(static_cast<int>(width)) : NIL_VALUE) != 0 ||
        h.HostPush(m, sized ? IntValue(static_cast<int>(height)) : NIL_VALUE) != 0 ||
        h.HostPush(m, IntValue(2)) != 0)
        return -1;
    return h.HostMakeTuple(m);
}

// Presents a surface in a window. In hardware mode the surface is a window of its own, which is
// placed inside the target and has its buffers swapped; in software mode the bitmap is copied with
// BitBlt. The source offsets sx and sy matter only in software mode.
int BLTsurface(Machine* m) {
    auto& h = Host();
    Word heightW = h.HostPop(m), widthW = h.HostPop(m), syW = h.HostPop(m), sxW = h.HostPop(m);
    Word surface = h.HostPop(m), yW = h.HostPop(m), xW = h.HostPop(m);
    Word target = h.HostGetStack(m, 0);
    ll x = 0, y = 0, sx = 0, sy = 0;
    int width = 0, height = 0;
    std::uint32_t W = 0, cursor = 0;

    if (gHardwareMode) {
        SurfaceArg s;
        // The tests run from left to right, and s may be examined only after readSurface has
        // succeeded. A fullscreen surface is refused here; BLTsurfaceFullScreen presents those.
        if (absent(target) || absent(surface) || !readSurface(m, surface, &s) || s.fullscreen() ||
            !s.live() || !readHostWindow(m, target, &W, &cursor) || !checkedIntArg(xW, &x) ||
            !checkedIntArg(yW, &y) || !windowSideArg(widthW, &width) ||
            !windowSideArg(heightW, &height))
            return answerWord(m, NIL_VALUE);
        // The surface window is attached and shown only when its parent changes, so repeated calls
        // for the same target skip this.
        if (win::getParent(s.window) != W) {
            win::setParent(s.window, W);
            win::showWindow(s.window, win::SHOW_NORMAL);
        }
        // Width and height resize the surface window itself; the picture is not scaled or cropped
        // to them.
        win::moveWindow(s.window, static_cast<int>(x), static_cast<int>(y), width, height, true);
        if (wgl::getCurrentContext() != s.context) wgl::makeCurrent(s.deviceContext, s.context);
        wgl::swapBuffers(s.deviceContext);
        // The class cursor follows the target window's while the cursor is
        // over the surface (a rectangle test: hidden parents do not matter).
        win::Point p{};
        if (win::getCursorPos(&p) && win::windowContainsPoint(s.window, p)) {
            // A target without a cursor of its own gets the arrow. The value belongs to the window
            // class and so is shared by its windows; it is written only when it differs.
            std::uint32_t wanted = cursor ? cursor : win::loadCursor(0, win::CURSOR_ARROW);
            if (static_cast<std::uint32_t>(win::getClassLong(s.window, win::CLASS_LONG_CURSOR)) !=
                wanted)
                win::setClassLong(s.window, win::CLASS_LONG_CURSOR,
                                  static_cast<std::int32_t>(wanted));
        }
        return 0;
    }

    // Nil arguments leave the target word as the answer here, while the hardware branch answers
    // nil for them.
    if (absent(surface) || absent(target)) return 0;
    HostBitmap b;
    if (!readHostBitmap(m, surface, &b) || !b.pixels || !readHostWindow(m, target, &W, &cursor) ||
        !checkedIntArg(xW, &x) || !checkedIntArg(yW, &y) || !checkedIntArg(sxW, &sx) ||
        !checkedIntArg(syW, &sy) || !windowSideArg(widthW, &width) ||
        !windowSideArg(heightW, &height))
        return answerWord(m, NIL_VALUE);
    // Each handle is undone in reverse order: the bitmap is deselected, the memory context
    // deleted, and the window's context released to the window it came from.
    gdi::Hdc dc = gdi::getDC(W);
    gdi::Hdc mem = gdi::createCompatibleDC(dc);
    gdi::Hgdiobj old = gdi::selectObject(mem, b.gdiBitmap);
    if (old) {
        gdi::bitBlt(dc, static_cast<int>(x), static_cast<int>(y), width, height, mem,
                    static_cast<int>(sx), static_cast<int>(sy), gdi::ROP_SRCCOPY);
        gdi::selectObject(mem, old);
    }
    gdi::deleteDC(mem);
    gdi::releaseDC(W, dc);
    return 0;
}

int BLTsurfaceFullScreen(Machine* m) {
    SurfaceArg s;
    // A nil object means there is nothing to present, and s is not used then. Otherwise the answer
    // is the window object, not the surface passed in.
    const Word object = fullscreenWindowObject(m, Host().HostGetStack(m, 0), &s);
    if (object != NIL_VALUE) wgl::swapBuffers(s.deviceContext);
    return answerWord(m, object);
}

int Bitmap2Surface(Machine* m) {
    return gHardwareMode ? hardwareBitmap2Surface(m) : copyBitmapRect(m);
}
int Surface2Bitmap(Machine* m) {
    return gHardwareMode ? hardwareSurface2Bitmap(m) : copyBitmapRect(m);
}
int Surface2Surface(Machine* m) {
    return gHardwareMode ? hardwareSurface2Surface(m) : copyBitmapRect(m);
}

namespace {

// The number in each row is the native's argument count and has to match what its code takes off
// the stack: _BLTsurface pops seven and leaves the target, which makes 8. _GETsurfaceSize pops its
// single one.
const NativeRow kTransferNativeRows[] = {
    native("_FILLsurface", FILLsurface, 2, "fun [ObjSurface I] ObjSurface"),
    native("_GETsurfaceSize", GETsurfaceSize, 1, "fun [ObjSurface] [I I]"),
    native("_BLTsurface", BLTsurface, 8, "fun [ObjWin I I ObjSurface I I I I] ObjWin"),
    native("_BLTsurfaceFullScreen", BLTsurfaceFullScreen, 1, "fun [ObjSurface] ObjWin"),
    native("_Bitmap2Surface", Bitmap2Surface, 9,
           "fun [ObjSurface I I ObjBitmap I I I I I] ObjSurface"),
    native("_Surface2Bitmap", Surface2Bitmap, 9,
           "fun [ObjBitmap I I ObjSurface I I I I I] ObjBitmap"),
    native("_Surface2Surface", Surface2Surface, 9,
           "fun [ObjSurface I I ObjSurface I I I I I] ObjSurface"),
};

}  // namespace

NativeRows transferNativeRows() { return kTransferNativeRows; }
