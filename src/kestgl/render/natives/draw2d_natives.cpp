#include "render/natives/draw2d_natives.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <numbers>
#include <set>
#include <vector>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "host/units.h"
#include "session/session_args.h"
#include "surface/surface.h"
#include "wgl/wgl.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace {

using tark::BlockRef;
using tark::HandleOf;
using tark::IntOf;
using tark::IsRef;

constexpr int kGdiStyleNone = 2;
constexpr int kMaxGdiPoints = 1024;
// OpenGL texts draw their first bytes only, up to this many.
constexpr int kMaxGlTextBytes = 1024;
// Circles are fans of 2r vertices up to this many; larger ones keep it.
constexpr long long kMaxCircleVertices = 8192;

int clampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

void glColour(std::int32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    glColor4f((u & 0xFF) * units::kByteToUnit, ((u >> 8) & 0xFF) * units::kByteToUnit,
              ((u >> 16) & 0xFF) * units::kByteToUnit, 1.0f);
}

// The target of an OpenGL path, made current with the pixel projection.
bool glTarget(Machine* m, Word target, std::uint32_t* deviceContext = nullptr) {
    SurfaceArg s;
    if (target == NIL_VALUE || !readSurface(m, target, &s)) return false;
    return makeSurfaceCurrent2D(m, s.block, deviceContext, nullptr, nullptr);
}

// Points [x y] of a script array; false when the array is shorter than
// count or any point is nil, short or not made of integers.
bool readPoints(Machine* m, Word array, long long count, std::vector<gdi::Point>* out) {
    auto& h = Host();
    if (!IsRef(array) || count < 0 || count > h.HostBlockSize(m, HandleOf(array))) return false;
    out->clear();
    out->reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const Word p = h.HostFetchField(m, HandleOf(array), static_cast<int>(i));
        if (!IsRef(p) || h.HostBlockSize(m, HandleOf(p)) < 2) return false;
        const Word x = h.HostFetchField(m, HandleOf(p), 0);
        const Word y = h.HostFetchField(m, HandleOf(p), 1);
        if (IsRef(x) || IsRef(y) || x == NIL_VALUE || y == NIL_VALUE) return false;
        out->push_back({IntOf(x), IntOf(y)});
    }
    return true;
}

// A font object: its data tuple and the window-layer font in word 3 of the
// record in field 2.
bool fontArg(Machine* m, Word font, BlockHandle* tuple, std::uint32_t* handle) {
    auto& h = Host();
    if (!IsRef(font) || h.HostBlockSize(m, HandleOf(font)) < 4) return false;
    const Word record = h.HostFetchField(m, HandleOf(font), 2);
    if (!IsRef(record) || h.HostBlockSize(m, HandleOf(record)) < 4) return false;
    *tuple = HandleOf(font);
    *handle = h.HostFetchField(m, HandleOf(record), 3);
    return true;
}

// The bytes and the length of a string argument; nil is the empty text.
void textArg(Machine* m, Word value, const char** bytes, int* length) {
    *bytes = stringArg(m, value);
    *length = *bytes ? Host().HostStringLength(m, HandleOf(value)) : 0;
    if (!*bytes || *length < 0) {
        *bytes = "";
        *length = 0;
    }
}

// ---- font caches: kept for the module's life, since font objects tell
// the module nothing when they go.

struct CachePool {
    std::deque<FontCache> caches;
    std::set<const FontCache*> live;
};
CachePool& pool() {
    static CachePool p;
    return p;
}

// Selects the font, makes its 256 glyph lists (every byte has its own) and
// attaches the cache to the font tuple. Null when the font cannot be
// selected or the cache block cannot be had.
const FontCache* buildCache(Machine* m, BlockHandle fontTuple, std::uint32_t font, gdi::Hdc dc) {
    auto& h = Host();
    const gdi::Hgdiobj previous = gdi::selectObject(dc, font);
    if (!previous) return nullptr;
    const BlockHandle block = h.HostAllocBlock(m, 2, tark::BLOCK_RAW);
    if (block == -1) {
        gdi::selectObject(dc, previous);
        return nullptr;
    }
    FontCache& cache = pool().caches.emplace_back();
    pool().live.insert(&cache);
    h.HostStoreField(m, block, 0, 0);
    h.HostStoreField(m, block, 1, reinterpret_cast<Word>(&cache));
    h.HostStoreField(m, fontTuple, 3, BlockRef(block));
    GLuint base = glGenLists(256);
    if (base && !wgl::useFontBitmaps(dc, 0, 256, base)) {
        glDeleteLists(base, 256);
        base = 0;
    }
    cache.listBase = static_cast<int>(base);
    gdi::TextMetrics metrics;
    if (gdi::getTextMetrics(dc, &metrics)) {
        cache.height = metrics.height;
        cache.ascent = metrics.ascent;
    }
    gdi::selectObject(dc, previous);
    return &cache;
}

// ---- GDI targets

struct GdiTarget {
    gdi::Hdc dc = 0;
    win::Hwnd window = 0;  // for a window's context
    gdi::Hgdiobj previousBitmap = 0;
    int kind = -1;  // of the data tuple, -1 when it has none
};

int kindOf(Machine* m, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kHostTupleFields) return -1;
    const Word k = h.HostFetchField(m, HandleOf(value), 0);
    return IsRef(k) ? -1 : IntOf(k);
}

// A context drawing into a window object or a bitmap object; dc stays 0
// for anything else, or a destroyed one.
GdiTarget openTarget(Machine* m, Word value, bool bitmapOnly = false) {
    GdiTarget t;
    t.kind = kindOf(m, value);
    if (t.kind == tark::HOST_OBJECT_WINDOW && !bitmapOnly) {
        std::uint32_t window = 0;
        if (readHostWindow(m, value, &window, nullptr)) {
            t.window = window;
            t.dc = gdi::getDC(window);
        }
    } else if (t.kind == tark::HOST_OBJECT_BITMAP) {
        HostBitmap b;
        if (readHostBitmap(m, value, &b) && b.pixels && b.gdiBitmap) {
            t.dc = gdi::createCompatibleDC(0);
            t.previousBitmap = t.dc ? gdi::selectObject(t.dc, b.gdiBitmap) : 0;
            if (!t.previousBitmap && t.dc) {
                gdi::deleteDC(t.dc);
                t.dc = 0;
            }
        }
    }
    return t;
}

void closeTarget(GdiTarget& t) {
    if (!t.dc) return;
    if (t.window) {
        gdi::releaseDC(t.window, t.dc);
    } else {
        gdi::selectObject(t.dc, t.previousBitmap);
        gdi::deleteDC(t.dc);
    }
    t.dc = 0;
}

// A pen and a brush made for one shape, selected while it is drawn.
class ShapeTools {
public:
    ShapeTools(gdi::Hdc dc, int outlineStyle, int outlineWidth, std::int32_t outlineColour,
               int fillStyle, std::int32_t fillColour)
        : dc_(dc) {
        if (outlineWidth > 0 && outlineStyle != kGdiStyleNone)
            pen_ = gdi::createPen(gdi::PEN_SOLID, outlineWidth,
                                  static_cast<std::uint32_t>(outlineColour));
        if (fillStyle != kGdiStyleNone)
            brush_ = gdi::createSolidBrush(static_cast<std::uint32_t>(fillColour));
        previousPen_ =
            gdi::selectObject(dc, pen_ ? pen_ : gdi::getStockObject(gdi::STOCK_NULL_PEN));
        previousBrush_ =
            gdi::selectObject(dc, brush_ ? brush_ : gdi::getStockObject(gdi::STOCK_NULL_BRUSH));
    }
    ~ShapeTools() {
        if (previousPen_) gdi::selectObject(dc_, previousPen_);
        if (previousBrush_) gdi::selectObject(dc_, previousBrush_);
        if (pen_) gdi::deleteObject(pen_);
        if (brush_) gdi::deleteObject(brush_);
    }
    ShapeTools(const ShapeTools&) = delete;
    ShapeTools& operator=(const ShapeTools&) = delete;

private:
    gdi::Hdc dc_;
    gdi::Hpen pen_ = 0;
    gdi::Hbrush brush_ = 0;
    gdi::Hgdiobj previousPen_ = 0, previousBrush_ = 0;
};

void glCircleFan(double cx, double cy, long long r) {
    const long long n = std::min(2 * r, kMaxCircleVertices);
    const double step = n == 2 * r ? std::numbers::pi / static_cast<double>(r)
                                   : 2 * std::numbers::pi / static_cast<double>(n);
    glBegin(GL_TRIANGLE_FAN);
    for (long long i = 0; i < n; ++i) {
        const double a = static_cast<double>(i) * step;
        glVertex2d(cx + static_cast<double>(r) * std::sin(a),
                   cy + static_cast<double>(r) * std::cos(a));
    }
    glEnd();
}

void glCircleLoop(double cx, double cy, long long r) {
    const long long n = std::min(r / 2, kMaxCircleVertices);
    const double step = n == r / 2 ? 4 * std::numbers::pi / static_cast<double>(r)
                                   : 2 * std::numbers::pi / static_cast<double>(n);
    glBegin(GL_LINE_LOOP);
    for (long long i = 0; i < n; ++i) {
        const double a = static_cast<double>(i) * step;
        glVertex2d(cx + static_cast<double>(r) * std::sin(a),
                   cy + static_cast<double>(r) * std::cos(a));
    }
    glEnd();
}

// ---- OpenGL paths

// A filled shape in the colour: culling is off while it is drawn, since a
// frame leaves it on and the shapes turn either way on screen.
template <class Draw>
void glFilled(std::int32_t colour, Draw draw) {
    glDisable(GL_CULL_FACE);
    glColour(colour);
    draw();
    glEnable(GL_CULL_FACE);
}

// An outline or a line in the colour and width; later lines are 1 wide.
template <class Draw>
void glOutlined(std::int32_t colour, std::int32_t width, Draw draw) {
    glColour(colour);
    glLineWidth(static_cast<GLfloat>(width));
    draw();
    glLineWidth(1.0f);
}

int rectangleGL(Machine* m) {
    Word a[10];
    takeArgs(m, a, 10);
    if (!glTarget(m, a[0])) return 0;
    const double x = IntOf(a[1]), y = IntOf(a[2]), w = IntOf(a[3]), h = IntOf(a[4]);
    // The outline takes the fill colour as well.
    const std::int32_t colour = IntOf(a[9]);
    if (IntOf(a[8]) != 0) {
        glFilled(colour, [&] {
            glShadeModel(GL_FLAT);
            glBegin(GL_QUADS);
            glVertex2d(x + w, y);
            glVertex2d(x + w, y + h);
            glVertex2d(x, y + h);
            glVertex2d(x, y);
            glEnd();
        });
    }
    if (IntOf(a[5]) != 0) {
        glOutlined(colour, IntOf(a[6]), [&] {
            glBegin(GL_LINE_LOOP);
            glVertex2d(x, y);
            glVertex2d(x + w, y);
            glVertex2d(x + w, y + h);
            glVertex2d(x, y + h);
            glEnd();
        });
    }
    return 0;
}

int lineGL(Machine* m) {
    Word a[8];
    takeArgs(m, a, 8);
    if (!glTarget(m, a[0]) || IntOf(a[5]) == 0) return 0;
    glOutlined(IntOf(a[7]), IntOf(a[6]), [&] {
        glBegin(GL_LINES);
        glVertex2i(IntOf(a[1]), IntOf(a[2]));
        glVertex2i(IntOf(a[3]), IntOf(a[4]));
        glEnd();
    });
    return 0;
}

int circleGL(Machine* m) {
    Word a[9];
    takeArgs(m, a, 9);
    if (!glTarget(m, a[0])) return 0;
    const double cx = IntOf(a[1]), cy = IntOf(a[2]);
    const long long r = IntOf(a[3]);
    const std::int32_t colour = IntOf(a[8]);
    glColour(colour);
    if (IntOf(a[7]) != 0)
        glFilled(colour, [&] {
            if (r > 0) glCircleFan(cx, cy, r);
        });
    if (IntOf(a[4]) != 0)
        glOutlined(colour, IntOf(a[5]), [&] {
            if (r >= 2) glCircleLoop(cx, cy, r);
        });
    return 0;
}

void drawTextGL(Machine* m, const Word* a) {
    for (int i : {1, 2, 3, 5, 6})
        if (tark::IsNilOrMinusOne(a[i])) return;
    std::uint32_t dc = 0;
    BlockHandle fontTuple = -1;
    std::uint32_t font = 0;
    if (!glTarget(m, a[0], &dc) || !fontArg(m, a[1], &fontTuple, &font)) return;
    const FontCache* cache = fontCacheOf(m, a[1]);
    if (!cache) cache = buildCache(m, fontTuple, font, dc);
    if (!cache || cache->listBase == 0) return;
    const char* text = nullptr;
    int length = 0;
    textArg(m, a[6], &text, &length);
    GLint previousBase = 0;
    glGetIntegerv(GL_LIST_BASE, &previousBase);
    glColour(IntOf(a[5]));
    glRasterPos2i(IntOf(a[2]), clampInt(static_cast<long long>(IntOf(a[3])) + cache->ascent));
    glListBase(static_cast<GLuint>(cache->listBase));
    glCallLists(std::min(length, kMaxGlTextBytes), GL_UNSIGNED_BYTE, text);
    glListBase(static_cast<GLuint>(previousBase));
    glEnable(GL_CULL_FACE);
}

int textGL(Machine* m) {
    // Read in place: the cache block is allocated while the font must
    // still be reachable from the stack.
    Word a[7];
    for (int i = 0; i < 7; ++i) a[i] = Host().HostGetStack(m, 6 - i);
    drawTextGL(m, a);
    for (int i = 0; i < 6; ++i) Host().HostPop(m);
    return 0;
}

int polyGL(Machine* m) {
    Word a[8];
    takeArgs(m, a, 8);
    const long long count = IntOf(a[1]);
    std::vector<gdi::Point> points;
    if (count < 3 || !readPoints(m, a[2], count, &points) || !glTarget(m, a[0])) return 0;
    const std::int32_t colour = IntOf(a[7]);
    if (IntOf(a[6]) != 0)
        glFilled(colour, [&] {
            glBegin(GL_TRIANGLE_FAN);
            for (const gdi::Point& p : points) glVertex2i(p.x, p.y);
            glVertex2i(points[0].x, points[0].y);
            glEnd();
        });
    if (IntOf(a[3]) != 0)
        glOutlined(colour, IntOf(a[4]), [&] {
            glBegin(GL_LINE_LOOP);
            for (const gdi::Point& p : points) glVertex2i(p.x, p.y);
            glEnd();
        });
    return 0;
}

// ---- GDI paths

// One shape on a GDI target, with a pen and a brush made from the five
// style arguments at `style`: outline style, width and colour, fill style
// and colour.
template <class Draw>
void drawShapeGDI(Machine* m, Word target, const Word* style, Draw draw, bool bitmapOnly = false) {
    GdiTarget t = openTarget(m, target, bitmapOnly);
    if (!t.dc) return;
    {
        ShapeTools tools(t.dc, IntOf(style[0]), IntOf(style[1]), IntOf(style[2]), IntOf(style[3]),
                         IntOf(style[4]));
        draw(t.dc);
    }
    closeTarget(t);
}

int rectangleGDI(Machine* m) {
    Word a[10];
    takeArgs(m, a, 10);
    if (a[0] == NIL_VALUE) {
        Host().HostLog(kLogError, "DrawRectangle : Buffer is NIL\n");
        return 0;
    }
    drawShapeGDI(m, a[0], a + 5, [&](gdi::Hdc dc) {
        const long long x = IntOf(a[1]), y = IntOf(a[2]);
        gdi::rectangle(dc, clampInt(x), clampInt(y), clampInt(x + IntOf(a[3])),
                       clampInt(y + IntOf(a[4])));
    });
    return 0;
}

int lineGDI(Machine* m) {
    Word a[8];
    takeArgs(m, a, 8);
    GdiTarget t = a[0] == NIL_VALUE ? GdiTarget{} : openTarget(m, a[0]);
    if (!t.dc) return 0;
    const gdi::Point ends[2] = {{IntOf(a[1]), IntOf(a[2])}, {IntOf(a[3]), IntOf(a[4])}};
    if (ends[0].x == ends[1].x && ends[0].y == ends[1].y) {
        gdi::setPixel(t.dc, ends[0].x, ends[0].y, static_cast<std::uint32_t>(IntOf(a[7])));
    } else {
        // The pen's style and width; a line has nothing to fill.
        ShapeTools tools(t.dc, IntOf(a[5]), IntOf(a[6]), IntOf(a[7]), kGdiStyleNone, 0);
        gdi::polygon(t.dc, ends, 2);
    }
    closeTarget(t);
    return 0;
}

int circleGDI(Machine* m) {
    Word a[9];
    takeArgs(m, a, 9);
    if (a[0] == NIL_VALUE) {
        Host().HostLog(kLogError, "DrawCircle : Buffer is NIL\n");
        return 0;
    }
    drawShapeGDI(m, a[0], a + 4, [&](gdi::Hdc dc) {
        const long long cx = IntOf(a[1]), cy = IntOf(a[2]), r = IntOf(a[3]);
        gdi::ellipse(dc, clampInt(cx - r), clampInt(cy - r), clampInt(cx + r), clampInt(cy + r));
    });
    return 0;
}

std::uint32_t alignmentOf(std::int32_t flags) {
    std::uint32_t align = gdi::TA_LEFT | gdi::TA_TOP;
    if (flags & 0x01) align |= gdi::TA_BASELINE;
    if (flags & 0x02) align |= gdi::TA_BOTTOM;
    if (flags & 0x08) align |= gdi::TA_CENTER;
    if (flags & 0x20) align |= gdi::TA_RIGHT;
    return align;
}

int textGDI(Machine* m) {
    Word a[7];
    takeArgs(m, a, 7);
    if (a[0] == NIL_VALUE) return 0;
    GdiTarget t = openTarget(m, a[0]);
    if (!t.dc) {
        if (t.kind != tark::HOST_OBJECT_WINDOW && t.kind != tark::HOST_OBJECT_BITMAP)
            Host().HostLog(kLogError, "TextOut : Parameter Win/Bitmap is type %d\n", t.kind);
        return 0;
    }
    const char* text = nullptr;
    int length = 0;
    textArg(m, a[6], &text, &length);
    // No font (nil, or not a font object): the context keeps its own.
    BlockHandle tuple = -1;
    std::uint32_t font = 0;
    const gdi::Hgdiobj previousFont =
        fontArg(m, a[1], &tuple, &font) ? gdi::selectObject(t.dc, font) : 0;
    gdi::setTextColor(t.dc, static_cast<std::uint32_t>(IntOf(a[5])));
    const int previousMode = gdi::setBkMode(t.dc, gdi::BK_TRANSPARENT);
    gdi::setTextAlign(t.dc, alignmentOf(IntOf(a[4])));
    if (!gdi::textOut(t.dc, IntOf(a[2]), IntOf(a[3]), text, length))
        Host().HostLog(kLogError, "Error in Text Out\n");
    if (previousMode) gdi::setBkMode(t.dc, previousMode);
    if (previousFont) gdi::selectObject(t.dc, previousFont);
    closeTarget(t);
    return 0;
}

int polyGDI(Machine* m) {
    auto& h = Host();
    Word a[8];
    takeArgs(m, a, 8);
    if (a[0] == NIL_VALUE || !IsRef(a[2])) {
        h.HostLog(kLogError, "(ERR) _DRAWpoly: Array of points empty or object bitmap nil\n");
        return answerNil(m);
    }
    const int size = h.HostBlockSize(m, HandleOf(a[2]));
    const int count = IntOf(a[1]);
    if (count <= 0 || count > kMaxGdiPoints || count > size) {
        h.HostLog(kLogError,
                  "(ERR) _Drawpoly : polygon size is wrong. ARRAY SIZE = %d , POINTS = %d \n", size,
                  count);
        return 0;
    }
    std::vector<gdi::Point> points;
    if (!readPoints(m, a[2], count, &points)) return 0;
    drawShapeGDI(
        m, a[0], a + 3, [&](gdi::Hdc dc) { gdi::polygon(dc, points.data(), count); }, true);
    return 0;
}

}  // namespace

const FontCache* fontCacheOf(Machine* m, Word font) {
    auto& h = Host();
    if (!IsRef(font) || h.HostBlockSize(m, HandleOf(font)) < 4) return nullptr;
    const Word block = h.HostFetchField(m, HandleOf(font), 3);
    if (!IsRef(block) || h.HostBlockSize(m, HandleOf(block)) != 2) return nullptr;
    const auto* cache = reinterpret_cast<const FontCache*>(h.HostFetchField(m, HandleOf(block), 1));
    return pool().live.count(cache) ? cache : nullptr;
}

int SDRAWrectangle(Machine* m) { return gHardwareMode ? rectangleGL(m) : rectangleGDI(m); }
int SDRAWline(Machine* m) { return gHardwareMode ? lineGL(m) : lineGDI(m); }
int SDRAWcircle(Machine* m) { return gHardwareMode ? circleGL(m) : circleGDI(m); }
int SDRAWtext(Machine* m) { return gHardwareMode ? textGL(m) : textGDI(m); }
int SDRAWpoly(Machine* m) { return gHardwareMode ? polyGL(m) : polyGDI(m); }

namespace {

const NativeRow kDraw2dNativeRows[] = {
    native("_SDRAWrectangle", SDRAWrectangle, 10, "fun [ObjSurface I I I I I I I I I] ObjSurface"),
    native("_SDRAWline", SDRAWline, 8, "fun [ObjSurface I I I I I I I] ObjSurface"),
    native("_SDRAWcircle", SDRAWcircle, 9, "fun [ObjSurface I I I I I I I I] ObjSurface"),
    native("_SDRAWtext", SDRAWtext, 7, "fun [ObjSurface ObjFont I I I I S] ObjSurface"),
    native("_SDRAWpoly", SDRAWpoly, 8, "fun [ObjSurface I tab[I I] I I I I I] ObjSurface"),
};

}  // namespace

NativeRows draw2dNativeRows() { return kDraw2dNativeRows; }
