// Clearing, measuring and presenting surfaces, and copying rectangles
// between surfaces and host bitmaps.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "surface/natives/blit_clip.h"
#include "surface/natives/engine_rows.h"
#include "surface/natives/surface_args.h"
#include "surface/surface.h"
#include "wgl/wgl.h"
#include "win32/gdi.h"
#include "win32/window.h"

using tark::IntValue;
using tark::IsRef;

namespace {

using ll = long long;

// B, G, R bytes as compared with a key: byte 0 << 16 | byte 1 << 8 | byte 2.
inline ll packBytes(const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; }

// Answers null for an empty size, for more than 31 bits of bytes and when memory runs out, so
// callers need a single test. 640 x 480 at 4 bytes gives 1228800. The bytes are not initialised;
// callers fill the buffer before reading it.
std::unique_ptr<std::uint8_t[]> newBuffer(ll w, ll h, int bytesPerPixel) {
    if (w <= 0 || h <= 0) return nullptr;
    unsigned long long bytes = static_cast<unsigned long long>(w) * h * bytesPerPixel;
    if (bytes > 0x7FFFFFFFull) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// Sets pixel store state of the current context, so the surface to be read or drawn must have been
// made current first. The setting is not put back.
void clearLsbFirst() {
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

// ---- software copies

void readColourTable(const HostBitmap& b, gdi::ColorEntry table[256]) {
    // Entries that are not read stay black, also when the bitmap cannot be selected.
    std::memset(table, 0, 256 * sizeof(gdi::ColorEntry));
    gdi::Hdc mem = gdi::createCompatibleDC(0);
    // Selecting answers the object that was in the context before, or 0 on failure. That object
    // must go back in before the context is deleted, so that the bitmap is no longer selected
    // anywhere.
    gdi::Hgdiobj old = gdi::selectObject(mem, b.gdiBitmap);
    if (old) {
        gdi::getDIBColorTable(mem, 0, 256, table);
        gdi::selectObject(mem, old);
    }
    gdi::deleteDC(mem);
}

// Copies row by row in memory order and checks no bounds: the rectangle must already have been
// through ClipBlitRects. The key is compared with the palette index for an 8-bit source and with
// the packed blue, green and red for a 24-bit one.
void copyPixels(const HostBitmap& s, const HostBitmap& d, ll dx, ll dy, ll sx, ll sy, ll w, ll h,
                ll key) {
    if (w <= 0 || h <= 0) return;
    const bool hasKey = key != -1;
    const int sBytes = s.bits / 8;
    const int dBytes = d.bits / 8;
    // 8 to 8, 8 to 24 and 24 to 24 bits are copied; 24 to 8 would need a colour search and copies
    // nothing.
    if (!((d.bits == 8 && s.bits == 8) || (d.bits == 24 && (s.bits == 8 || s.bits == 24)))) return;

    // Within one buffer the rectangles may overlap: read from a copy.
    std::unique_ptr<std::uint8_t[]> copy;
    // With stride 16, sy 2, sx 1 and 3 bytes a pixel the first byte is at 2 * 16 + 3 = 35.
    const std::uint8_t* srcBase = s.pixels + sy * s.stride + sx * sBytes;
    ll srcStride = s.stride;
    // Moving a rectangle down by one row in place would overwrite row 1 before it is read. The
    // copy is packed, with no padding between rows, so the source stride changes with the base.
    // Without memory for it nothing is copied.
    if (s.pixels == d.pixels) {
        copy = newBuffer(w, h, sBytes);
        if (!copy) return;
        for (ll i = 0; i < h; i++)
            std::memcpy(&copy[i * w * sBytes], srcBase + i * srcStride, w * sBytes);
        srcBase = copy.get();
        srcStride = w * sBytes;
    }

    gdi::ColorEntry table[256];
    // The table is filled for this one pair of depths and must not be read for the others.
    if (d.bits == 24 && s.bits == 8) readColourTable(s, table);
    for (ll i = 0; i < h; i++) {
        const std::uint8_t* src = srcBase + i * srcStride;
        std::uint8_t* dst = d.pixels + (dy + i) * d.stride + dx * dBytes;
        // Indexes are copied as they are; the two palettes are not compared, so the colours shown
        // depend on the destination's own.
        if (d.bits == 8) {
            if (!hasKey) {
                std::memcpy(dst, src, w);
            } else {
                // A key above 255 equals no index, so the whole row is then copied.
                for (ll j = 0; j < w; j++)
                    if (src[j] != key) dst[j] = src[j];
            }
        } else if (s.bits == 8) {
            for (ll j = 0; j < w; j++) {
                const std::uint8_t c = src[j];
                if (hasKey && c == key) continue;
                // The destination stores blue first, while the table's entries are read by name,
                // so their order does not matter here.
                dst[3 * j] = table[c].blue;
                dst[3 * j + 1] = table[c].green;
                dst[3 * j + 2] = table[c].red;
            }
        } else if (!hasKey) {
            std::memcpy(dst, src, w * 3);
        } else {
            // A key of 0x0000FF is red: it matches the bytes 0, 0, 255, which pack to 255.
            for (ll j = 0; j < w; j++)
                if (packBytes(src + 3 * j) != key) std::memcpy(dst + 3 * j, src + 3 * j, 3);
        }
    }
}

// The nine arguments of a copy native, the first its answer.
enum CopyArg : int { kTarget, kX, kY, kSource, kSourceX, kSourceY, kWidth, kHeight, kKey };

// The hardware copies do nothing when any argument but the key is absent.
bool anyAbsent(const NativeArgs& a) {
    // The loop ends before kKey, which is last in the enum; an absent key only means that no
    // colour is left out.
    for (int i = kTarget; i < kKey; i++)
        if (a.isNilOrMinusOne(i)) return true;
    return false;
}

// 64-bit fields, so that clipping can add two 32-bit arguments without overflow: a start of
// -2000000000 moved by another -2000000000 still fits.
struct Rect64 {
    ll x, y, sx, sy, w, h, key;
};

// The rectangle's integers, and the colour key: -1 (none) for nil.
bool readRect(const NativeArgs& a, Rect64* r) {
    // The values are collected in the order of Rect64's fields, which skips kSource, the object in
    // the middle of the arguments. The rectangle is written only when all seven are good, so on
    // false the caller's copy is untouched.
    std::int32_t v[7];
    const int fields[] = {kX, kY, kSourceX, kSourceY, kWidth, kHeight};
    for (int i = 0; i < 6; i++)
        if (!a.checkInt(fields[i], &v[i])) return false;
    if (!a.optInt(kKey, -1, &v[6])) return false;
    *r = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return true;
}

// The software form of the three copy natives: every surface is a bitmap.
int copyBitmapRect(NativeArgs& a) {
    // Both sides are tested before answering, so two absent bitmaps give two log lines.
    const bool nilS = a.isNilOrMinusOne(kSource), nilD = a.isNilOrMinusOne(kTarget);
    if (nilS) hostLog(kLogError, "PaintBuffer : Buffer object is NIL\n");
    if (nilD) hostLog(kLogError, "PaintBuffer : Window object is NIL\n");
    if (nilS || nilD) return a.answerFirst();

    const HostBitmap src = a.object(kSource, kHostBitmaps);
    const HostBitmap dst = a.object(kTarget, kHostBitmaps);
    if (!src || !dst) return a.refuse();
    // A destroyed bitmap on either side is logged; nothing is copied and the
    // destination answers.
    if (!src.pixels) {
        // Field 3 of the tuple is a reference when the bitmap was loaded from a file, and the file
        // name is then logged; otherwise the bitmap was created empty.
        if (!IsRef(src.name)) {
            hostLog(kLogModule, "bitmap is _CRbitmap\n");
        } else {
            const char* file = checkString(a.machine(), src.name);
            hostLog(kLogModule, "bitmap is _LDbitmap : %s\n", file ? file : "");
        }
        hostLog(kLogDiagnostic, "COPYbitmap : Source Bitmap already destroyed %x\n", src.handle);
        return a.answerFirst();
    }
    if (!dst.pixels) {
        hostLog(kLogDiagnostic, "COPYbitmap : Dest Bitmap already destroyed %x\n", dst.handle);
        return a.answerFirst();
    }
    Rect64 r;
    // The clip adjusts the rectangle in place, and copyPixels runs only when something is left of
    // it. An argument that is no integer copies nothing but still answers the destination, where
    // the hardware forms refuse it.
    if (readRect(a, &r) && ClipBlitRects(dst.width, dst.rows, src.width, src.rows, &r.x, &r.y,
                                         &r.sx, &r.sy, &r.w, &r.h))
        copyPixels(src, dst, r.x, r.y, r.sx, r.sy, r.w, r.h, r.key);
    return a.answerFirst();
}

// ---- hardware copies

// The first clip of a hardware copy, against the destination's extent:
// false when the rectangle starts beyond it. A negative destination start
// moves the source start by as much.
bool clipToDestination(Rect64& r, ll width, ll height) {
    // A start exactly at the edge passes: with width 100 and x 100 the width below becomes 0,
    // which clipToSource then turns down. The result of this clip must therefore go through
    // clipToSource before it is used.
    if (r.x > width || r.y > height) return false;
    if (r.x < 0) {
        r.sx += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.sy += r.y;
        r.y = 0;
    }
    // With an extent of 100, x 90 and a width of 20, 10 columns remain.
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
    // With a source 64 wide, sx 60 and a width of 20, 4 columns remain. A start beyond the source
    // makes the width negative, which the test below catches.
    r.w = std::min(r.w, width - r.sx);
    r.h = std::min(r.h, height - r.sy);
    return r.w > 0 && r.h > 0;
}

// The client extent of a live surface made current in 2D; false when it
// cannot be made current.
bool current2D(Machine* m, const SurfaceArg& s, win::Rect* client) {
    // This changes the thread's current context. A caller that measures two surfaces must call it
    // again for the one it then reads or draws, since the last call wins.
    std::uint32_t window = 0;
    return makeSurfaceCurrent2D(m, s.block, nullptr, &window, nullptr) &&
           win::getClientRect(window, client);
}

// Draws RGBA rows, bottom row first, with their top-left corner at (x, y)
// of the current surface. With an alpha reference only the pixels whose
// alpha equals it are drawn.
void drawRgba(const Rect64& r, const std::uint8_t* rgba, bool alphaTest, float reference) {
    // The position is the lower left corner, because glDrawPixels writes its rows upwards while y
    // counts down here: y 10 and height 20 start at 30. GL drops the whole image when the raster
    // position is outside the view volume.
    glRasterPos2i(static_cast<GLint>(r.x), static_cast<GLint>(r.y + r.h));
    if (alphaTest) {
        // The two callers mark the pixels to draw with opposite alphas, so the reference comes
        // from them. Blending is off so that a pixel that passes replaces what was there.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_EQUAL, reference);
        glDisable(GL_BLEND);
    }
    // At 4 bytes a pixel each row is already a multiple of 4, so the packed rows fit GL's default
    // unpack alignment.
    glDrawPixels(static_cast<GLsizei>(r.w), static_cast<GLsizei>(r.h), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
}

// Converts the clipped part of a 24-bit bitmap to RGBA in a buffer of its own, then draws it in
// the surface's back end through drawRgba. The arguments are checked before the context is
// touched, and a refusal therefore leaves the current context as it was.
int hardwareBitmap2Surface(NativeArgs& a) {
    if (anyAbsent(a)) return a.answerFirst();
    const SurfaceArg dst = a.object(kTarget, kSurfaces);
    const HostBitmap src = a.object(kSource, kHostBitmaps);
    Rect64 r;
    if (!dst || !src) return a.refuse();
    // A destroyed surface or bitmap: nothing to copy, the target answers.
    if (!dst.live() || !src.pixels) return a.answerFirst();
    if (!readRect(a, &r)) return a.refuse();
    // Filled by current2D, which has to come first in the test below since the clip reads it. A
    // client rectangle starts at 0, 0, so right and bottom are the width and height.
    win::Rect R{};
    // The window's last row is never drawn.
    if (!current2D(a.machine(), dst, &R) || !clipToDestination(r, R.right, R.bottom - 1) ||
        src.bits != 24 || !clipToSource(r, src.width, src.rows))
        return a.answerFirst();

    auto buffer = newBuffer(r.w, r.h, 4);
    if (!buffer) return a.answerFirst();
    const bool hasKey = r.key != -1;
    for (ll i = 0; i < r.h; i++) {
        const std::uint8_t* in = src.pixels + (r.sy + i) * src.stride + r.sx * 3;
        // The rows are turned over, as drawRgba wants the bottom one first: with 3 rows, source
        // row 0 goes to buffer row 2.
        std::uint8_t* out = &buffer[(r.h - 1 - i) * r.w * 4];
        for (ll j = 0; j < r.w; j++, in += 3, out += 4) {
            // The bitmap stores blue, green, red; GL is given red, green, blue.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // A pixel of the key colour gets alpha 0 and fails the test against 1.0 below; the
            // others get 255, which GL reads as exactly 1.0.
            out[3] = hasKey && packBytes(in) == r.key ? 0 : 255;
        }
    }
    clearLsbFirst();
    drawRgba(r, buffer.get(), hasKey, 1.0f);
    return a.answerFirst();
}

// Reads the clipped part of the surface into a packed RGB buffer, then writes it row by row into
// the bitmap. The bitmap is the destination here, so its extent clips first and the surface's
// client extent second. A bitmap that is not 24-bit is left unchanged.
int hardwareSurface2Bitmap(NativeArgs& a) {
    if (anyAbsent(a)) return a.answerFirst();
    const HostBitmap dst = a.object(kTarget, kHostBitmaps);
    const SurfaceArg src = a.object(kSource, kSurfaces);
    Rect64 r;
    if (!dst || !src) return a.refuse();
    if (!dst.pixels || !src.live()) return a.answerFirst();
    if (!readRect(a, &r)) return a.refuse();
    win::Rect R{};
    if (!clipToDestination(r, dst.width, dst.rows) || dst.bits != 24 ||
        !current2D(a.machine(), src, &R) || !clipToSource(r, R.right, R.bottom - 1))
        return a.answerFirst();

    auto buffer = newBuffer(r.w, r.h, 3);
    if (!buffer) return a.answerFirst();
    clearLsbFirst();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // The buffer has no padding: 5 pixels make rows of 15 bytes. With an alignment of 4, GL would
    // step 16 bytes a row and write past the end. The old value is saved and put back because it
    // belongs to the context, not to this copy.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Source y here is the lower edge's distance from the window's bottom.
    glReadPixels(static_cast<GLint>(r.sx), static_cast<GLint>(r.sy), static_cast<GLsizei>(r.w),
                 static_cast<GLsizei>(r.h), GL_RGB, GL_UNSIGNED_BYTE, buffer.get());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    const bool hasKey = r.key != -1;
    for (ll i = 0; i < r.h; i++) {
        // GL gives the bottom row first, so with 3 rows buffer row 2 is the top one and goes to
        // the bitmap's first row.
        const std::uint8_t* in = &buffer[(r.h - 1 - i) * r.w * 3];
        std::uint8_t* out = dst.pixels + (r.y + i) * dst.stride + r.x * 3;
        for (ll j = 0; j < r.w; j++, in += 3, out += 3) {
            // Put into the bitmap's byte order before the comparison, so the key has the same
            // 0x00BBGGRR form as in a copy from a bitmap.
            const std::uint8_t bgr[3] = {in[2], in[1], in[0]};
            if (hasKey && packBytes(bgr) == r.key) continue;
            std::memcpy(out, bgr, 3);
        }
    }
    return a.answerFirst();
}

// Goes through memory: the pixels are read with the source's context current and drawn with the
// destination's. Both surfaces are first made current once, just to learn their extents for the
// clips, and each is made current again right before its own step.
int hardwareSurface2Surface(NativeArgs& a) {
    if (anyAbsent(a)) return a.answerFirst();
    const SurfaceArg dst = a.object(kTarget, kSurfaces);
    const SurfaceArg src = a.object(kSource, kSurfaces);
    Rect64 r;
    if (!dst || !src) return a.refuse();
    if (!dst.live() || !src.live()) return a.answerFirst();
    if (!readRect(a, &r)) return a.refuse();
    win::Rect D{}, S{};
    if (!current2D(a.machine(), dst, &D) || !current2D(a.machine(), src, &S) ||
        !clipToDestination(r, D.right, D.bottom) || !clipToSource(r, S.right, S.bottom))
        return a.answerFirst();

    auto buffer = newBuffer(r.w, r.h, 4);
    if (!buffer) return a.answerFirst();
    if (!current2D(a.machine(), src, &S)) return a.answerFirst();
    // For the read below, a surface 480 high with sy 10 and height 20 starts at GL row 480 - 10 -
    // 20 = 450. The rows come bottom first, which is the order drawRgba takes, so nothing is
    // turned over. RGBA rows also need no change of the pack alignment.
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
        // 0xFF8000 becomes 0x0080FF, which is what a pixel of red 255, green 128 and blue 0 packs
        // to. Bits above the low 24 are kept, so a key that has them matches no pixel.
        const ll swapped = (k & 0xFF) << 16 | (k & 0xFF00) | ((k >> 16) & 0xFF) | (k & ~0xFFFFFFll);
        std::uint8_t* p = buffer.get();
        for (ll i = 0; i < r.w * r.h; i++, p += 4) {
            const ll packed = p[2] << 16 | p[1] << 8 | p[0];
            // The alpha that was read is overwritten: here the key colour gets 255 and the pixels
            // to draw get 0, the reverse of hardwareBitmap2Surface, and so the reference passed
            // below is 0.0.
            p[3] = packed == swapped ? 255 : 0;
        }
    }
    // The alpha test is set on the context that draws.
    if (!current2D(a.machine(), dst, &D)) return a.answerFirst();
    drawRgba(r, buffer.get(), hasKey, 0.0f);
    return a.answerFirst();
}

// The colour's low byte is red in both modes. Hardware mode clears the back buffer through GL,
// software mode writes the bitmap's bytes. A nil surface is answered in hardware mode but refused
// in software mode.
int FILLsurface(NativeArgs& a) {
    std::int32_t c = 0;
    if (gHardwareMode) {
        if (a.isNilOrMinusOne(0)) return a.answerFirst();
        const SurfaceArg s = a.object(0, kSurfaces);
        if (!s) return a.refuse();
        // A destroyed surface is left as it is, and answers.
        if (!s.live() || !a.checkInt(1, &c)) return a.answerFirst();
        // The context is switched only when another one is current; if that fails the surface is
        // answered unfilled.
        if (wgl::getCurrentContext() != s.context && !wgl::makeCurrent(s.deviceContext, s.context))
            return a.answerFirst();
        // The fill goes to the back buffer and is not seen until a later swap, as in BLTsurface or
        // BLTsurfaceFullScreen.
        glDrawBuffer(GL_BACK);
        // Scales a byte to GL's range of 0 to 1: 255 times this is 1, so 0x0000FF clears to full
        // red.
        const float k = 0.003921569f;
        glClearColor(static_cast<float>(c & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
                     static_cast<float>((c >> 16) & 0xFF) * k, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return a.answerFirst();
    }
    if (a.isNilOrMinusOne(0)) return a.refuse();
    const HostBitmap b = a.object(0, kHostBitmaps);
    if (!b) return a.refuse();
    if (!b.pixels || b.bits != 24 || !a.checkInt(1, &c)) return a.answerFirst();
    // Each cast keeps the low 8 bits: 0x00804020 gives blue 0x80, green 0x40 and red 0x20.
    const std::uint8_t blue = static_cast<std::uint8_t>(c >> 16);
    const std::uint8_t green = static_cast<std::uint8_t>(c >> 8);
    const std::uint8_t red = static_cast<std::uint8_t>(c);
    for (int y = 0; y < b.rows; y++) {
        // Rows start a stride apart, so the padding after the last pixel of a row is not written.
        std::uint8_t* p = b.pixels + static_cast<std::size_t>(y) * b.stride;
        for (int x = 0; x < b.width; x++, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    return a.answerFirst();
}

// Has three outcomes: a pair of numbers when the size is known, a pair of nils for a nil bitmap in
// software mode, and a single nil for the rest, such as a destroyed surface.
int GETsurfaceSize(NativeArgs& a) {
    std::int32_t width = 0, height = 0;
    bool sized = false, nilPair = false;
    if (gHardwareMode) {
        const SurfaceArg s = a.isNilOrMinusOne(0) ? SurfaceArg{} : a.object(0, kSurfaces);
        win::Rect r{};
        if (s && s.live()) {
            // The size is taken from the window alone, so it is answered whether or not the
            // context could be made current.
            makeSurfaceCurrent2D(a.machine(), s.block, nullptr, nullptr, nullptr);
            if (win::getClientRect(s.window, &r)) {
                width = r.right;
                height = r.bottom;
                sized = true;
            }
        }
    } else if (a.isNilOrMinusOne(0)) {
        hostLog(kLogError, "GetBitmapWSize : Bitmap object is NIL\n");
        nilPair = true;
    } else {
        const HostBitmap b = a.object(0, kHostBitmaps);
        if (b && b.pixels) {
            width = static_cast<std::int32_t>(b.words[BitmapRecord::kWidth]);
            height = static_cast<std::int32_t>(b.words[BitmapRecord::kHeight]);
            sized = true;
        }
    }
    // A failed push or fold answers -1.
    if (!sized && !nilPair) return a.answerNil() != 0 ? -1 : 0;
    const int status =
        a.answerTuple({sized ? IntValue(width) : NIL_VALUE, sized ? IntValue(height) : NIL_VALUE});
    return status != 0 ? -1 : 0;
}

// Hardware mode moves the surface's own child window into place and swaps its buffers; software
// mode copies the bitmap's pixels into the window with GDI. Both answer the window, and the source
// x and y count only in the second.
int BLTsurface(NativeArgs& a) {
    // These names hide those of CopyArg inside this function, because the order differs: the
    // window comes first, the surface is argument 3, and there is no key.
    enum : int { kWindow, kX, kY, kSurface, kSourceX, kSourceY, kWidth, kHeight };
    std::int32_t x = 0, y = 0, sx = 0, sy = 0;
    int width = 0, height = 0;

    if (gHardwareMode) {
        // An absent window or surface is refused here, while the software branch answers the
        // window argument instead.
        if (a.isNilOrMinusOne(kWindow) || a.isNilOrMinusOne(kSurface)) return a.refuse();
        const SurfaceArg s = a.object(kSurface, kSurfaces);
        const HostWindow target = a.object(kWindow, kHostWindows);
        if (!s || s.fullscreen() || !s.live() || !target || !a.checkInt(kX, &x) ||
            !a.checkInt(kY, &y) || !windowSideArg(a.word(kWidth), &width) ||
            !windowSideArg(a.word(kHeight), &height))
            return a.refuse();
        // The surface's window is given a new parent only when the target changes, so showing
        // frame after frame in one window does not repeat it.
        if (win::getParent(s.window) != target.window) {
            win::setParent(s.window, target.window);
            win::showWindow(s.window, win::SHOW_NORMAL);
        }
        win::moveWindow(s.window, x, y, width, height, true);
        if (wgl::getCurrentContext() != s.context) wgl::makeCurrent(s.deviceContext, s.context);
        // The swap comes after the move, so the frame appears at the new place and size.
        wgl::swapBuffers(s.deviceContext);
        // The class cursor follows the target window's while the cursor is
        // over the surface (a rectangle test: hidden parents do not matter).
        win::Point p{};
        if (win::getCursorPos(&p) && win::windowContainsPoint(s.window, p)) {
            // A window record without a cursor of its own falls back to the system arrow.
            std::uint32_t wanted =
                target.cursor ? target.cursor : win::loadCursor(0, win::CURSOR_ARROW);
            // Compared first, so the window class is changed only when the cursor really differs.
            if (static_cast<std::uint32_t>(win::getClassLong(s.window, win::CLASS_LONG_CURSOR)) !=
                wanted)
                win::setClassLong(s.window, win::CLASS_LONG_CURSOR,
                                  static_cast<std::int32_t>(wanted));
        }
        return a.answerFirst();
    }

    if (a.isNilOrMinusOne(kSurface) || a.isNilOrMinusOne(kWindow)) return a.answerFirst();
    const HostBitmap b = a.object(kSurface, kHostBitmaps);
    const HostWindow target = a.object(kWindow, kHostWindows);
    if (!b || !b.pixels || !target || !a.checkInt(kX, &x) || !a.checkInt(kY, &y) ||
        !a.checkInt(kSourceX, &sx) || !a.checkInt(kSourceY, &sy) ||
        !windowSideArg(a.word(kWidth), &width) || !windowSideArg(a.word(kHeight), &height))
        return a.refuse();
    // Taken from the target window and given back to the same window below; the path from here to
    // the release has no early return, so neither context is leaked.
    gdi::Hdc dc = gdi::getDC(target.window);
    gdi::Hdc mem = gdi::createCompatibleDC(dc);
    gdi::Hgdiobj old = gdi::selectObject(mem, b.gdiBitmap);
    // When the bitmap cannot be selected nothing is copied, but the contexts are still given back
    // and the window is answered.
    if (old) {
        gdi::bitBlt(dc, x, y, width, height, mem, sx, sy, gdi::ROP_SRCCOPY);
        gdi::selectObject(mem, old);
    }
    gdi::deleteDC(mem);
    gdi::releaseDC(target.window, dc);
    return a.answerFirst();
}

int BLTsurfaceFullScreen(NativeArgs& a) {
    SurfaceArg s;
    // A result other than nil means that s was read and is a live fullscreen surface, so its
    // device context is there for the swap. In the other cases s may be empty and must not be
    // used.
    const Word object = fullscreenWindowObject(a.machine(), a.word(0), &s);
    if (object != NIL_VALUE) wgl::swapBuffers(s.deviceContext);
    return a.answer(object);
}

// The three copy natives share one software form, since both sides are bitmaps there; hardware
// mode needs a separate one for each direction.
int Bitmap2Surface(NativeArgs& a) {
    return gHardwareMode ? hardwareBitmap2Surface(a) : copyBitmapRect(a);
}
int Surface2Bitmap(NativeArgs& a) {
    return gHardwareMode ? hardwareSurface2Bitmap(a) : copyBitmapRect(a);
}
int Surface2Surface(NativeArgs& a) {
    return gHardwareMode ? hardwareSurface2Surface(a) : copyBitmapRect(a);
}

// The three copy rows must keep CopyArg's order, target at 0 and key at 8, because the functions
// read their arguments by those positions; _BLTsurface follows the enum inside BLTsurface.
// GETsurfaceSize is the one row marked Pushed, as it pushes its answer itself and gives back just
// 0 or -1.
const NativeRow kTransferNativeRows[] = {
    native<FILLsurface, 2>("_FILLsurface", "fun [ObjSurface I] ObjSurface",
                           "Fills the whole surface with a colour given as 0x00BBGGRR (0x0000FF "
                           "is red) and answers the surface; nothing is filled for a destroyed "
                           "surface or a nil colour."),
    native<GETsurfaceSize, 1, AnswerForm::Pushed>(
        "_GETsurfaceSize", "fun [ObjSurface] [I I]",
        "Answers [width height] of the surface in pixels. A nil surface answers nil in "
        "hardware mode, and [nil nil] with the log line \"GetBitmapWSize : Bitmap object is "
        "NIL\" in software mode."),
    native<BLTsurface, 8>(
        "_BLTsurface", "fun [ObjWin I I ObjSurface I I I I] ObjWin",
        "Shows a surface's frame in a window and answers the window. Arguments: the window, "
        "x and y in it, the surface, source x and y in the surface, width and height, all in "
        "pixels. In hardware mode the surface's window is moved to that rectangle of the "
        "window (source x and y are not used); nil for a fullscreen or destroyed surface. In "
        "software mode the bitmap's rectangle is copied; a nil surface answers the window."),
    native<BLTsurfaceFullScreen, 1>("_BLTsurfaceFullScreen", "fun [ObjSurface] ObjWin",
                                    "Shows the last frame drawn in a fullscreen surface and "
                                    "answers its window object; nil for a windowed surface."),
    native<Bitmap2Surface, 9>(
        "_Bitmap2Surface", "fun [ObjSurface I I ObjBitmap I I I I I] ObjSurface",
        "Copies a rectangle of a bitmap (24-bit; software mode also takes 8-bit ones) onto a "
        "surface and answers the surface. "
        "Arguments: the surface, x and y in it, the bitmap, source x and y, width, height "
        "(pixels, y down), and a colour key 0x00BBGGRR whose pixels are not copied (-1 or "
        "nil: none). The rectangle is clipped to both; in hardware mode the surface's last "
        "row is not drawn. Nil or -1 for any other argument copies nothing."),
    native<Surface2Bitmap, 9>(
        "_Surface2Bitmap", "fun [ObjBitmap I I ObjSurface I I I I I] ObjBitmap",
        "Copies a rectangle of a surface into a 24-bit bitmap and answers the bitmap. "
        "Arguments: the bitmap, x and y in it, the surface, source x and y, width, height "
        "(pixels), and a colour key 0x00BBGGRR whose pixels are not written (-1 or nil: "
        "none). In hardware mode source y counts from the surface's bottom edge to the "
        "rectangle's lower edge; in software mode from the top, as x and y do."),
    native<Surface2Surface, 9>(
        "_Surface2Surface", "fun [ObjSurface I I ObjSurface I I I I I] ObjSurface",
        "Copies a rectangle of one surface onto another and answers the destination. "
        "Arguments: the destination, x and y in it, the source, source x and y, width, "
        "height (pixels, y down), and a colour key whose pixels are not copied (-1 or nil: "
        "none): 0xRRGGBB in hardware mode but 0x00BBGGRR in software mode."),
};

}  // namespace

NativeRows transferNativeRows() { return kTransferNativeRows; }
