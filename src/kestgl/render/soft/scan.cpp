#include "render/soft/scan.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "host/float_int.h"
#include "render/soft/convert.h"
#include "render/soft/kept_frame.h"
#include "render/soft/soft_state.h"
#include "render/soft/spans.h"
#include "scene/camera_node.h"
#include "scene/world_root.h"

namespace {

// Rows are integers from the projection; their differences are taken wide
// so that far-off vertices cannot overflow them.
inline float RowDifference(std::int32_t a, std::int32_t b) { return IntDifference(a, b); }

bool WellFormed(const SoftPolygonRecord& p) {
    return p.vertexCount >= 1 && p.vertexCount <= kSoftMaxPolygonVertices && p.leftVertex >= 0 &&
           p.leftVertex < p.vertexCount && p.rightVertex >= 0 && p.rightVertex < p.vertexCount &&
           p.span;
}

// Which of the three passes draws the polygon: opaque ones first, then the
// keyed ones, then those that blend with what lies behind; 3 for none.
std::uint8_t PassOf(const SoftPolygonRecord& p) {
    if (!p.translucent) return 0;
    if (p.span == SpanTexturedKeyed) return 1;
    if (p.span == SpanTranslucent || p.span == SpanTexturedKeyedBlend) return 2;
    return 3;
}

// Storage for the polygons crossing the row, reused from row to row and
// frame to frame; the last given back is the next taken, still in the caches.
[[gnu::always_inline]] inline SoftPolygon* TakeSlot(SoftScratch& s) {
    if (s.freeSlots.empty()) {
        constexpr int kBlock = 256;
        s.slotBlocks.push_back(std::make_unique<SoftPolygon[]>(kBlock));
        SoftPolygon* block = s.slotBlocks.back().get();
        for (int i = kBlock - 1; i >= 0; i--) s.freeSlots.push_back(block + i);
    }
    SoftPolygon* p = s.freeSlots.back();
    s.freeSlots.pop_back();
    return p;
}

// The polygon as the scan takes it up at its top row.
[[gnu::always_inline]] inline void TakeUp(SoftPolygon* p, const SoftPolygonRecord& r,
                                          const SoftVertex* v) {
    if (v == r.vertices) {
        // All four places, set or not, in a few wide moves.
        std::memcpy(p->vertices, r.vertices, sizeof r.vertices);
    } else {
        for (int i = 0; i < r.vertexCount; i++) p->vertices[i] = v[i];
    }
    p->vertexCount = r.vertexCount;
    p->bottomRow = r.bottomRow;
    p->topRow = r.topRow;
    p->leftVertex = r.leftVertex;
    p->rightVertex = r.rightVertex;
    p->live = 1;
    p->translucent = r.translucent;
    p->pass = PassOf(r);
    p->colour = r.colour;
    p->shadeTable = r.shadeTable;
    p->texels = r.texels;
    p->textureWidth = r.textureWidth;
    p->textureHeight = r.textureHeight;
    p->span = r.span;
}

constexpr std::uint32_t kNoRank = 0xFFFFFFFFu;

// The buckets in the order the scan takes them up: the first row's, the
// ones above it (each behind the one below), then row after row downward.
// Buckets it never reaches are left out.
void OrderBuckets(SoftScratch& s, int firstRow, int top) {
    const int count = std::max(s.bucketCount, 1);
    s.bucketRank.assign(static_cast<std::size_t>(count), kNoRank);
    std::uint32_t next = 0;
    for (int row = firstRow; row >= 1; row--) {
        if (row < count) s.bucketRank[row] = next++;
        if (row == firstRow) {
            for (int r = firstRow + 1; r <= top; r++) s.bucketRank[r] = next++;
        }
    }
    s.rankedBuckets = next;
}

// Each bucket's polygons, the last made first, one bucket after another in
// the scan's order, so that the scan reads the records as one stream.
void SortIntoBuckets(SoftScratch& s) {
    const std::uint32_t ranks = s.rankedBuckets;
    s.bucketStarts.assign(static_cast<std::size_t>(ranks) + 1, 0);
    const std::uint32_t count = static_cast<std::uint32_t>(std::max(s.bucketCount, 1));
    auto rankOf = [&](std::uint32_t b) { return s.bucketRank[std::min(b, count - 1)]; };
    for (const std::uint32_t b : s.buckets) {
        const std::uint32_t k = rankOf(b);
        if (k != kNoRank) s.bucketStarts[k + 1]++;
    }
    for (std::uint32_t k = 0; k < ranks; k++) s.bucketStarts[k + 1] += s.bucketStarts[k];
    s.bucketOrder.resize(s.bucketStarts[ranks]);
    // Filled from the last polygon back, each bucket from its start on.
    std::vector<std::uint32_t>& cursor = s.bucketCursors;
    cursor.assign(s.bucketStarts.begin(), s.bucketStarts.end() - 1);
    for (std::size_t k = s.buckets.size(); k-- > 0;) {
        const std::uint32_t b = rankOf(s.buckets[k]);
        if (b != kNoRank) s.bucketOrder[cursor[b]++] = static_cast<std::uint32_t>(k);
    }
}

// Fetches the record at place i of the scan's order some records before the
// scan reaches it: the records lie in the order they were made.
inline void Prefetch(const SoftScratch& s, std::size_t i) {
    if (i >= s.bucketOrder.size()) return;
    const char* r = reinterpret_cast<const char*>(&s.polygons[s.bucketOrder[i]]);
    _mm_prefetch(r, _MM_HINT_T0);
    _mm_prefetch(r + 64, _MM_HINT_T0);
}
constexpr std::size_t kAhead = 16;

// How the scan reads the records: through the bucket order, through it
// while copying them into that order for the frames to come, or from the
// copy, one after another.
enum class RecordSource { kOrder, kOrderCopying, kCopy };

// Puts the next bucket's polygons, in their order, on the crossing list. A
// polygon whose bottom lies above the row would only be extrapolated, so it
// is left out.
template <RecordSource From>
void MergeBucket(SoftScratch& s, std::uint32_t rank, int row) {
    const std::uint32_t* order = s.bucketOrder.data();
    const std::uint32_t end = s.bucketStarts[rank + 1];
    for (std::uint32_t i = s.bucketStarts[rank]; i < end; i++) {
        if constexpr (From != RecordSource::kCopy) Prefetch(s, i + kAhead);
        const SoftPolygonRecord& r =
            From == RecordSource::kCopy ? s.scanRecords[i] : s.polygons[order[i]];
        if constexpr (From == RecordSource::kOrderCopying) s.scanRecords[i] = r;
        if (r.bottomRow > row || !WellFormed(r)) continue;
        SoftPolygon* p = TakeSlot(s);
        TakeUp(p, r, VerticesOf(s, r));
        s.crossing.push_back(p);
    }
}

void MergeBucket(SoftScratch& s, RecordSource from, std::uint32_t rank, int row) {
    switch (from) {
        case RecordSource::kOrder: MergeBucket<RecordSource::kOrder>(s, rank, row); break;
        case RecordSource::kOrderCopying:
            MergeBucket<RecordSource::kOrderCopying>(s, rank, row);
            break;
        case RecordSource::kCopy: MergeBucket<RecordSource::kCopy>(s, rank, row); break;
    }
}

// The fields of one of a polygon's two edges: x, depth, u and v side by
// side, their steps after them, and the level with its step.
template <bool Left>
struct EdgeOf {
    static std::int16_t& vertex(SoftPolygon& p) { return Left ? p.leftVertex : p.rightVertex; }
    static float* four(SoftPolygon& p) { return Left ? &p.leftX : &p.rightX; }
    static float* steps(SoftPolygon& p) { return Left ? &p.leftXStep : &p.rightXStep; }
    static float& level(SoftPolygon& p) { return Left ? p.leftLevel : p.rightLevel; }
    static float& levelStep(SoftPolygon& p) { return Left ? p.leftLevelStep : p.rightLevelStep; }
};
static_assert(offsetof(SoftPolygon, leftXStep) == 16 && offsetof(SoftPolygon, rightX) == 32 &&
                  offsetof(SoftPolygon, rightXStep) == 48,
              "each edge's four values and their steps fill an aligned 16 bytes");
static_assert(offsetof(SoftVertex, vDepth) == 12, "a vertex's four values lie side by side");

// The edge reaches the end of its segment: it walks to the vertex below the
// row (forward for the left edge, backward for the right) and restarts there.
// The four values side by side are worked out together, each as alone.
template <bool Left>
[[gnu::noinline]] void RestartEdge(SoftPolygon& p, int row) {
    using E = EdgeOf<Left>;
    const int n = p.vertexCount;
    const SoftVertex* V = p.vertices;
    int i = E::vertex(p);
    int m = i;
    const bool atBottom = row <= p.bottomRow;
    for (int walked = 0; walked < n; walked++) {
        m = Left ? (i + 1 == n ? 0 : i + 1) : (i == 0 ? n - 1 : i - 1);
        if (V[m].row < row || atBottom) break;
        i = m;
    }
    const SoftVertex& a = V[i];
    const __m128 start = _mm_loadu_ps(&a.x);
    if (row == p.bottomRow) {
        _mm_store_ps(E::four(p), start);
        E::level(p) = a.level;
        p.live = 0;
        return;
    }
    E::vertex(p) = static_cast<std::int16_t>(m);
    const SoftVertex& b = V[m];
    const float dy = RowDifference(a.row, b.row);
    __m128 step = _mm_setzero_ps();
    float levelStep = 0.0f;
    if (dy > 0.0f) {
        step = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(&b.x), start), _mm_set1_ps(dy));
        levelStep = (b.level - a.level) / dy;
    }
    __m128 at = start;
    float level = a.level;
    if (a.row > row) {
        const float k = RowDifference(a.row, row);
        at = _mm_add_ps(at, _mm_mul_ps(_mm_set1_ps(k), step));
        level += k * levelStep;
    }
    _mm_store_ps(E::four(p), at);
    _mm_store_ps(E::steps(p), step);
    E::level(p) = level;
    E::levelStep(p) = levelStep;
}

// Inside a segment the edge moves down one row by its steps.
template <bool Left>
[[gnu::always_inline]] inline void StepEdge(SoftPolygon& p, int row) {
    using E = EdgeOf<Left>;
    if (p.vertices[E::vertex(p)].row < row) {
        float* four = E::four(p);
        _mm_store_ps(four, _mm_add_ps(_mm_load_ps(four), _mm_load_ps(E::steps(p))));
        E::level(p) += E::levelStep(p);
        return;
    }
    RestartEdge<Left>(p, row);
}

// Stepped edges; false when the polygon leaves the scan: it drew its
// bottom row on the last, or its edges crossed (it turned its back in
// screen space).
[[gnu::always_inline]] inline bool StepPolygon(SoftPolygon* p, int row) {
    if (!p->live) return false;
    StepEdge<true>(*p, row);
    StepEdge<false>(*p, row);
    return !(p->leftX > p->rightX);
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

}  // namespace

void RasterizeScanlines(WorldRoot& root, const CameraNode& camera, const HostBitmapView& view) {
    SoftScratch& s = SoftScratchOf(root);
    for (SoftPolygon* p : s.active) s.freeSlots.push_back(p);
    s.active.clear();
    float* depthRow = gSoftwareDepthRow;
    if (!depthRow || !view.pixels || view.width <= 0 || view.height <= 0 ||
        camera.viewportWidth <= 0 || camera.viewportHeight <= 0 ||
        camera.viewportWidth > kSoftMaxViewportWidth || s.bucketCount <= 0)
        return;
    const int firstRow = std::min(camera.viewportHeight, view.height);
    const int buckets = s.bucketCount;
    // Polygons whose top lies above the first scanned row enter with it.
    const int top = std::min(camera.viewportHeight, buckets - 1);
    // The order stays while the polygons and the rows scanned do.
    if (!s.sorted || s.sortedGeneration != s.generation || s.sortedFirstRow != firstRow ||
        s.sortedTop != top) {
        OrderBuckets(s, firstRow, top);
        SortIntoBuckets(s);
        s.sorted = true;
        s.sortedGeneration = s.generation;
        s.sortedFirstRow = firstRow;
        s.sortedTop = top;
        s.scanRecordsHeld = false;
    }
    // Polygons kept for the frames to come are read from a copy in the
    // scan's order, made by the first scan of them.
    RecordSource from = RecordSource::kOrder;
    if (s.scanRecordsHeld) {
        from = RecordSource::kCopy;
    } else if (s.kept->valid) {
        from = RecordSource::kOrderCopying;
        s.scanRecords.resize(s.bucketOrder.size());
    }
    if (from != RecordSource::kCopy) {
        for (std::size_t i = 0; i < kAhead; i++) Prefetch(s, i);
    }
    const int cleared = std::min(view.width + 1, kSoftwareDepthRowLength);
    std::uint32_t rank = 0;
    for (int row = firstRow; row >= 1; row--) {
        std::fill(depthRow, depthRow + cleared, 0.0f);
        // The polygons taken up on this row come first, in their bucket's
        // order, then those already crossing, in theirs.
        s.crossing.clear();
        if (row < buckets) MergeBucket(s, from, rank++, row);
        if (row == firstRow) {
            for (int r = firstRow + 1; r <= top; r++) MergeBucket(s, from, rank++, row);
        }
        s.crossing.insert(s.crossing.end(), s.active.begin(), s.active.end());
        s.active.clear();
        // Stepping a polygon touches no other, so each is stepped and, when
        // opaque, drawn in one walk; the later passes follow in the same order.
        const RowTarget t = RowTargetOf(view, camera, row, firstRow, depthRow);
        s.keyed.clear();
        s.blended.clear();
        for (SoftPolygon* p : s.crossing) {
            if (!StepPolygon(p, row)) {
                s.freeSlots.push_back(p);
                continue;
            }
            s.active.push_back(p);
            switch (p->pass) {
                case 0: DrawSpan(t, p); break;
                case 1: s.keyed.push_back(p); break;
                case 2: s.blended.push_back(p); break;
                default: break;
            }
        }
        for (const SoftPolygon* p : s.keyed) DrawSpan(t, p);
        for (const SoftPolygon* p : s.blended) DrawSpan(t, p);
    }
    for (SoftPolygon* p : s.active) s.freeSlots.push_back(p);
    s.active.clear();
    if (from == RecordSource::kOrderCopying) s.scanRecordsHeld = true;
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
