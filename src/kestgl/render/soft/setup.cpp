#include "render/soft/setup.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#include "host/float_int.h"
#include "math/colour.h"
#include "render/shared/eye_normals.h"
#include "render/soft/convert.h"
#include "render/soft/kept_frame.h"
#include "render/soft/lighting.h"
#include "render/soft/scan.h"
#include "render/soft/spans.h"
#include "render/soft/tables.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"

namespace {

// Nearest integer, halves upward.
inline std::int32_t nearestHalfUp(float x) {
    const float f = FloorFloat(x);
    const float c = CeilFloat(x);
    return TruncateToInt(c - x <= x - f ? c : f);
}

inline std::uint16_t TextureSide(int n) {
    return static_cast<std::uint16_t>(std::clamp(n, 0, 65535));
}

// Row arithmetic wraps as the processor's does for far-off vertices.
inline std::int32_t addRows(std::int32_t a, int b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A corner before projection.
struct ScreenCorner {
    KVector3 p;
    float u, v;  // 256ths of the texture
};

// Whether p comes before q in an order of points that depends on their
// coordinates alone.
bool precedesInSpace(const KVector3& p, const KVector3& q) {
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    return p.z < q.z;
}

// A projected vertex whose row, counted from the viewport's centre row, is
// still a float.
struct ProjectedVertex {
    float x;
    float row;
    float depth;
    float uDepth;
    float vDepth;
    float level;
};

// Rows may lie this far beyond the viewport's bottom and top (counted from
// row 0) before they are clipped: far outside any bitmap, and near enough
// that a clipped edge still steps exactly across the viewport.
inline constexpr double kSoftRowGuard = 1 << 20;

double lowestRow(int halfHeight) { return -kSoftRowGuard - halfHeight; }
double highestRow(int halfHeight) { return kSoftRowGuard + kSoftMaxBucketRow - halfHeight; }

bool rowsNeedClipping(const ProjectedVertex* v, int n, int halfHeight) {
    const double low = lowestRow(halfHeight), high = highestRow(halfHeight);
    for (int i = 0; i < n; i++) {
        if (v[i].row < low || v[i].row > high) return true;
    }
    return false;
}

// The point of edge p-q on the row, interpolated from the same end of the
// edge whichever way round it is given.
ProjectedVertex rowCrossing(const ProjectedVertex& p, const ProjectedVertex& q, float row) {
    const bool fromP = q.row != p.row ? p.row < q.row : !(q.x < p.x);
    const ProjectedVertex& a = fromP ? p : q;
    const ProjectedVertex& b = fromP ? q : p;
    const float t = (row - a.row) / (b.row - a.row);
    return {a.x + t * (b.x - a.x),
            row,
            a.depth + t * (b.depth - a.depth),
            a.uDepth + t * (b.uDepth - a.uDepth),
            a.vDepth + t * (b.vDepth - a.vDepth),
            a.level + t * (b.level - a.level)};
}

// Keeps the part of the polygon on one side of a row; answers its vertex
// count (at most one more than n).
int clipAtRow(const ProjectedVertex* in, int n, float row, bool keepBelow, ProjectedVertex* out) {
    auto inside = [&](const ProjectedVertex& v) {
        return keepBelow ? !(v.row > row) : !(v.row < row);
    };
    int m = 0;
    for (int i = 0; i < n; i++) {
        const ProjectedVertex& a = in[i];
        const ProjectedVertex& b = in[i + 1 == n ? 0 : i + 1];
        if (inside(a)) out[m++] = a;
        if (inside(a) != inside(b)) out[m++] = rowCrossing(a, b, row);
    }
    return m;
}

// The polygon (of at most four vertices) with the rows beyond the guard on
// both sides clipped off, in `out`; answers its vertex count.
int clipRows(const ProjectedVertex* in, int n, int halfHeight, ProjectedVertex* out) {
    ProjectedVertex between[kSoftMaxPolygonVertices];
    const int m = clipAtRow(in, n, static_cast<float>(highestRow(halfHeight)), true, between);
    return clipAtRow(between, m, static_cast<float>(lowestRow(halfHeight)), false, out);
}

// Bits of a face's outcode. Each is set once some vertex lies on the
// viewport's side of one plane, so a face lacking one lies wholly outside it.
enum OutcodeBit : unsigned {
    kInsideRight = 1,   // x <= halfWidth
    kInsideLeft = 2,    // x >= -halfWidth
    kInsideTop = 4,     // row <= 2 * halfHeight
    kInsideBottom = 8,  // row >= 0
    kInsideFar = 16,    // in front of the far plane; every orthographic vertex
};
inline constexpr unsigned kInsideEverySide =
    kInsideRight | kInsideLeft | kInsideTop | kInsideBottom | kInsideFar;

// Where a vertex takes its light level from: a corner, or the point at t
// from corner a to corner b.
struct LevelSource {
    int a, b;
    float t;
    bool between;
};

// The face as the near plane leaves it: at most four vertices, projected
// with their rows still floats and no levels yet, where each takes its
// level from, the outcode's far bit, and the z of the nearest vertex.
struct NearClippedFace {
    ProjectedVertex vertices[4];
    LevelSource levelSources[4];
    int count = 0;
    unsigned outcode = 0;
    float nearest = 0.0f;
};

// Each corner's eye-space position and texture coordinates in 256ths, from
// the face's UV pair or, for an environment map, from the vertex normal.
void gatherCorners(std::uint32_t flags, const KVector3* const positions[3],
                   const KVector3* const normals[3], const KUV uv[3], ScreenCorner corner[3]) {
    for (int c = 0; c < 3; c++) {
        corner[c].p = *positions[c];
        const KVector3& n = *normals[c];
        if (flags & kMatEnv) {
            corner[c].u = static_cast<float>(TruncateToInt((-2.0f * n.x * n.z + 1.0f) * 128.0f));
            corner[c].v = static_cast<float>(TruncateToInt((-2.0f * n.y * n.z + 1.0f) * 128.0f));
        } else {
            corner[c].u = static_cast<float>(nearestHalfUp(uv[c].u * 256.0f));
            corner[c].v = static_cast<float>(nearestHalfUp(uv[c].v * 256.0f));
        }
    }
}

// A corner in front of the near plane as projected: made once a frame into
// its shared vertex, so the faces of the vertex reuse it, or into `alone`.
const SoftSharedVertex& projectedCorner(const SoftProjection& pr, const KVector3& p,
                                        SoftSharedVertex* shared, std::uint32_t stamp,
                                        SoftSharedVertex& alone) {
    SoftSharedVertex* v = shared ? shared : &alone;
    if (!shared || v->projectedStamp != stamp) {
        v->x = pr.focalX * p.x / (-p.z);
        v->row = pr.focalY * p.y / (-p.z);
        v->depth = -pr.nearDistance / p.z;
        v->projectedStamp = stamp;
    }
    return *v;
}

// Walks the edges third -> first, first -> second, second -> third and
// emits, projected, each crossing of the near plane and each corner in
// front of it (orthographic: every corner, and no crossings).
void clipAndProject(const SoftProjection& pr, const ScreenCorner corner[3],
                    SoftSharedVertex* const shared[3], std::uint32_t stamp, NearClippedFace* face) {
    const float nearD = pr.nearDistance;
    face->nearest = -pr.farDistance;
    auto emit = [face](float x, float row, float depth, float uDepth, float vDepth,
                       LevelSource source) {
        face->vertices[face->count] = {x, row, depth, uDepth, vDepth, 0.0f};
        face->levelSources[face->count] = source;
        face->count++;
    };
    SoftSharedVertex alone{};
    static const int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto& edge : kEdges) {
        const ScreenCorner& a = corner[edge[0]];
        const ScreenCorner& b = corner[edge[1]];
        if (pr.orthographic) {
            emit(pr.focalX * b.p.x * 0.1f, 0.1f * pr.focalY * b.p.y, 1.0f, b.u, b.v,
                 {edge[1], edge[1], 0.0f, false});
            face->outcode |= kInsideFar;
            continue;
        }
        const bool aFront = a.p.z < -nearD;
        const bool bFront = b.p.z < -nearD;
        if (aFront != bFront) {
            // From the same end whichever face the edge belongs to, so the
            // faces that share it meet at the same point.
            const bool fromA = !precedesInSpace(b.p, a.p);
            const int i0 = fromA ? edge[0] : edge[1];
            const int i1 = fromA ? edge[1] : edge[0];
            const ScreenCorner& c0 = corner[i0];
            const ScreenCorner& c1 = corner[i1];
            const float t = (-nearD - c0.p.z) / (c1.p.z - c0.p.z);
            emit((c0.p.x + t * (c1.p.x - c0.p.x)) * pr.focalX / nearD,
                 (c0.p.y + t * (c1.p.y - c0.p.y)) * pr.focalY / nearD, 1.0f,
                 c0.u + t * (c1.u - c0.u), c0.v + t * (c1.v - c0.v), {i0, i1, t, true});
            face->nearest = -nearD;
            face->outcode |= kInsideFar;
        }
        if (bFront) {
            const SoftSharedVertex& q = projectedCorner(pr, b.p, shared[edge[1]], stamp, alone);
            emit(q.x, q.row, q.depth, b.u * q.depth, b.v * q.depth,
                 {edge[1], edge[1], 0.0f, false});
            if (b.p.z > face->nearest) {
                face->nearest = b.p.z;
                face->outcode |= kInsideFar;
            }
        }
    }
}

inline float sourceLevel(const float levels[3], const LevelSource& ls) {
    const float a = levels[ls.a];
    return ls.between ? a + ls.t * (levels[ls.b] - a) : a;
}

// Where the polygon lies on screen: the outcode's side bits, its lowest and
// highest row, and its top vertex (the first of the highest).
struct ScreenExtent {
    unsigned outcode;
    int bottomRow;
    int topRow;
    int topIndex;
};

// The vertices stored with their rows made integers, counted from the
// viewport's bottom row.
ScreenExtent placeVertices(const SoftProjection& pr, const ProjectedVertex* vertices, int count,
                           SoftVertex* out) {
    const float hw = static_cast<float>(pr.halfWidth);
    const int hh = pr.halfHeight;
    const std::int32_t rowLimit = 2 * hh;
    ScreenExtent e{0, 1000000, -1000000, -1};
    for (int i = 0; i < count; i++) {
        const ProjectedVertex& pv = vertices[i];
        SoftVertex& sv = out[i];
        const std::int32_t row = addRows(TruncateToInt(pv.row), hh);
        sv.x = pv.x;
        sv.row = row;
        sv.depth = pv.depth;
        sv.uDepth = pv.uDepth;
        sv.vDepth = pv.vDepth;
        sv.level = pv.level;
        if (pv.x <= hw) e.outcode |= kInsideRight;
        if (pv.x >= -hw) e.outcode |= kInsideLeft;
        if (row <= rowLimit) e.outcode |= kInsideTop;
        if (row >= 0) e.outcode |= kInsideBottom;
        if (row < e.bottomRow) e.bottomRow = row;
        if (row > e.topRow) {
            e.topRow = row;
            e.topIndex = i;
        }
    }
    return e;
}

// The polygon's rows, and both edges starting at its top vertex.
void startPolygon(int count, const ScreenExtent& extent, SoftPolygonRecord* out) {
    out->vertexCount = static_cast<std::uint8_t>(count);
    out->bottomRow = extent.bottomRow;
    out->topRow = extent.topRow;
    out->leftVertex = static_cast<std::int8_t>(extent.topIndex);
    out->rightVertex = static_cast<std::int8_t>(extent.topIndex);
}

// One fog level for the whole polygon, by its nearest vertex.
int fogLevel(const SoftProjection& pr, float nearest) {
    int fog = 0;
    if (nearest < -pr.fogStart) {
        const float d = -nearest;
        fog = TruncateToInt(16.0f * (d - pr.fogStart) / (pr.farDistance - pr.fogStart + 1.0f));
        fog = std::clamp(fog, 0, kFogLevels - 1);
    }
    return fog;
}

// Texels, colour and shade table; a texture that cannot be drawn leaves the
// polygon untextured.
void setShading(const Material& material, int fog, SoftPolygonRecord* out) {
    out->translucent = (material.flags & kMatTransp) ? 1 : 0;
    const Texture* texture = material.texture;
    if ((material.flags & kMatTextured) && texture && texture->loaded && texture->softPixels) {
        out->texels = texture->softPixels;
        out->textureWidth = TextureSide(texture->width);
        out->textureHeight = TextureSide(texture->height);
        out->colour = PackColour(texture->keyBlue, texture->keyGreen, texture->keyRed);
        out->shadeTable = ShadeTableBlock(fog);
    } else {
        out->texels = nullptr;
        out->textureWidth = 0;
        out->textureHeight = 0;
        if (out->translucent) {
            out->shadeTable = material.blendTable;
        } else {
            out->colour = material.colour;
            out->shadeTable = ShadeTableBlock(fog);
        }
    }
}

// The filler, chosen once here from the shading just set so that the fill
// loops never test a material flag.
SpanFunction chooseSpan(const Material& material, const SoftPolygonRecord& polygon) {
    if (polygon.translucent) {
        if (!polygon.texels) return SpanTranslucent;
        return material.transparency >= 128 ? SpanTexturedKeyedBlend : SpanTexturedKeyed;
    }
    return polygon.texels ? SpanTextured : SpanFlat;
}
}  // namespace

SoftProjection SoftProjectionOf(const CameraNode& camera, bool wire, bool orthographic) {
    SoftProjection s;
    s.halfWidth = camera.viewportWidth / 2;
    s.halfHeight = camera.viewportHeight / 2;
    s.nearDistance = camera.nearDistance;
    s.farDistance = camera.farDistance;
    s.fogStart = camera.fogStart;
    s.focalX = static_cast<float>(camera.focalX);
    s.focalY = static_cast<float>(camera.focalY);
    s.orthographic = orthographic;
    s.wire = wire;
    return s;
}

namespace {

// The level of a point and normal, from the projection's gathered lights
// or else from the light nodes.
struct LevelOf {
    const WorldRoot& root;
    const SoftLightSet* lights;
    float operator()(const KVector3& p, const KVector3& n) const {
        return lights ? SoftLevel(*lights, p, n) : LightVertexLevel(root, p, n);
    }
};

// The vertices into the record: four inline, more into the overflow.
void storeVertices(const SoftVertex* v, int count, SoftPolygonRecord* out,
                   std::vector<SoftVertex>* overflow) {
    if (count <= 4) {
        for (int i = 0; i < count; i++) out->vertices[i] = v[i];
        return;
    }
    out->overflow = static_cast<std::uint32_t>(overflow->size());
    overflow->insert(overflow->end(), v, v + count);
}

// What every made polygon ends with: its wire colour, or its shading and
// filler.
void finishPolygon(const SoftProjection& pr, const Material& material, float nearest,
                   SoftPolygonRecord* out) {
    if (pr.wire) {
        out->colour = material.colour;
        out->translucent = 0;
        out->shadeTable = nullptr;
        out->texels = nullptr;
        out->textureWidth = out->textureHeight = 0;
        out->span = nullptr;
        return;
    }
    setShading(material, fogLevel(pr, nearest), out);
    out->span = chooseSpan(material, *out);
}

// nearestHalfUp of four values at once, as a float.
inline __m128 nearestHalfUpFour(__m128 x) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    // FloorFloat and CeilFloat leave values from 2^23 on (and NaN) as they are.
    const __m128 small =
        _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(8388608.0f));
    const __m128 floorT = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), one));
    const __m128 ceilT = _mm_add_ps(t, _mm_and_ps(_mm_cmplt_ps(t, x), one));
    const __m128 f = _mm_or_ps(_mm_and_ps(small, floorT), _mm_andnot_ps(small, x));
    const __m128 c = _mm_or_ps(_mm_and_ps(small, ceilT), _mm_andnot_ps(small, x));
    const __m128 upward = _mm_cmple_ps(_mm_sub_ps(c, x), _mm_sub_ps(x, f));
    const __m128 nearest = _mm_or_ps(_mm_and_ps(upward, c), _mm_andnot_ps(upward, f));
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(nearest));
}

// The corners' texture coordinates in 256ths, as gatherCorners gives them.
inline void cornerCoordinates(std::uint32_t flags, const KVector3* const normals[3],
                              const KUV uv[3], float u[3], float v[3]) {
    if (flags & kMatEnv) {
        for (int c = 0; c < 3; c++) {
            const KVector3& n = *normals[c];
            u[c] = static_cast<float>(TruncateToInt((-2.0f * n.x * n.z + 1.0f) * 128.0f));
            v[c] = static_cast<float>(TruncateToInt((-2.0f * n.y * n.z + 1.0f) * 128.0f));
        }
        return;
    }
    static_assert(sizeof(KUV) == 2 * sizeof(float));
    const float* f = &uv[0].u;
    const __m128 scale = _mm_set1_ps(256.0f);
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, nearestHalfUpFour(_mm_mul_ps(_mm_loadu_ps(f), scale)));
    _mm_store_ps(
        b, nearestHalfUpFour(_mm_mul_ps(
               _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(f + 4)), scale)));
    u[0] = a[0];
    v[0] = a[1];
    u[1] = a[2];
    v[1] = a[3];
    u[2] = b[0];
    v[2] = b[1];
}

// Any face: clipped at the near plane, its rows clipped far outside the
// viewport, orthographic frames.
bool buildAnyFace(const LevelOf& level, const SoftProjection& pr, const Material* material,
                  const KVector3& faceNormal, const KVector3* const positions[3],
                  const KVector3* const normals[3], const KUV uv[3],
                  SoftSharedVertex* const shared[3], std::uint32_t stamp, SoftPolygonRecord* out,
                  std::vector<SoftVertex>* overflow) {
    const std::uint32_t flags = material->flags;
    ScreenCorner corner[3];
    gatherCorners(flags, positions, normals, uv, corner);

    NearClippedFace face;
    clipAndProject(pr, corner, shared, stamp, &face);
    if (face.count < 3) return false;

    // Rows far outside the viewport are clipped off before they become
    // integers (which they may not fit), so that what remains on screen is
    // the same polygon. That interpolates the levels, so they are needed
    // first; otherwise they wait until the polygon survives the rejection.
    ProjectedVertex clipped[kSoftMaxPolygonVertices];
    const ProjectedVertex* vertices = face.vertices;
    int count = face.count;
    bool levelsSet = false;
    float levels[3];
    if (rowsNeedClipping(face.vertices, count, pr.halfHeight)) {
        LightCornersWith(level, pr.lightsIgnorePosition, flags, faceNormal, positions, normals,
                         shared, stamp, levels);
        for (int i = 0; i < count; i++) {
            face.vertices[i].level = sourceLevel(levels, face.levelSources[i]);
        }
        count = clipRows(face.vertices, count, pr.halfHeight, clipped);
        if (count < 3) return false;
        vertices = clipped;
        levelsSet = true;
    }

    SoftVertex placed[kSoftMaxPolygonVertices];
    const ScreenExtent extent = placeVertices(pr, vertices, count, placed);
    // A trivial rejection only: polygons crossing a side are clipped per span.
    if ((face.outcode | extent.outcode) != kInsideEverySide) return false;

    if (!levelsSet) {
        LightCornersWith(level, pr.lightsIgnorePosition, flags, faceNormal, positions, normals,
                         shared, stamp, levels);
        for (int i = 0; i < count; i++) placed[i].level = sourceLevel(levels, face.levelSources[i]);
    }
    storeVertices(placed, count, out, overflow);
    startPolygon(count, extent, out);
    finishPolygon(pr, *material, face.nearest, out);
    return true;
}

// A face of a perspective frame with every corner in front of the near
// plane, the common case, worked out as buildAnyFace does, value for value:
// its corners in order, each projected once for its vertex. False when it
// needs buildAnyFace after all (rows to clip), with *fallBack set.
bool buildFrontFace(const LevelOf& level, const SoftProjection& pr, const Material* material,
                    const KVector3& faceNormal, const KVector3* const positions[3],
                    const KVector3* const normals[3], const KUV uv[3],
                    SoftSharedVertex* const shared[3], std::uint32_t stamp, SoftPolygonRecord* out,
                    bool* fallBack) {
    const std::uint32_t flags = material->flags;
    float u[3], v[3];
    cornerCoordinates(flags, normals, uv, u, v);
    float nearest = -pr.farDistance;
    unsigned outcode = 0;
    float rows[3];
    SoftSharedVertex alone[3];
    for (int c = 0; c < 3; c++) {
        const KVector3& p = *positions[c];
        const SoftSharedVertex& q = projectedCorner(pr, p, shared[c], stamp, alone[c]);
        SoftVertex& o = out->vertices[c];
        o.x = q.x;
        o.depth = q.depth;
        o.uDepth = u[c] * q.depth;
        o.vDepth = v[c] * q.depth;
        rows[c] = q.row;
        if (p.z > nearest) {
            nearest = p.z;
            outcode |= kInsideFar;
        }
    }
    const double low = lowestRow(pr.halfHeight), high = highestRow(pr.halfHeight);
    for (int c = 0; c < 3; c++) {
        if (rows[c] < low || rows[c] > high) {
            *fallBack = true;
            return false;
        }
    }
    const float hw = static_cast<float>(pr.halfWidth);
    const int hh = pr.halfHeight;
    const std::int32_t rowLimit = 2 * hh;
    int bottomRow = 1000000, topRow = -1000000, topIndex = -1;
    for (int c = 0; c < 3; c++) {
        SoftVertex& v = out->vertices[c];
        const std::int32_t row = addRows(TruncateToInt(rows[c]), hh);
        v.row = row;
        if (v.x <= hw) outcode |= kInsideRight;
        if (v.x >= -hw) outcode |= kInsideLeft;
        if (row <= rowLimit) outcode |= kInsideTop;
        if (row >= 0) outcode |= kInsideBottom;
        if (row < bottomRow) bottomRow = row;
        if (row > topRow) {
            topRow = row;
            topIndex = c;
        }
    }
    if (outcode != kInsideEverySide) return false;
    float levels[3];
    LightCornersWith(level, pr.lightsIgnorePosition, flags, faceNormal, positions, normals, shared,
                     stamp, levels);
    for (int c = 0; c < 3; c++) out->vertices[c].level = levels[c];
    out->vertexCount = 3;
    out->bottomRow = bottomRow;
    out->topRow = topRow;
    out->leftVertex = static_cast<std::int8_t>(topIndex);
    out->rightVertex = static_cast<std::int8_t>(topIndex);
    finishPolygon(pr, *material, nearest, out);
    return true;
}

// Bits of a projected vertex's code beside the outcode bits it gives a face.
enum VertexCodeBit : unsigned {
    kVertexFront = 32,       // in front of the near plane
    kVertexRowInRange = 64,  // its row needs no clipping
};

// Four vertices as the columns x, y, z.
struct FourCorners {
    __m128 x, y, z;
};
inline FourCorners loadCorners(const KVector3* p) {
    __m128 a = _mm_load_ps(&p[0].x);
    __m128 b = _mm_load_ps(&p[1].x);
    __m128 c = _mm_load_ps(&p[2].x);
    __m128 d = _mm_load_ps(&p[3].x);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c};
}

// Four vertices projected as projectedCorner projects one, with their rows
// placed as placeVertices places them and the bits they give a face.
void projectFour(const SoftProjection& pr, const KVector3* p, SoftSharedVertex* out, int count,
                 std::uint32_t stamp) {
    const FourCorners v = loadCorners(p);
    const __m128 minusNear = _mm_set1_ps(-pr.nearDistance);
    const __m128 towardEye = _mm_xor_ps(v.z, _mm_set1_ps(-0.0f));  // -z, exactly
    const __m128 x = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(pr.focalX), v.x), towardEye);
    const __m128 row = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(pr.focalY), v.y), towardEye);
    const __m128 depth = _mm_div_ps(minusNear, v.z);
    const int hh = pr.halfHeight;
    const float hw = static_cast<float>(pr.halfWidth);
    // The row bounds are whole numbers a float holds exactly.
    const __m128 outsideRows =
        _mm_or_ps(_mm_cmplt_ps(row, _mm_set1_ps(static_cast<float>(lowestRow(hh)))),
                  _mm_cmpgt_ps(row, _mm_set1_ps(static_cast<float>(highestRow(hh)))));
    // Truncation gives the most negative integer for what it cannot hold, as
    // TruncateToInt does; the addition wraps as addRows does.
    const __m128i placed = _mm_add_epi32(_mm_cvttps_epi32(row), _mm_set1_epi32(hh));
    auto bit = [](__m128 mask, unsigned b) {
        return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(static_cast<int>(b)));
    };
    auto notBit = [](__m128i mask, unsigned b) {
        return _mm_andnot_si128(mask, _mm_set1_epi32(static_cast<int>(b)));
    };
    __m128i code = bit(_mm_cmple_ps(x, _mm_set1_ps(hw)), kInsideRight);
    code = _mm_or_si128(code, bit(_mm_cmpge_ps(x, _mm_set1_ps(-hw)), kInsideLeft));
    code = _mm_or_si128(code, notBit(_mm_cmpgt_epi32(placed, _mm_set1_epi32(2 * hh)), kInsideTop));
    code = _mm_or_si128(code, notBit(_mm_cmplt_epi32(placed, _mm_setzero_si128()), kInsideBottom));
    code = _mm_or_si128(code, bit(_mm_cmpgt_ps(v.z, _mm_set1_ps(-pr.farDistance)), kInsideFar));
    code = _mm_or_si128(code, bit(_mm_cmplt_ps(v.z, minusNear), kVertexFront));
    code = _mm_or_si128(code, notBit(_mm_castps_si128(outsideRows), kVertexRowInRange));
    alignas(16) float xs[4], rows[4], depths[4];
    alignas(16) std::int32_t placedRows[4];
    alignas(16) std::uint32_t codes[4];
    _mm_store_ps(xs, x);
    _mm_store_ps(rows, row);
    _mm_store_ps(depths, depth);
    _mm_store_si128(reinterpret_cast<__m128i*>(placedRows), placed);
    _mm_store_si128(reinterpret_cast<__m128i*>(codes), code);
    for (int k = 0; k < count; k++) {
        SoftSharedVertex& o = out[k];
        o.x = xs[k];
        o.row = rows[k];
        o.depth = depths[k];
        o.placedRow = placedRows[k];
        o.code = codes[k];
        // Only the corners in front are ever read as projected.
        o.projectedStamp = stamp;
    }
}

// Every vertex of a mesh projected at once for this frame's stamp.
void projectVertices(const SoftProjection& pr, const KVector3* p, std::size_t count,
                     SoftSharedVertex* out, std::uint32_t stamp) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) projectFour(pr, p + i, out + i, 4, stamp);
    if (i < count) {
        KVector3 rest[4] = {KVector3(0.0f, 0.0f, -1.0f), KVector3(0.0f, 0.0f, -1.0f),
                            KVector3(0.0f, 0.0f, -1.0f), KVector3(0.0f, 0.0f, -1.0f)};
        for (std::size_t k = i; k < count; k++) rest[k - i] = p[k];
        projectFour(pr, rest, out + i, static_cast<int>(count - i), stamp);
    }
}

// The shading of the last material and fog level asked for, made once.
struct ShadingCache {
    const Material* material = nullptr;
    int fog = -1;
    SoftPolygonRecord shading;
};
void shadePolygon(const SoftProjection& pr, const Material& material, float nearest,
                  ShadingCache& cache, SoftPolygonRecord* out) {
    const int fog = pr.wire ? 0 : fogLevel(pr, nearest);
    SoftPolygonRecord& s = cache.shading;
    if (cache.material != &material || cache.fog != fog) {
        finishPolygon(pr, material, nearest, &s);
        cache.material = &material;
        cache.fog = fog;
    }
    out->translucent = s.translucent;
    out->colour = s.colour;
    out->shadeTable = s.shadeTable;
    out->texels = s.texels;
    out->textureWidth = s.textureWidth;
    out->textureHeight = s.textureHeight;
    out->span = s.span;
}

enum class FaceMade { kMade, kRejected, kElsewhere };

// A face of a mesh whose vertices were projected at once (projectVertices),
// in a perspective frame: when every corner is in front of the near plane
// with its row to keep, made from the projections as buildFrontFace makes
// it, value for value; otherwise kElsewhere, for BuildFaceRecord.
FaceMade buildProjectedFace(const SoftLightSet& lights, const SoftProjection& pr,
                            const Material* material, const KVector3& faceNormal,
                            const KVector3* const positions[3], const KVector3* const normals[3],
                            const KUV uv[3], SoftSharedVertex* const shared[3], std::uint32_t stamp,
                            ShadingCache& cache, SoftPolygonRecord* out) {
    if (!material) return FaceMade::kRejected;
    if (DotVector3(faceNormal, *positions[0]) > 0.0f) return FaceMade::kRejected;
    const SoftSharedVertex& a = *shared[0];
    const SoftSharedVertex& b = *shared[1];
    const SoftSharedVertex& c = *shared[2];
    const unsigned every = a.code & b.code & c.code;
    if ((every & (kVertexFront | kVertexRowInRange)) != (kVertexFront | kVertexRowInRange))
        return FaceMade::kElsewhere;
    if (((a.code | b.code | c.code) & kInsideEverySide) != kInsideEverySide)
        return FaceMade::kRejected;
    const std::uint32_t flags = material->flags;
    float u[3], v[3];
    cornerCoordinates(flags, normals, uv, u, v);
    float nearest = -pr.farDistance;
    int bottomRow = 1000000, topRow = -1000000, topIndex = -1;
    for (int k = 0; k < 3; k++) {
        const SoftSharedVertex& q = *shared[k];
        SoftVertex& o = out->vertices[k];
        o.x = q.x;
        o.depth = q.depth;
        o.uDepth = u[k] * q.depth;
        o.vDepth = v[k] * q.depth;
        o.row = q.placedRow;
        if (positions[k]->z > nearest) nearest = positions[k]->z;
        if (q.placedRow < bottomRow) bottomRow = q.placedRow;
        if (q.placedRow > topRow) {
            topRow = q.placedRow;
            topIndex = k;
        }
    }
    // LightCornersWith's levels, its tests made once for the face.
    SoftVertex* o = out->vertices;
    if (!(flags & kMatLight)) {
        o[0].level = o[1].level = o[2].level = 31.0f;
    } else if (flags & kMatGouraud) {
        for (int k = 0; k < 3; k++) {
            SoftSharedVertex& q = *shared[k];
            if (q.litStamp != stamp) {
                q.level = SoftLevel(lights, *positions[k], *normals[k]);
                q.litStamp = stamp;
            }
            o[k].level = q.level;
        }
    } else {
        o[0].level = SoftLevel(lights, *positions[0], faceNormal);
        for (int k = 1; k < 3; k++) {
            o[k].level =
                pr.lightsIgnorePosition ? o[0].level : SoftLevel(lights, *positions[k], faceNormal);
        }
    }
    out->vertexCount = 3;
    out->bottomRow = bottomRow;
    out->topRow = topRow;
    out->leftVertex = static_cast<std::int8_t>(topIndex);
    out->rightVertex = static_cast<std::int8_t>(topIndex);
    shadePolygon(pr, *material, nearest, cache, out);
    return FaceMade::kMade;
}

}  // namespace

bool BuildFaceRecord(const WorldRoot& root, const SoftProjection& pr, const Material* material,
                     const KVector3& faceNormal, const KVector3* const positions[3],
                     const KVector3* const normals[3], const KUV uv[3],
                     SoftSharedVertex* const shared[3], std::uint32_t stamp, SoftPolygonRecord* out,
                     std::vector<SoftVertex>* overflow) {
    if (!material) return false;
    if (!pr.orthographic && DotVector3(faceNormal, *positions[0]) > 0.0f) return false;
    const LevelOf level{root, pr.lights};
    const float front = -pr.nearDistance;
    if (!pr.orthographic && positions[0]->z < front && positions[1]->z < front &&
        positions[2]->z < front) {
        bool fallBack = false;
        if (buildFrontFace(level, pr, material, faceNormal, positions, normals, uv, shared, stamp,
                           out, &fallBack))
            return true;
        if (!fallBack) return false;
    }
    return buildAnyFace(level, pr, material, faceNormal, positions, normals, uv, shared, stamp, out,
                        overflow);
}

bool BuildFacePolygon(const WorldRoot& root, const SoftProjection& pr, const Material* material,
                      const KVector3& faceNormal, const KVector3* const positions[3],
                      const KVector3* const normals[3], const KUV uv[3], SoftPolygon* out) {
    SoftSharedVertex* const none[3] = {nullptr, nullptr, nullptr};
    return BuildFacePolygon(root, pr, material, faceNormal, positions, normals, uv, none, 0, out);
}

bool BuildFacePolygon(const WorldRoot& root, const SoftProjection& pr, const Material* material,
                      const KVector3& faceNormal, const KVector3* const positions[3],
                      const KVector3* const normals[3], const KUV uv[3],
                      SoftSharedVertex* const shared[3], std::uint32_t stamp, SoftPolygon* out) {
    SoftPolygonRecord record;
    std::vector<SoftVertex> overflow;
    if (!BuildFaceRecord(root, pr, material, faceNormal, positions, normals, uv, shared, stamp,
                         &record, &overflow))
        return false;
    const SoftVertex* v = record.vertexCount <= 4 ? record.vertices : overflow.data();
    for (int i = 0; i < record.vertexCount; i++) out->vertices[i] = v[i];
    out->vertexCount = record.vertexCount;
    out->bottomRow = record.bottomRow;
    out->topRow = record.topRow;
    out->leftVertex = record.leftVertex;
    out->rightVertex = record.rightVertex;
    out->live = 0;
    out->colour = record.colour;
    if (pr.wire) return true;
    out->translucent = record.translucent;
    out->shadeTable = record.shadeTable;
    out->texels = record.texels;
    out->textureWidth = record.textureWidth;
    out->textureHeight = record.textureHeight;
    out->span = record.span;
    return true;
}

void ResetRowBuckets(WorldRoot& root, int viewportHeight) {
    SoftScratch& scratch = SoftScratchOf(root);
    scratch.polygons.clear();
    scratch.buckets.clear();
    scratch.overflowVertices.clear();
    scratch.bucketCount = std::clamp(viewportHeight, 0, kSoftMaxBucketRow) + 1;
    scratch.generation++;
    scratch.kept->valid = false;
}

int RowBucketOf(const WorldRoot& root, int topRow) {
    const SoftScratch& scratch = static_cast<const SoftScratch&>(*root.softwareScratch);
    return std::clamp(topRow, 0, scratch.bucketCount - 1);
}

void InsertRowBucket(WorldRoot& root, const SoftPolygon* polygon) {
    SoftScratch& scratch = SoftScratchOf(root);
    if (scratch.bucketCount <= 0) return;
    SoftPolygonRecord r;
    const int n = std::clamp(polygon->vertexCount, 0, kSoftMaxPolygonVertices);
    r.topRow = polygon->topRow;
    r.bottomRow = polygon->bottomRow;
    r.vertexCount = static_cast<std::uint8_t>(n);
    r.leftVertex = static_cast<std::int8_t>(polygon->leftVertex);
    r.rightVertex = static_cast<std::int8_t>(polygon->rightVertex);
    r.translucent = polygon->translucent;
    r.colour = polygon->colour;
    r.shadeTable = polygon->shadeTable;
    r.texels = polygon->texels;
    r.textureWidth = TextureSide(polygon->textureWidth);
    r.textureHeight = TextureSide(polygon->textureHeight);
    r.span = polygon->span;
    storeVertices(polygon->vertices, n, &r, &scratch.overflowVertices);
    // Vertex indices outside the polygon keep it from the scan.
    if (polygon->leftVertex < 0 || polygon->leftVertex >= n || polygon->rightVertex < 0 ||
        polygon->rightVertex >= n)
        r.leftVertex = -1;
    scratch.polygons.push_back(r);
    scratch.buckets.push_back(static_cast<std::uint32_t>(RowBucketOf(root, r.topRow)));
    scratch.generation++;
    scratch.kept->valid = false;
}

void BuildPolygons(WorldRoot& root, const CameraNode& camera, bool wire, bool orthographic) {
    SoftScratch& scratch = SoftScratchOf(root);
    if (camera.viewportWidth <= 0 || camera.viewportHeight <= 0) {
        ResetRowBuckets(root, 0);
        scratch.bucketCount = 0;
        return;
    }
    SoftLightSet lights;
    GatherSoftLights(root, &lights);
    SoftProjection projection = SoftProjectionOf(camera, wire, orthographic);
    projection.lightsIgnorePosition = lights.ignorePosition;
    projection.lights = &lights;
    const int bucketCount = std::clamp(camera.viewportHeight, 0, kSoftMaxBucketRow) + 1;
    SoftKeptFrame& kept = *scratch.kept;
    const bool still = SoftFrameIsStill(kept, root, projection);
    if (SoftKeptPolygonsHold(kept, root, projection, lights, bucketCount)) return;
    ResetRowBuckets(root, camera.viewportHeight);

    const PtrArray<SceneNode>& meshes = root.renderLists.meshes;
    std::size_t total = 0;
    for (SceneNode* node : meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        if (mesh->visible && mesh->activeTopology) total += mesh->activeTopology->UsableFaceCount();
    }
    // Records are left unset until made; the array does not grow meanwhile.
    scratch.polygons.resize(total);
    scratch.buckets.resize(total);

    const int lastBucket = scratch.bucketCount - 1;
    ShadingCache shading;
    static const KVector3 kNoNormal(0.0f, 0.0f, 0.0f);
    std::size_t made = 0;
    for (SceneNode* node : meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* topology = mesh->activeTopology;
        if (!mesh->visible || !topology) continue;
        const int faces = topology->UsableFaceCount();
        // A new stamp per mesh and frame makes every shared vertex stale at once.
        if (scratch.sharedVertices.size() < mesh->positions.size()) {
            scratch.sharedVertices.resize(mesh->positions.size());
        }
        if (++scratch.sharedStamp == 0) {
            for (SoftSharedVertex& v : scratch.sharedVertices) v.projectedStamp = v.litStamp = 0;
            scratch.sharedStamp = 1;
        }
        const std::size_t positionCount = mesh->positions.size();
        const std::size_t normalCount = mesh->vertexNormals.size();
        const bool turnFaceNormals = mesh->faceNormalsLeft != 0;
        const std::size_t faceNormalCount =
            turnFaceNormals ? static_cast<std::size_t>(faces) : mesh->faceNormals.size();
        const EyeFaceNormals eyeFaceNormal(*mesh);
        KVector3 turnedNormal;
        const KVector3* const meshPositions = mesh->positions.data();
        const KVector3* const meshNormals = mesh->vertexNormals.data();
        SoftSharedVertex* const sharedVertices = scratch.sharedVertices.data();
        if (!orthographic) {
            projectVertices(projection, meshPositions, positionCount, sharedVertices,
                            scratch.sharedStamp);
        }
        for (int f = 0; f < faces && made < total; f++) {
            // Faces are large records, read one after another: fetched ahead.
            if (f + 16 < faces) {
                const char* ahead = reinterpret_cast<const char*>(&topology->faces[f + 16]);
                _mm_prefetch(ahead, _MM_HINT_T0);
                _mm_prefetch(ahead + 64, _MM_HINT_T0);
            }
            const Face& face = topology->faces[f];
            if (!face.material || static_cast<std::size_t>(f) >= faceNormalCount) continue;
            const KVector3* positions[3];
            const KVector3* normals[3];
            SoftSharedVertex* shared[3];
            bool resolved = true;
            if (!face.linked) {
                for (int c = 0; c < 3; c++) {
                    const std::size_t index = static_cast<std::uint32_t>(face.indices[c]);
                    if (index >= positionCount) {
                        resolved = false;
                        break;
                    }
                    positions[c] = &meshPositions[index];
                    normals[c] = index < normalCount ? &meshNormals[index] : &kNoNormal;
                    shared[c] = &sharedVertices[index];
                }
            } else {
                for (int c = 0; c < 3 && resolved; c++) {
                    const LinkedVertex link = ResolveLinkedVertex(mesh, face.indices[c]);
                    const MeshNode* owner = link.mesh;
                    const int index = link.index;
                    positions[c] = owner ? owner->PositionAt(index) : nullptr;
                    if (!positions[c]) {
                        resolved = false;
                        break;
                    }
                    normals[c] = static_cast<std::size_t>(index) < owner->vertexNormals.size()
                                     ? &owner->vertexNormals[index]
                                     : &kNoNormal;
                    // Vertices of another mesh (through a link) are not shared.
                    shared[c] = owner == mesh ? &sharedVertices[index] : nullptr;
                }
            }
            if (!resolved) continue;
            const KVector3* faceNormal = &turnedNormal;
            if (turnFaceNormals) {
                eyeFaceNormal.Turn(face.normal, &turnedNormal);
            } else {
                faceNormal = &mesh->faceNormals[f];
            }
            SoftPolygonRecord* polygon = &scratch.polygons[made];
            // The records are written one after another: their lines asked
            // for ahead.
            if (made + 8 < total) {
                __builtin_prefetch(polygon + 8, 1, 3);
                __builtin_prefetch(reinterpret_cast<const char*>(polygon + 8) + 64, 1, 3);
            }
            if (!orthographic && !face.linked) {
                const FaceMade result = buildProjectedFace(
                    lights, projection, face.material, *faceNormal, positions, normals, face.uv1,
                    shared, scratch.sharedStamp, shading, polygon);
                if (result == FaceMade::kRejected) continue;
                if (result == FaceMade::kMade) {
                    scratch.buckets[made] =
                        static_cast<std::uint32_t>(std::clamp(polygon->topRow, 0, lastBucket));
                    made++;
                    continue;
                }
            }
            if (!BuildFaceRecord(root, projection, face.material, *faceNormal, positions, normals,
                                 face.uv1, shared, scratch.sharedStamp, polygon,
                                 &scratch.overflowVertices))
                continue;
            scratch.buckets[made] =
                static_cast<std::uint32_t>(std::clamp(polygon->topRow, 0, lastBucket));
            made++;
        }
    }
    scratch.polygons.resize(made);
    scratch.buckets.resize(made);
    if (still) KeepSoftFrameInputs(kept, root, projection, lights, bucketCount);
}

void RasterizeWire(WorldRoot& root, const HostBitmapView& view) {
    const SoftScratch& scratch = SoftScratchOf(root);
    for (const SoftPolygonRecord& p : scratch.polygons) {
        const int n = p.vertexCount;
        if (n < 1 || n > kSoftMaxPolygonVertices) continue;
        const SoftVertex* v = VerticesOf(scratch, p);
        for (int i = 0; i < n; i++) {
            const SoftVertex& a = v[i == 0 ? n - 1 : i - 1];
            const SoftVertex& b = v[i];
            DrawLine24(view, a.x, static_cast<float>(a.row), b.x, static_cast<float>(b.row),
                       p.colour);
        }
    }
}
