/*
 * Draws rectangles, lines, circles, texts and polygons for scripts, through OpenGL when
 * gHardwareMode is set and through GDI otherwise. Each native has one function per mode, both
 * reading the same argument positions, and a dispatcher near the end picks one at each call. Both
 * first refuse arguments that have an object's layout but are not accepted as that object. The
 * OpenGL side then makes the surface current and sends immediate-mode vertices; the GDI side opens
 * a device context, selects its tools or font, draws, puts the old ones back and closes the
 * context.
 */
#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "host/units.h"
#include "render/natives/engine_rows.h"
#include "render/natives/font_args.h"
#include "surface/natives/surface_args.h"
#include "surface/surface.h"
#include "wgl/wgl.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace {

using tark::IsRef;

// The style that leaves out an outline or a fill in the GDI paths. The OpenGL paths test for 0
// instead, so the same number can mean different things in the two modes.
constexpr int kGdiStyleNone = 2;
// Holds for the GDI polygon; the OpenGL one is limited by the length of its array.
constexpr int kMaxGdiPoints = 1024;
// OpenGL texts draw their first bytes only, up to this many.
constexpr int kMaxGlTextBytes = 1024;
// Circles are fans of 2r vertices up to this many; larger ones keep it.
constexpr long long kMaxCircleVertices = 8192;

// Callers add coordinates as long long and clamp the sum: x = 2147483647 with a width of 10 stays
// at INT_MAX, where an int sum would overflow.
int clampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Red is the low byte: 0x000080FF gives red 255, green 128 and blue 0. The top byte is ignored and
// alpha is 1. The cast to unsigned keeps the shifts free of the sign.
void glColour(std::int32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    glColor4f((u & 0xFF) * units::kByteToUnit, ((u >> 8) & 0xFF) * units::kByteToUnit,
              ((u >> 16) & 0xFF) * units::kByteToUnit, 1.0f);
}

// The target of an OpenGL path (the first argument), made current with the
// pixel projection.
bool glTarget(const NativeArgs& a, std::uint32_t* deviceContext = nullptr) {
    // drawTextGL is the caller that asks for the device context, because glyph lists are made from
    // it.
    const SurfaceArg s = a.object(0, kSurfaces);
    return s && makeSurfaceCurrent2D(a.machine(), s.block, deviceContext, nullptr, nullptr);
}

// Points [x y] of a script array; false when the array is shorter than
// count or any point is nil, short or not made of integers.
bool readPoints(Machine* m, Word array, long long count, std::vector<gdi::Point>* out) {
    // Checked before the allocation: a negative count would turn into a huge size, and a large one
    // is held to the array's real length.
    if (count < 0 || count > fieldCount(m, array)) return false;
    std::vector<Word> cells(static_cast<std::size_t>(count));
    if (!checkTupleAtLeast(m, array, static_cast<int>(count), cells.data())) return false;
    out->clear();
    out->reserve(cells.size());
    for (Word p : cells) {
        Word xy[2];
        std::int32_t x = 0, y = 0;
        // A bad point ends the read with the earlier points still in the output, so callers use
        // the list on true only.
        if (!checkTupleAtLeast(m, p, 2, xy) || !checkInt(xy[0], &x) || !checkInt(xy[1], &y)) {
            return false;
        }
        out->push_back({x, y});
    }
    return true;
}

// The bytes and the length of a string argument; nil is the empty text.
void textArg(const NativeArgs& a, int i, const char** bytes, int* length) {
    const std::uint8_t* text = nullptr;
    std::uint32_t n = 0;
    // Whatever the check refuses is drawn as an empty text. The length goes along with the bytes,
    // and the callers pass it on instead of looking for a terminator.
    if (!a.checkByteString(i, &text, &n)) {
        *bytes = "";
        *length = 0;
        return;
    }
    *bytes = reinterpret_cast<const char*>(text);
    *length = static_cast<int>(n);
}

// Selects the font, makes its 256 glyph lists (every byte has its own) and
// attaches the cache to the font object. Null when the font cannot be
// selected or the cache block cannot be had.
const FontCache* buildCache(Machine* m, const HostFont& font, gdi::Hdc dc) {
    // The glyph lists and the metrics are both read from the font selected in the context. The
    // previous one is put back on every way out after this point.
    const gdi::Hgdiobj previous = gdi::selectObject(dc, font.font);
    if (!previous) return nullptr;
    FontCache* cache = attachFontCache(m, font);
    if (!cache) {
        gdi::selectObject(dc, previous);
        return nullptr;
    }
    // glGenLists answers 0 on failure, so 0 stands for having no lists. It is stored in the cache
    // as it is, and drawTextGL draws nothing when it finds it.
    GLuint base = glGenLists(256);
    if (base && !wgl::useFontBitmaps(dc, 0, 256, base)) {
        glDeleteLists(base, 256);
        base = 0;
    }
    cache->listBase = static_cast<int>(base);
    gdi::TextMetrics metrics;
    // The ascent is kept because drawTextGL needs it to get from the top of the text to its
    // baseline.
    if (gdi::getTextMetrics(dc, &metrics)) {
        cache->height = metrics.height;
        cache->ascent = metrics.ascent;
    }
    gdi::selectObject(dc, previous);
    return cache;
}

// ---- GDI targets

struct GdiTarget {
    // 0 means that no context is open: there is nothing to draw into, and closeTarget has nothing
    // to give back.
    gdi::Hdc dc = 0;
    win::Hwnd window = 0;  // for a window's context
    gdi::Hgdiobj previousBitmap = 0;
    int kind = -1;  // of the data tuple, -1 when it has none
};

// Reads the kind from the first field of a tuple of the host objects' size. A script can build
// such a tuple itself, so the kind merely chooses which check to make; a.object still decides
// whether the object is accepted.
int kindOf(Machine* m, Word value) {
    Word fields[kHostTupleFields];
    if (!checkTuple(m, value, kHostTupleFields, fields)) return -1;
    return IsRef(fields[0]) ? -1 : rawInt(fields[0]);
}

// A context drawing into the window object or the bitmap object that is
// the first argument; dc stays 0 for anything else, or a destroyed one.
GdiTarget openTarget(const NativeArgs& a, bool bitmapOnly = false) {
    GdiTarget t;
    t.kind = kindOf(a.machine(), a.word(0));
    if (t.kind == tark::HOST_OBJECT_WINDOW && !bitmapOnly) {
        if (const HostWindow w = a.object(0, kHostWindows)) {
            t.window = w.window;
            t.dc = gdi::getDC(w.window);
        }
    } else if (t.kind == tark::HOST_OBJECT_BITMAP) {
        const HostBitmap b = a.object(0, kHostBitmaps);
        if (b && b.pixels && b.gdiBitmap) {
            // GDI draws into a bitmap through a memory context that has it selected. If the
            // selection fails the context is deleted at once and dc goes back to 0, so the caller
            // sees one kind of failure.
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
    // A window's context is borrowed and must be released, while a memory context was created here
    // and must be deleted. The bitmap is deselected first, because GDI lets a bitmap be selected
    // in one context at a time and the next openTarget needs it free.
    if (t.window) {
        gdi::releaseDC(t.window, t.dc);
    } else {
        gdi::selectObject(t.dc, t.previousBitmap);
        gdi::deleteDC(t.dc);
    }
    // A second close then does nothing.
    t.dc = 0;
}

// A target, or a font, in the layout of the machine's objects that its
// kind refuses: a block a script built in that layout, a window where a
// surface goes, a destroyed window. Nothing is drawn and the answer is nil.
// Values of no such layout answer as their natives say.
bool refusedArguments(const NativeArgs& a, bool takesFont = false) {
    Machine* m = a.machine();
    // A value without a font's layout passes here and is left to the text paths: OpenGL draws
    // nothing without a font, GDI keeps the context's own.
    if (takesFont && HostFontKind::Shaped(m, a.word(1)) && !a.object(1, kHostFonts)) return true;
    // Hardware mode takes surfaces as targets and nothing else, so the window and bitmap kinds
    // below matter to the GDI paths alone.
    if (gHardwareMode) return SurfaceKind::Shaped(m, a.word(0)) && !a.object(0, kSurfaces);
    switch (kindOf(m, a.word(0))) {
        case tark::HOST_OBJECT_WINDOW: return !a.object(0, kHostWindows);
        case tark::HOST_OBJECT_BITMAP: return !a.object(0, kHostBitmaps);
        default: return false;
    }
}

// A pen and a brush made for one shape, selected while it is drawn.
class ShapeTools {
public:
    ShapeTools(gdi::Hdc dc, int outlineStyle, int outlineWidth, std::int32_t outlineColour,
               int fillStyle, std::int32_t fillColour)
        : dc_(dc) {
        // A width of 0 is tested here because GDI would make a pen one pixel wide of it. Any style
        // other than kGdiStyleNone gives a solid pen.
        if (outlineWidth > 0 && outlineStyle != kGdiStyleNone)
            pen_ = gdi::createPen(gdi::PEN_SOLID, outlineWidth,
                                  static_cast<std::uint32_t>(outlineColour));
        if (fillStyle != kGdiStyleNone)
            brush_ = gdi::createSolidBrush(static_cast<std::uint32_t>(fillColour));
        // With no pen or brush made, the null stock object is selected; otherwise the context's
        // own pen and brush would still draw the part that was left out.
        previousPen_ =
            gdi::selectObject(dc, pen_ ? pen_ : gdi::getStockObject(gdi::STOCK_NULL_PEN));
        previousBrush_ =
            gdi::selectObject(dc, brush_ ? brush_ : gdi::getStockObject(gdi::STOCK_NULL_BRUSH));
    }
    // The old tools are selected back before the new ones are deleted, as GDI does not free a pen
    // or brush that is still selected. The context must still be open here, so the object has to
    // go out of scope before closeTarget.
    ~ShapeTools() {
        if (previousPen_) gdi::selectObject(dc_, previousPen_);
        if (previousBrush_) gdi::selectObject(dc_, previousBrush_);
        if (pen_) gdi::deleteObject(pen_);
        if (brush_) gdi::deleteObject(brush_);
    }
    // A copy would delete the same pen and brush a second time.
    ShapeTools(const ShapeTools&) = delete;
    ShapeTools& operator=(const ShapeTools&) = delete;

private:
    gdi::Hdc dc_;
    gdi::Hpen pen_ = 0;
    gdi::Hbrush brush_ = 0;
    gdi::Hgdiobj previousPen_ = 0, previousBrush_ = 0;
};

// Fills a circle as a fan that starts on the rim, which covers the whole shape because it is
// convex. A radius of 10 gives 20 vertices, pi/10 apart; a radius of 5000 would need 10000, so it
// gets 8192 spread over the full turn. The radius must be above 0, since the step divides by it.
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

// Outlines a circle with a quarter of the fan's vertices: a radius of 20 gives 10, each 4*pi/20 or
// 36 degrees apart, and GL_LINE_LOOP joins the last to the first. circleGL asks for a radius of at
// least 2, which keeps r / 2 above 0.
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
    // Set before draw() runs, because the callback opens its own glBegin and OpenGL refuses a
    // width change inside it. A width of 0 or less is refused as well and leaves the previous
    // width in force.
    glLineWidth(static_cast<GLfloat>(width));
    draw();
    glLineWidth(1.0f);
}

int rectangleGL(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    if (!glTarget(a)) return a.answerFirst();
    // Held as doubles, so x + w and y + h cannot overflow as 32-bit sums could.
    const double x = a.rawInt(1), y = a.rawInt(2), w = a.rawInt(3), h = a.rawInt(4);
    // The outline takes the fill colour as well.
    const std::int32_t colour = a.rawInt(9);
    if (a.rawInt(8) != 0) {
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
    // Drawn after the fill, so the outline lies on top of it.
    if (a.rawInt(5) != 0) {
        glOutlined(colour, a.rawInt(6), [&] {
            glBegin(GL_LINE_LOOP);
            glVertex2d(x, y);
            glVertex2d(x + w, y);
            glVertex2d(x + w, y + h);
            glVertex2d(x, y + h);
            glEnd();
        });
    }
    return a.answerFirst();
}

int lineGL(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    // The target is made current before the style is looked at, so the surface becomes current
    // even for a line that is left out.
    if (!glTarget(a) || a.rawInt(5) == 0) return a.answerFirst();
    glOutlined(a.rawInt(7), a.rawInt(6), [&] {
        glBegin(GL_LINES);
        glVertex2i(a.rawInt(1), a.rawInt(2));
        glVertex2i(a.rawInt(3), a.rawInt(4));
        glEnd();
    });
    return a.answerFirst();
}

int circleGL(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    if (!glTarget(a)) return a.answerFirst();
    const double cx = a.rawInt(1), cy = a.rawInt(2);
    // Wider than the argument so that 2 * r in the fan cannot overflow.
    const long long r = a.rawInt(3);
    const std::int32_t colour = a.rawInt(8);
    glColour(colour);
    if (a.rawInt(7) != 0)
        glFilled(colour, [&] {
            // A zero or negative radius sends no vertices; the colour is still set and culling
            // ends up on.
            if (r > 0) glCircleFan(cx, cy, r);
        });
    if (a.rawInt(4) != 0)
        glOutlined(colour, a.rawInt(5), [&] {
            if (r >= 2) glCircleLoop(cx, cy, r);
        });
    return a.answerFirst();
}

void drawTextGL(const NativeArgs& a) {
    // Argument 4, the alignment, is not among these because this path does not read it: the text
    // is placed by its top-left corner.
    for (int i : {1, 2, 3, 5, 6})
        if (a.isNilOrMinusOne(i)) return;
    std::uint32_t dc = 0;
    // Has to come before the cache is built, since display lists are created in the OpenGL context
    // that is current.
    if (!glTarget(a, &dc)) return;
    const HostFont font = a.object(1, kHostFonts);
    if (!font) return;
    // The first text in a font pays for its 256 lists; later ones find the cache attached to the
    // font object.
    const FontCache* cache = fontCacheOf(a.machine(), a.word(1));
    if (!cache) cache = buildCache(a.machine(), font, dc);
    if (!cache || cache->listBase == 0) return;
    const char* text = nullptr;
    int length = 0;
    textArg(a, 6, &text, &length);
    GLint previousBase = 0;
    // The list base is shared state of the context, so it is saved here and put back after the
    // text.
    glGetIntegerv(GL_LIST_BASE, &previousBase);
    // The colour must be set before glRasterPos: OpenGL stores the current colour with the raster
    // position, and the glyph bitmaps use that stored one.
    glColour(a.rawInt(5));
    // Glyph bitmaps are placed by their baseline, while the script gives the top of the text: y =
    // 100 with an ascent of 12 goes to 112, as y runs down. If this point falls outside the view,
    // OpenGL marks the position invalid and draws none of the text.
    glRasterPos2i(a.rawInt(2), clampInt(static_cast<long long>(a.rawInt(3)) + cache->ascent));
    glListBase(static_cast<GLuint>(cache->listBase));
    // Each byte calls the list at base plus its value, so with a base of 1000 the letter A (65)
    // calls list 1065.
    glCallLists(std::min(length, kMaxGlTextBytes), GL_UNSIGNED_BYTE, text);
    glListBase(static_cast<GLuint>(previousBase));
    glEnable(GL_CULL_FACE);
}

int textGL(NativeArgs& a) {
    if (refusedArguments(a, true)) return a.refuse();
    // The cache block is allocated while the font and the text are read:
    // both stay on the stack until the answer.
    for (int i : {1, 6}) {
        // A status other than 0 goes straight back to the machine, before anything is drawn.
        if (const int status = a.hold(a.word(i))) return status;
    }
    // Kept as a function of its own so that its early returns all lead to the one answer below.
    drawTextGL(a);
    return a.answerFirst();
}

int polyGL(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    const long long count = a.rawInt(1);
    std::vector<gdi::Point> points;
    // The points are read before the target is made current, so a bad array leaves the OpenGL
    // context as it was.
    if (count < 3 || !readPoints(a.machine(), a.word(2), count, &points) || !glTarget(a)) {
        return a.answerFirst();
    }
    const std::int32_t colour = a.rawInt(7);
    if (a.rawInt(6) != 0)
        glFilled(colour, [&] {
            // The triangles spread from the first point, so the fill follows the outline for
            // convex polygons and for others whose whole inside can be seen from that point.
            glBegin(GL_TRIANGLE_FAN);
            for (const gdi::Point& p : points) glVertex2i(p.x, p.y);
            glVertex2i(points[0].x, points[0].y);
            glEnd();
        });
    if (a.rawInt(3) != 0)
        glOutlined(colour, a.rawInt(4), [&] {
            glBegin(GL_LINE_LOOP);
            for (const gdi::Point& p : points) glVertex2i(p.x, p.y);
            glEnd();
        });
    return a.answerFirst();
}

// ---- GDI paths

// One shape on the GDI target that is the first argument, with a pen and a
// brush made from the five style arguments from `style` on: outline style,
// width and colour, fill style and colour.
template <class Draw>
void drawShapeGDI(const NativeArgs& a, int style, Draw draw, bool bitmapOnly = false) {
    GdiTarget t = openTarget(a, bitmapOnly);
    if (!t.dc) return;
    {
        // The inner block ends the tools' life before closeTarget, while the context they are
        // selected in is still open.
        ShapeTools tools(t.dc, a.rawInt(style), a.rawInt(style + 1), a.rawInt(style + 2),
                         a.rawInt(style + 3), a.rawInt(style + 4));
        draw(t.dc);
    }
    closeTarget(t);
}

int rectangleGDI(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    // A nil target is logged and handed back; a target of some other kind gets no context in
    // drawShapeGDI and is passed over without a message.
    if (a.isNil(0)) {
        hostLog(kLogError, "DrawRectangle : Buffer is NIL\n");
        return a.answerFirst();
    }
    // The five style arguments are 5 to 9 here; circles have them from 4 and polygons from 3.
    drawShapeGDI(a, 5, [&](gdi::Hdc dc) {
        const long long x = a.rawInt(1), y = a.rawInt(2);
        // GDI takes the right and bottom edges as exclusive: x = 10 with a width of 5 passes 10
        // and 15 and covers columns 10 to 14.
        gdi::rectangle(dc, clampInt(x), clampInt(y), clampInt(x + a.rawInt(3)),
                       clampInt(y + a.rawInt(4)));
    });
    return a.answerFirst();
}

int lineGDI(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    // A nil target becomes an empty GdiTarget, whose dc of 0 leads to the plain answer below.
    GdiTarget t = a.isNil(0) ? GdiTarget{} : openTarget(a);
    if (!t.dc) return a.answerFirst();
    const gdi::Point ends[2] = {{a.rawInt(1), a.rawInt(2)}, {a.rawInt(3), a.rawInt(4)}};
    if (ends[0].x == ends[1].x && ends[0].y == ends[1].y) {
        // Equal ends would give a shape without length, so the pixel is set directly in the line's
        // colour; style and width play no part here.
        gdi::setPixel(t.dc, ends[0].x, ends[0].y, static_cast<std::uint32_t>(a.rawInt(7)));
    } else {
        // The pen's style and width; a line has nothing to fill.
        ShapeTools tools(t.dc, a.rawInt(5), a.rawInt(6), a.rawInt(7), kGdiStyleNone, 0);
        // A polygon of two points runs there and back, so both ends are drawn; a GDI line would
        // stop short of its last point.
        gdi::polygon(t.dc, ends, 2);
    }
    closeTarget(t);
    return a.answerFirst();
}

int circleGDI(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    if (a.isNil(0)) {
        hostLog(kLogError, "DrawCircle : Buffer is NIL\n");
        return a.answerFirst();
    }
    drawShapeGDI(a, 4, [&](gdi::Hdc dc) {
        const long long cx = a.rawInt(1), cy = a.rawInt(2), r = a.rawInt(3);
        // GDI takes an ellipse by its bounding box: centre 50 and radius 10 give 40 to 60.
        gdi::ellipse(dc, clampInt(cx - r), clampInt(cy - r), clampInt(cx + r), clampInt(cy + r));
    });
    return a.answerFirst();
}

// Builds GDI's alignment from the script's flags: 0x09 gives baseline and centre. GDI's values
// overlap, as TA_BASELINE contains the bits of TA_BOTTOM and TA_CENTER those of TA_RIGHT, so when
// both of a pair are asked for, baseline wins over bottom and centre over right.
std::uint32_t alignmentOf(std::int32_t flags) {
    std::uint32_t align = gdi::TA_LEFT | gdi::TA_TOP;
    if (flags & 0x01) align |= gdi::TA_BASELINE;
    if (flags & 0x02) align |= gdi::TA_BOTTOM;
    if (flags & 0x08) align |= gdi::TA_CENTER;
    if (flags & 0x20) align |= gdi::TA_RIGHT;
    return align;
}

int textGDI(NativeArgs& a) {
    if (refusedArguments(a, true)) return a.refuse();
    if (a.isNil(0)) return a.answerFirst();
    GdiTarget t = openTarget(a);
    if (!t.dc) {
        // The kind is kept even when no context could be had, which limits the message to values
        // that are neither a window nor a bitmap.
        if (t.kind != tark::HOST_OBJECT_WINDOW && t.kind != tark::HOST_OBJECT_BITMAP)
            hostLog(kLogError, "TextOut : Parameter Win/Bitmap is type %d\n", t.kind);
        return a.answerFirst();
    }
    const char* text = nullptr;
    int length = 0;
    textArg(a, 6, &text, &length);
    // No font (nil, or not a font object): the context keeps its own.
    const HostFont font = a.object(1, kHostFonts);
    // Stays 0 when there is no font or the selection fails, and the restore below is then skipped.
    const gdi::Hgdiobj previousFont = font ? gdi::selectObject(t.dc, font.font) : 0;
    gdi::setTextColor(t.dc, static_cast<std::uint32_t>(a.rawInt(5)));
    // Leaves the pixels between the strokes as they are; an opaque background would paint a box
    // behind the text.
    const int previousMode = gdi::setBkMode(t.dc, gdi::BK_TRANSPARENT);
    gdi::setTextAlign(t.dc, alignmentOf(a.rawInt(4)));
    // A failure is logged and no more: the context is still restored and closed, and the target is
    // answered.
    if (!gdi::textOut(t.dc, a.rawInt(2), a.rawInt(3), text, length))
        hostLog(kLogError, "Error in Text Out\n");
    if (previousMode) gdi::setBkMode(t.dc, previousMode);
    if (previousFont) gdi::selectObject(t.dc, previousFont);
    closeTarget(t);
    return a.answerFirst();
}

int polyGDI(NativeArgs& a) {
    if (refusedArguments(a)) return a.refuse();
    // This case answers nil, while a wrong number of points or a bad point below still answers the
    // target.
    if (a.isNil(0) || !IsRef(a.word(2))) {
        hostLog(kLogError, "(ERR) _DRAWpoly: Array of points empty or object bitmap nil\n");
        return a.answerNil();
    }
    const int size = fieldCount(a.machine(), a.word(2));
    const int count = a.rawInt(1);
    // Held to the array's length and to 1 to 1024 points before any point is read.
    if (count <= 0 || count > kMaxGdiPoints || count > size) {
        hostLog(kLogError,
                "(ERR) _Drawpoly : polygon size is wrong. ARRAY SIZE = %d , POINTS = %d \n", size,
                count);
        return a.answerFirst();
    }
    std::vector<gdi::Point> points;
    if (!readPoints(a.machine(), a.word(2), count, &points)) return a.answerFirst();
    // The final true accepts bitmaps only: a window passes the checks above, gets no context, and
    // is answered with nothing drawn on it.
    drawShapeGDI(
        a, 3, [&](gdi::Hdc dc) { gdi::polygon(dc, points.data(), count); }, true);
    return a.answerFirst();
}

// The mode is read at every call, so a change of gHardwareMode takes effect with the next shape.
int SDRAWrectangle(NativeArgs& a) { return gHardwareMode ? rectangleGL(a) : rectangleGDI(a); }
int SDRAWline(NativeArgs& a) { return gHardwareMode ? lineGL(a) : lineGDI(a); }
int SDRAWcircle(NativeArgs& a) { return gHardwareMode ? circleGL(a) : circleGDI(a); }
int SDRAWtext(NativeArgs& a) { return gHardwareMode ? textGL(a) : textGDI(a); }
int SDRAWpoly(NativeArgs& a) { return gHardwareMode ? polyGL(a) : polyGDI(a); }

// The number given to native<> counts the target too and must agree with the signature string: 10
// is the target and nine integers. A changed argument list has to be changed there, in the string
// and in both functions that read it.
const NativeRow kDraw2dNativeRows[] = {
    native<SDRAWrectangle, 10>(
        "_SDRAWrectangle", "fun [ObjSurface I I I I I I I I I] ObjSurface",
        "Draws a rectangle and answers the target: a surface in hardware mode, a window or "
        "bitmap in software mode. Arguments: the target, x and y of the top-left corner, "
        "width, height (pixels, y down), outline style, outline width, outline colour, fill "
        "style, fill colour (0x00BBGGRR). Hardware mode: a style of 0 leaves its part out "
        "and the outline takes the fill colour. Software mode: a style of 2, or an outline "
        "width of 0, leaves it out."),
    native<SDRAWline, 8>(
        "_SDRAWline", "fun [ObjSurface I I I I I I I] ObjSurface",
        "Draws a line and answers the target. Arguments: the target, x1, y1, x2, y2 (pixels), "
        "style (0 in hardware mode, 2 in software mode: no line), width and colour 0x00BBGGRR. In "
        "software mode equal ends set one pixel."),
    native<SDRAWcircle, 9>(
        "_SDRAWcircle", "fun [ObjSurface I I I I I I I I] ObjSurface",
        "Draws a circle and answers the target. Arguments: the target, centre x and y, "
        "radius (pixels), then outline style, width and colour and fill style and colour, "
        "read as _SDRAWrectangle reads them."),
    native<SDRAWtext, 7>(
        "_SDRAWtext", "fun [ObjSurface ObjFont I I I I S] ObjSurface",
        "Draws a text in a font and answers the target. Arguments: the target, the font, x "
        "and y (pixels, the text's top-left corner), alignment flags, colour 0x00BBGGRR, the "
        "text. The flags, software mode only, add up: 1 baseline, 2 bottom, 8 centre, 0x20 "
        "right (0: left and top). Hardware mode draws the first 1024 bytes."),
    native<SDRAWpoly, 8>(
        "_SDRAWpoly", "fun [ObjSurface I tab[I I] I I I I I] ObjSurface",
        "Draws a polygon and answers the target. Arguments: the target, the number of "
        "points, an array of [x y] points (pixels), then outline style, width and colour "
        "and fill style and colour as _SDRAWrectangle reads them. Hardware mode needs 3 "
        "points or more; software mode draws into a bitmap only, 1 to 1024 points, and "
        "answers nil for a nil array."),
};

}  // namespace

// The one name here that can be reached from outside; the functions themselves are handed out
// through the rows.
NativeRows draw2dNativeRows() { return kDraw2dNativeRows; }
