#include "render/soft/scan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "host/float_int.h"
#include "render/soft/convert.h"
#include "render/soft/soft_state.h"
#include "render/soft/spans.h"
#include "scene/camera_node.h"
#include "scene/world_root.h"

namespace {

// Rows are integers from the projection; their differences are taken wide
// so that far-off vertices cannot overflow them.
inline float RowDifference(std::int32_t a, std::int32_t b) { return IntDifference(a, b); }

void Unlink(WorldRoot& root, SoftPolygon* p) {
    if (p->prev) {
        p->prev->next = p->next;
    } else if (SoftScratchOf(root).activePolygons == p) {
        SoftScratchOf(root).activePolygons = p->next;
    }
    if (p->next) p->next->prev = p->prev;
}

bool WellFormed(const SoftPolygon* p) {
    return p->vertexCount >= 1 && p->vertexCount <= kSoftMaxPolygonVertices && p->leftVertex >= 0 &&
           p->leftVertex < p->vertexCount && p->rightVertex >= 0 &&
           p->rightVertex < p->vertexCount && p->span;
}

// Puts a bucket's polygons, in their order, in front of the active list.
// A polygon whose bottom lies above the row would only be extrapolated, so
// it is left out.
void MergeBucket(WorldRoot& root, SoftPolygon* head, int row) {
    SoftPolygon* first = nullptr;
    SoftPolygon* last = nullptr;
    for (SoftPolygon* p = head; p;) {
        SoftPolygon* following = p->next;
        if (p->bottomRow <= row && WellFormed(p)) {
            p->live = 1;
            p->prev = last;
            if (last) {
                last->next = p;
            } else {
                first = p;
            }
            last = p;
        }
        p = following;
    }
    if (!first) return;
    last->next = SoftScratchOf(root).activePolygons;
    if (SoftScratchOf(root).activePolygons) SoftScratchOf(root).activePolygons->prev = last;
    SoftScratchOf(root).activePolygons = first;
}

// The fields of one of a polygon's two edges.
template <bool Left>
struct EdgeOf {
    static std::int16_t& vertex(SoftPolygon& p) { return Left ? p.leftVertex : p.rightVertex; }
    static float& x(SoftPolygon& p) { return Left ? p.leftX : p.rightX; }
    static float& depth(SoftPolygon& p) { return Left ? p.leftDepth : p.rightDepth; }
    static float& u(SoftPolygon& p) { return Left ? p.leftU : p.rightU; }
    static float& v(SoftPolygon& p) { return Left ? p.leftV : p.rightV; }
    static float& level(SoftPolygon& p) { return Left ? p.leftLevel : p.rightLevel; }
    static float& xStep(SoftPolygon& p) { return Left ? p.leftXStep : p.rightXStep; }
    static float& depthStep(SoftPolygon& p) { return Left ? p.leftDepthStep : p.rightDepthStep; }
    static float& uStep(SoftPolygon& p) { return Left ? p.leftUStep : p.rightUStep; }
    static float& vStep(SoftPolygon& p) { return Left ? p.leftVStep : p.rightVStep; }
    static float& levelStep(SoftPolygon& p) { return Left ? p.leftLevelStep : p.rightLevelStep; }
};

// The edge reaches the end of its segment: it walks to the vertex below the
// row (forward for the left edge, backward for the right) and restarts there.
template <bool Left>
[[gnu::noinline]] void RestartEdge(SoftPolygon& p, int row) {
    using E = EdgeOf<Left>;
    const int n = p.vertexCount;
    const SoftVertex* V = p.vertices;
    int i = E::vertex(p);
    int m = i;
    for (int walked = 0; walked < n; walked++) {
        m = Left ? (i + 1 == n ? 0 : i + 1) : (i == 0 ? n - 1 : i - 1);
        if (V[m].row < row || row <= p.bottomRow) break;
        i = m;
    }
    const SoftVertex& a = V[i];
    E::x(p) = a.x;
    E::depth(p) = a.depth;
    E::u(p) = a.uDepth;
    E::v(p) = a.vDepth;
    E::level(p) = a.level;
    if (row == p.bottomRow) {
        p.live = 0;
        return;
    }
    E::vertex(p) = static_cast<std::int16_t>(m);
    const SoftVertex& b = V[m];
    const float dy = RowDifference(a.row, b.row);
    if (dy > 0.0f) {
        E::xStep(p) = (b.x - a.x) / dy;
        E::depthStep(p) = (b.depth - a.depth) / dy;
        E::uStep(p) = (b.uDepth - a.uDepth) / dy;
        E::vStep(p) = (b.vDepth - a.vDepth) / dy;
        E::levelStep(p) = (b.level - a.level) / dy;
    } else {
        E::xStep(p) = E::depthStep(p) = E::uStep(p) = E::vStep(p) = E::levelStep(p) = 0.0f;
    }
    if (a.row > row) {
        const float k = RowDifference(a.row, row);
        E::x(p) += k * E::xStep(p);
        E::depth(p) += k * E::depthStep(p);
        E::u(p) += k * E::uStep(p);
        E::v(p) += k * E::vStep(p);
        E::level(p) += k * E::levelStep(p);
    }
}

// Inside a segment the edge moves down one row by its steps.
template <bool Left>
[[gnu::always_inline]] inline void StepEdge(SoftPolygon& p, int row) {
    using E = EdgeOf<Left>;
    if (p.vertices[E::vertex(p)].row < row) {
        E::x(p) += E::xStep(p);
        E::depth(p) += E::depthStep(p);
        E::u(p) += E::uStep(p);
        E::v(p) += E::vStep(p);
        E::level(p) += E::levelStep(p);
        return;
    }
    RestartEdge<Left>(p, row);
}

// Stepped edges; false when the polygon has left the active list.
[[gnu::always_inline]] inline bool StepPolygon(WorldRoot& root, SoftPolygon* p, int row) {
    if (!p->live) {
        Unlink(root, p);
        return false;
    }
    StepEdge<true>(*p, row);
    StepEdge<false>(*p, row);
    // Edges that crossed: the polygon turned its back in screen space.
    if (p->leftX > p->rightX) {
        Unlink(root, p);
        return false;
    }
    return true;
}

// What the spans of one row share.
struct RowTarget {
    std::uint8_t* rowCentre;
    float* depthRow;
    int depthCentre;
    int row;
    float left;   // first column
    float right;  // spans start before it
    float last;   // and end at it at the latest
};

RowTarget RowTargetOf(const HostBitmapView& view, const CameraNode& camera, int row, int firstRow,
                      float* depthRow) {
    const int hw = camera.viewportWidth / 2;
    const int columns = std::min({camera.viewportWidth, view.width, kSoftMaxColumns});
    // Spans end before x = right - 1; with the viewport inside the bitmap
    // that is the viewport's last column.
    const int right = std::min(hw, columns - hw);
    RowTarget t;
    t.rowCentre = view.pixels + static_cast<std::ptrdiff_t>(firstRow - row) * view.pitch + 3 * hw;
    t.depthRow = depthRow;
    t.depthCentre = hw + 1;
    t.row = row;
    t.left = static_cast<float>(-hw);
    t.right = static_cast<float>(right);
    t.last = static_cast<float>(right - 1);
    return t;
}

// The polygon's span on the row, clipped to the columns.
[[gnu::always_inline]] inline void DrawSpan(const RowTarget& t, const SoftPolygon* p) {
    const float lx = p->leftX, ld = p->leftDepth;
    const float rx = p->rightX, rd = p->rightDepth;
    if (!(lx < t.right && rx > t.left && rx > lx)) return;
    float xs, ds, xe, de;
    if (lx > t.left) {
        xs = lx;
        ds = ld;
    } else {
        xs = t.left;
        ds = ld + (t.left - lx) * (rd - ld) / (rx - lx);
    }
    if (rx < t.last) {
        xe = rx;
        de = rd;
    } else {
        xe = t.last;
        de = rd + (t.last - rx) * (ld - rd) / (lx - rx);
    }
    p->span(t.rowCentre, t.depthRow, t.depthCentre, p, TruncateFloat(xs), TruncateFloat(xe), ds, de,
            t.row);
}

// Which of the three passes draws the polygon: opaque ones first, then the
// keyed ones, then those that blend with what lies behind; -1 for none.
inline int PassOf(const SoftPolygon* p) {
    if (!p->translucent) return 0;
    if (p->span == SpanTexturedKeyed) return 1;
    if (p->span == SpanTranslucent || p->span == SpanTexturedKeyedBlend) return 2;
    return -1;
}

}  // namespace

void RasterizeScanlines(WorldRoot& root, const CameraNode& camera, const HostBitmapView& view) {
    SoftScratchOf(root).activePolygons = nullptr;
    float* depthRow = gSoftwareDepthRow;
    if (!depthRow || !view.pixels || view.width <= 0 || view.height <= 0 ||
        camera.viewportWidth <= 0 || camera.viewportHeight <= 0 ||
        camera.viewportWidth > kSoftMaxViewportWidth)
        return;
    const int firstRow = std::min(camera.viewportHeight, view.height);
    const int buckets = static_cast<int>(SoftScratchOf(root).rowBuckets.size());
    const int cleared = std::min(view.width + 1, kSoftwareDepthRowLength);
    // The later passes of a row, in active-list order.
    std::vector<const SoftPolygon*> keyed, blended;
    for (int row = firstRow; row >= 1; row--) {
        std::fill(depthRow, depthRow + cleared, 0.0f);
        if (row == firstRow) {
            // Polygons whose top lies above the first scanned row enter here.
            for (int r = std::min(camera.viewportHeight, buckets - 1); r > firstRow; r--) {
                MergeBucket(root, SoftScratchOf(root).rowBuckets[r], row);
            }
        }
        if (row < buckets) MergeBucket(root, SoftScratchOf(root).rowBuckets[row], row);
        // Stepping a polygon touches no other, so each is stepped and, when
        // opaque, drawn in one walk of the list.
        const RowTarget t = RowTargetOf(view, camera, row, firstRow, depthRow);
        keyed.clear();
        blended.clear();
        for (SoftPolygon* p = SoftScratchOf(root).activePolygons; p;) {
            SoftPolygon* following = p->next;
            if (StepPolygon(root, p, row)) {
                switch (PassOf(p)) {
                    case 0: DrawSpan(t, p); break;
                    case 1: keyed.push_back(p); break;
                    case 2: blended.push_back(p); break;
                    default: break;
                }
            }
            p = following;
        }
        for (const SoftPolygon* p : keyed) DrawSpan(t, p);
        for (const SoftPolygon* p : blended) DrawSpan(t, p);
    }
}

namespace {

// Moves the points outside one bound onto it. False when both lie outside.
// `a` is the bounded coordinate, `b` the other one.
bool ClipToBound(float& a0, float& b0, float& a1, float& b1, float bound, bool lower) {
    const bool out0 = lower ? a0 < bound : a0 > bound;
    const bool out1 = lower ? a1 < bound : a1 > bound;
    if (out0 && out1) return false;
    if (out0) {
        b0 = b0 + (b1 - b0) * (bound - a0) / (a1 - a0);
        a0 = bound;
    }
    if (out1) {
        b1 = b1 + (b0 - b1) * (bound - a1) / (a0 - a1);
        a1 = bound;
    }
    return true;
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int DrawLine24(const HostBitmapView& view, float x0, float y0, float x1, float y1, int colour) {
    const int W = view.width;
    const int H = view.height;
    if (!view.pixels || W <= 0 || H <= 0) return 0;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return 0;
    const std::uint8_t b0 = static_cast<std::uint8_t>(colour);
    const std::uint8_t b1 = static_cast<std::uint8_t>(colour >> 8);
    const std::uint8_t b2 = static_cast<std::uint8_t>(colour >> 16);
    float X0 = x0 + static_cast<float>(W / 2);
    float X1 = x1 + static_cast<float>(W / 2);
    float Y0 = y0;
    float Y1 = y1;
    if (!ClipToBound(X0, Y0, X1, Y1, 1.0f, true)) return 0;
    if (!ClipToBound(X0, Y0, X1, Y1, static_cast<float>(W - 1), false)) return 0;
    if (!ClipToBound(Y0, X0, Y1, X1, 1.0f, true)) return 0;
    if (!ClipToBound(Y0, X0, Y1, X1, static_cast<float>(H - 1), false)) return 0;
    // Far-off end points can leave nothing usable after the interpolation.
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1))
        return 0;

    // One walk for both slopes: along the longer axis a pixel a step, along
    // the shorter one a pixel whenever the error passes the length.
    const bool xMajor = std::abs(TruncateToInt(X1 - X0)) >= std::abs(TruncateToInt(Y1 - Y0));
    if (xMajor ? X1 <= X0 : Y1 <= Y0) {
        std::swap(X0, X1);
        std::swap(Y0, Y1);
    }
    const int xs = Clamp(TruncateToInt(X0), 1, W - 1), ys = Clamp(TruncateToInt(Y0), 1, H - 1);
    const int xe = Clamp(TruncateToInt(X1), 1, W - 1), ye = Clamp(TruncateToInt(Y1), 1, H - 1);
    const int pitch = view.pitch;
    const int n = xMajor ? xe - xs : ye - ys;
    const int minorEnd = xMajor ? ye : xe;
    int minor = xMajor ? ys : xs;
    const int m = std::abs(minorEnd - minor);
    const int minorDirection = minorEnd > minor ? 1 : -1;
    // Rows are stored bottom-up: a row up is a pitch back.
    const int majorBytes = xMajor ? 3 : -pitch;
    const int minorBytes = minorDirection * (xMajor ? -pitch : 3);
    std::uint8_t* p = view.pixels + static_cast<std::ptrdiff_t>(H - ys) * pitch + 3 * xs;
    int e = n / 2;
    for (int i = 0; i <= n; i++) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
        e += m;
        if (e > n) {
            e -= n;
            if (minor != minorEnd) {
                p += minorBytes;
                minor += minorDirection;
            }
        }
        p += majorBytes;
    }
    return 0;
}

void FillBitmap(const HostBitmapView& view, std::uint8_t blue, std::uint8_t green,
                std::uint8_t red) {
    if (!view.pixels || view.width <= 0 || view.height <= 0) return;
    const std::size_t rowBytes = static_cast<std::size_t>(view.width) * 3;
    std::uint8_t* first = view.pixels;
    for (int x = 0; x < view.width; x++) {
        first[3 * x] = blue;
        first[3 * x + 1] = green;
        first[3 * x + 2] = red;
    }
    for (int y = 1; y < view.height; y++) {
        std::memcpy(view.pixels + static_cast<std::ptrdiff_t>(y) * view.pitch, first, rowBytes);
    }
}
