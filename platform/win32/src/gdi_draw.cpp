// Shapes: rectangles, ellipses, polygons, lines and single pixels, drawn
// row by row into a context's surface. Rows and spans are clipped before
// anything is walked, so coordinates far outside the surface cost nothing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gdi_internal.h"

namespace gdi {

// The colour has red in its low byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
Ink inkFor(const Surface& s, std::uint32_t colour) {
    Ink ink;
    ink.red = static_cast<std::uint8_t>(colour);
    ink.green = static_cast<std::uint8_t>(colour >> 8);
    ink.blue = static_cast<std::uint8_t>(colour >> 16);
    if (s.bitsPerPixel == 8 && s.colors) {
        ink.index =
            static_cast<std::uint8_t>(nearestColorIndex(s.colors, ink.blue, ink.green, ink.red));
        // On an 8-bit surface the ink takes the table's own colour, so setPixel can report what
        // was really stored and not what was asked for.
        const ColorEntry& e = s.colors[ink.index];
        ink.red = e.red;
        ink.green = e.green;
        ink.blue = e.blue;
    }
    return ink;
}

// The clipping for shapes, pixels and text ends here, so callers may pass rows and columns far
// outside the surface. The span is half open: from -3 to 4 on a surface 10 wide fills columns 0 to
// 3. An empty or reversed span draws nothing.
void fillSpan(const Surface& s, long long y, long long x0, long long x1, const Ink& ink) {
    if (y < 0 || y >= s.height) return;
    x0 = std::max<long long>(x0, 0);
    x1 = std::min<long long>(x1, s.width);
    if (x0 >= x1) return;
    std::uint8_t* row = s.pixels + static_cast<std::size_t>(y) * s.stride;
    if (s.bitsPerPixel == 8) {
        std::fill(row + x0, row + x1, ink.index);
        return;
    }
    // Three bytes per pixel in the order blue, green, red, the same order bitBlt and getPixel rely
    // on.
    for (long long x = x0; x < x1; ++x) {
        std::uint8_t* p = row + x * 3;
        p[0] = ink.blue;
        p[1] = ink.green;
        p[2] = ink.red;
    }
}

// A span one pixel wide, which brings the bounds checks with it.
void putPixel(const Surface& s, long long x, long long y, const Ink& ink) {
    fillSpan(s, y, x, x + 1, ink);
}

namespace {

using win::HandleKind;

// What one shape needs, resolved once before its rows are walked. The flags pen and brush are
// false for a null pen and a hollow brush, and the matching ink is then unset.
struct Tools {
    Surface surface;
    bool pen = false;
    int penWidth = 1;
    Ink penInk;
    bool brush = false;
    Ink brushInk;
};

// Expects a fresh Tools, because it only ever sets the flags to true. The inks are matched to this
// surface, so they must not be used on another one.
bool toolsOf(Hdc h, Tools* t) {
    DcObject* dc = findDC(h);
    if (!dc || !dcSurface(h, &t->surface) || !t->surface.pixels) return false;
    if (auto* p = win::lookup<PenObject>(dc->pen, HandleKind::Pen); p && p->style != PEN_NULL) {
        t->pen = true;
        t->penWidth = std::max(1, p->width);
        t->penInk = inkFor(t->surface, p->colour);
    }
    if (auto* b = win::lookup<BrushObject>(dc->brush, HandleKind::Brush); b && !b->hollow) {
        t->brush = true;
        t->brushInk = inkFor(t->surface, b->colour);
    }
    return true;
}

// First pixel whose centre is at or right of v: centres x + 0.5 >= v.
long long firstCentreFrom(double v) {
    // A value of 2.5 gives pixel 2, whose centre lies exactly there, while 2.6 gives 3.
    double c = std::ceil(v - 0.5);
    // Converting a double beyond the range of long long is undefined, so the value is limited
    // first; 4e18 still fits.
    return static_cast<long long>(std::clamp(c, -4e18, 4e18));
}

// Pixels whose centres lie in [lo, hi).
void fillCentres(const Surface& s, long long y, double lo, double hi, const Ink& ink) {
    // Written as a negation so that NaN is turned away too. Because the range is half open, two
    // spans that meet at one edge neither overlap nor leave a gap: 1.5 to 4.5 fills pixels 1 to 3,
    // and a span from 4.5 begins with 4.
    if (!(lo < hi)) return;
    fillSpan(s, y, firstCentreFrom(lo), firstCentreFrom(hi), ink);
}

// Rows [first, last] that touch the surface.
bool clipRows(const Surface& s, long long* first, long long* last) {
    *first = std::max<long long>(*first, 0);
    *last = std::min<long long>(*last, s.height - 1);
    return *first <= *last;
}

// Division in C++ cuts towards zero, so -7 / 2 gives -3; this gives -4. The line walk needs the
// same rounding on both sides of zero, or lines would have a kink there.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Keeps the products of the line walk inside 64 bits.
constexpr long long kCoordLimit = 1LL << 30;
long long clampCoord(long long v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// Draws both end points. Each position is computed from the start of the line and not from the
// previous pixel, so cutting the walk to the surface does not move the pixels that remain.
void thinLine(const Surface& s, long long x0, long long y0, long long x1, long long y1,
              const Ink& ink) {
    x0 = clampCoord(x0), y0 = clampCoord(y0), x1 = clampCoord(x1), y1 = clampCoord(y1);
    const bool steep = std::llabs(y1 - y0) > std::llabs(x1 - x0);
    // Walk the longer axis (called a) from its smaller end; b follows.
    long long a0 = steep ? y0 : x0, b0 = steep ? x0 : y0;
    long long a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    // With the ends put in order, a line drawn backwards covers exactly the same pixels.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const long long da = a1 - a0, db = b1 - b0;
    const long long aSize = steep ? s.height : s.width;
    const long long from = std::max<long long>(a0, 0), to = std::min<long long>(a1, aSize - 1);
    for (long long a = from; a <= to; ++a) {
        // Rounds to the nearest b by adding half of the divisor before dividing. From (0,0) to
        // (4,2), a = 0 to 4 gives b = 0, 1, 1, 2, 2. When da is 0 both ends are the same point,
        // and the division must be skipped.
        const long long b = da == 0 ? b0 : b0 + floorDiv(2 * (a - a0) * db + da, 2 * da);
        if (steep)
            putPixel(s, b, a, ink);
        else
            putPixel(s, a, b, ink);
    }
}

// Starts reversed, which counts as empty. Joining keeps one range from the lowest to the highest
// end and would fill a gap between parts; a segment with round ends is convex, so a row crosses it
// in one piece.
struct Interval {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool empty() const { return !(lo < hi); }
    void join(double a, double b) {
        if (!(a < b)) return;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
};

// Where along a row c * x + d lies in (low, high); all or nothing when c is 0.
bool linearRange(double c, double d, double low, double high, double* a, double* b) {
    if (c == 0.0) {
        if (d > low && d < high) {
            *a = -std::numeric_limits<double>::infinity();
            *b = std::numeric_limits<double>::infinity();
            return true;
        }
        return false;
    }
    double p = (low - d) / c, q = (high - d) / c;
    // A negative c turns the limits around, so they are put back in order before the caller
    // intersects them.
    if (p > q) std::swap(p, q);
    *a = p;
    *b = q;
    return p < q;
}

// Pixels whose centres are closer than width / 2 to the segment.
void wideLine(const Surface& s, long long x0, long long y0, long long x1, long long y1, int width,
              const Ink& ink) {
    // An odd width is centred on the pixel's centre, an even one on its edge. At row 10, width 3
    // covers rows 9 to 11 and width 2 covers rows 9 and 10.
    const double shift = (width % 2) ? 0.5 : 0.0;
    const double ax = x0 + shift, ay = y0 + shift, bx = x1 + shift, by = y1 + shift;
    const double r = width / 2.0, r2 = r * r;
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, len = std::sqrt(len2);
    // One spare row on each side guards against rounding; rows the shape does not reach end with
    // an empty span and are skipped.
    long long first = static_cast<long long>(std::floor(std::min(ay, by) - r)) - 1;
    long long last = static_cast<long long>(std::ceil(std::max(ay, by) + r)) + 1;
    if (!clipRows(s, &first, &last)) return;
    for (long long y = first; y <= last; ++y) {
        const double py = y + 0.5;
        Interval span;
        // The round ends: a circle of radius r about each end point cuts this row in a chord of
        // half length h.
        for (const double* end : {&ax, &bx}) {
            const double ey = end == &ax ? ay : by;
            const double d = py - ey;
            if (d * d < r2) {
                const double h = std::sqrt(r2 - d * d);
                span.join(*end - h, *end + h);
            }
        }
        // A segment of no length has no direction to project on; its two equal circles already
        // draw the dot.
        if (len2 > 0.0) {
            // Beside the segment: projection inside it, distance below r.
            double a1, b1, a2, b2;
            const double along = dy * (py - ay) - dx * ax;   // dx * px + along = (P - A) . D
            const double across = dx * (py - ay) + dy * ax;  // across - dy * px = D x (P - A)
            // The body is the overlap of two ranges, between the end points and within r of the
            // line. The cross product is distance times len, hence the limit r * len. If the
            // ranges do not overlap, join ignores them.
            if (linearRange(dx, along, -1e-12, len2 + 1e-12, &a1, &b1) &&
                linearRange(-dy, across, -r * len, r * len, &a2, &b2))
                span.join(std::max(a1, a2), std::min(b1, b2));
        }
        if (span.empty()) continue;
        // Centres strictly inside (lo, hi).
        const long long from =
            static_cast<long long>(std::clamp(std::floor(span.lo - 0.5), -4e18, 4e18)) + 1;
        // The end is exclusive. For a range from 2.5 to 5.5 the span covers pixels 3 and 4;
        // centres lying exactly on either limit are left out.
        const long long to =
            static_cast<long long>(std::clamp(std::ceil(span.hi - 0.5), -4e18, 4e18));
        fillSpan(s, y, from, to, ink);
    }
}

// The width passed on is in pixels; 1 takes the integer walk, anything wider the version with
// round ends.
void strokeSegment(const Tools& t, const Point& a, const Point& b) {
    if (t.penWidth <= 1)
        thinLine(t.surface, a.x, a.y, b.x, b.y, t.penInk);
    else
        wideLine(t.surface, a.x, a.y, b.x, b.y, t.penWidth, t.penInk);
}

void normalise(long long* a, long long* b) {
    if (*a > *b) std::swap(*a, *b);
}

// Spans of the ellipse inscribed in [l, r) x [t, b) on row y, as centres [lo, hi).
bool ellipseSpan(double l, double t, double r, double b, long long y, double* lo, double* hi) {
    if (!(l < r) || !(t < b)) return false;
    const double cx = (l + r) / 2, cy = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
    // Height of the row's centre, scaled so that the ellipse reaches from -1 to 1. In a 10 x 10
    // box at the origin, row 0 gives v = -0.9 and a half width of about 2.18, so pixels 3 to 6 are
    // filled.
    const double v = (y + 0.5 - cy) / ay;
    if (v * v > 1.0) return false;
    const double half = ax * std::sqrt(1.0 - v * v);
    *lo = cx - half;
    *hi = cx + half;
    return true;
}

}  // namespace

// Corners may come in either order, and the right and bottom edges are not part of the shape. The
// outline lies inside the box: (0,0) to (10,5) with a pen of 1 outlines rows 0 and 4 and columns 0
// and 9, and the brush gets the rest.
bool rectangle(Hdc dc, int left, int top, int right, int bottom) {
    Tools t;
    if (!toolsOf(dc, &t)) return false;
    long long l = left, r = right, tp = top, b = bottom;
    normalise(&l, &r);
    normalise(&tp, &b);
    if (l == r || tp == b) return true;
    const long long w = t.pen ? t.penWidth : 0;
    long long first = tp, last = b - 1;
    if (!clipRows(t.surface, &first, &last)) return true;
    for (long long y = first; y <= last; ++y) {
        if (t.pen && (y < tp + w || y >= b - w)) {
            fillSpan(t.surface, y, l, r, t.penInk);
            continue;
        }
        if (t.pen) {
            // The limits keep a pen wider than the box from drawing past its other side. In that
            // case the brush span below comes out reversed and fillSpan drops it.
            fillSpan(t.surface, y, l, std::min(l + w, r), t.penInk);
            fillSpan(t.surface, y, std::max(r - w, l), r, t.penInk);
        }
        if (t.brush) fillSpan(t.surface, y, l + w, r - w, t.brushInk);
    }
    return true;
}

// The outline is the ring between the outer ellipse and a second one, smaller by the pen's width
// on each side. Without a pen both are the same, and the brush fills the whole shape.
bool ellipse(Hdc dc, int left, int top, int right, int bottom) {
    Tools t;
    if (!toolsOf(dc, &t)) return false;
    long long l = left, r = right, tp = top, b = bottom;
    normalise(&l, &r);
    normalise(&tp, &b);
    const double w = t.pen ? t.penWidth : 0;
    long long first = tp, last = b - 1;
    if (!clipRows(t.surface, &first, &last)) return true;
    for (long long y = first; y <= last; ++y) {
        double lo, hi;
        if (!ellipseSpan(l, tp, r, b, y, &lo, &hi)) continue;
        double inLo, inHi;
        const bool inner = ellipseSpan(l + w, tp + w, r - w, b - w, y, &inLo, &inHi);
        if (!inner) {
            // Thinner than the pen here: all outline.
            if (t.pen)
                fillCentres(t.surface, y, lo, hi, t.penInk);
            else if (t.brush)
                fillCentres(t.surface, y, lo, hi, t.brushInk);
            continue;
        }
        if (t.pen) {
            // The two outline pieces and the brush span share their limits, so no pixel is drawn
            // twice or missed between them.
            fillCentres(t.surface, y, lo, inLo, t.penInk);
            fillCentres(t.surface, y, inHi, hi, t.penInk);
        }
        if (t.brush) fillCentres(t.surface, y, inLo, inHi, t.brushInk);
    }
    return true;
}

// Fills first and strokes afterwards, so the outline lies on top of the fill. The last point is
// joined to the first; the caller need not repeat it.
bool polygon(Hdc dc, const Point* points, int count) {
    if (!points || count < 2 || count > 1024) return false;
    Tools t;
    if (!toolsOf(dc, &t)) return false;
    if (t.brush && count >= 3) {
        long long minY = points[0].y, maxY = points[0].y;
        for (int i = 1; i < count; ++i) {
            minY = std::min<long long>(minY, points[i].y);
            maxY = std::max<long long>(maxY, points[i].y);
        }
        // Row y has its centre at y + 0.5, so the row that starts at maxY is already below the
        // shape.
        long long first = minY, last = maxY - 1;
        std::vector<double> crossings;
        if (clipRows(t.surface, &first, &last)) {
            for (long long y = first; y <= last; ++y) {
                const double yc = y + 0.5;
                crossings.clear();
                for (int i = 0; i < count; ++i) {
                    const Point& a = points[i];
                    const Point& b = points[(i + 1) % count];
                    if (a.y == b.y) continue;
                    // An edge counts from its upper end up to but not including its lower end,
                    // whichever way it runs. The closed outline therefore crosses a row an even
                    // number of times.
                    const bool down = a.y <= yc && yc < b.y, up = b.y <= yc && yc < a.y;
                    if (!down && !up) continue;
                    crossings.push_back(a.x + (yc - a.y) * (static_cast<double>(b.x) - a.x) /
                                                  (static_cast<double>(b.y) - a.y));
                }
                // Sorted crossings are taken in pairs, so the inside alternates with the outside:
                // 2, 5, 7, 9 fills 2 to 5 and 7 to 9. Parts covered twice by a self-crossing
                // outline stay empty.
                std::sort(crossings.begin(), crossings.end());
                for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
                    fillCentres(t.surface, y, crossings[k], crossings[k + 1], t.brushInk);
            }
        }
    }
    if (t.pen) {
        // Two points form a single line; closing it would only draw the same line again.
        const int edges = count == 2 ? 1 : count;
        for (int i = 0; i < edges; ++i) strokeSegment(t, points[i], points[(i + 1) % count]);
    }
    return true;
}

// Answers the colour really stored, which on an 8-bit surface is the nearest table entry, or
// CLR_INVALID for a point outside the surface.
std::uint32_t setPixel(Hdc dc, int x, int y, std::uint32_t colour) {
    Surface s;
    if (!dcSurface(dc, &s) || !s.pixels || x < 0 || y < 0 || x >= s.width || y >= s.height)
        return CLR_INVALID;
    const Ink ink = inkFor(s, colour);
    putPixel(s, x, y, ink);
    return static_cast<std::uint32_t>(ink.red) | static_cast<std::uint32_t>(ink.green) << 8 |
           static_cast<std::uint32_t>(ink.blue) << 16;
}

std::uint32_t getPixel(Hdc dc, int x, int y) {
    Surface s;
    if (!dcSurface(dc, &s) || !s.pixels || x < 0 || y < 0 || x >= s.width || y >= s.height)
        return CLR_INVALID;
    const std::uint8_t* row = s.pixels + static_cast<std::size_t>(y) * s.stride;
    std::uint8_t b, g, r;
    // An 8-bit pixel is an index, so its colour is read from the table as it is now, including
    // later changes by setDIBColorTable.
    if (s.bitsPerPixel == 8) {
        const ColorEntry& e = s.colors[row[x]];
        b = e.blue, g = e.green, r = e.red;
    } else {
        b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
    }
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b) << 16;
}

}  // namespace gdi
