#include "render/soft/setup.h"

#include <algorithm>
#include <cstddef>

#include "host/float_int.h"
#include "math/colour.h"
#include "render/soft/convert.h"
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

// The vertices stored into the polygon with their rows made integers,
// counted from the viewport's bottom row.
ScreenExtent placeVertices(const SoftProjection& pr, const ProjectedVertex* vertices, int count,
                           SoftPolygon* out) {
    const float hw = static_cast<float>(pr.halfWidth);
    const int hh = pr.halfHeight;
    const std::int32_t rowLimit = 2 * hh;
    ScreenExtent e{0, 1000000, -1000000, -1};
    for (int i = 0; i < count; i++) {
        const ProjectedVertex& pv = vertices[i];
        SoftVertex& sv = out->vertices[i];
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
void startPolygon(int count, const ScreenExtent& extent, SoftPolygon* out) {
    out->vertexCount = count;
    out->bottomRow = extent.bottomRow;
    out->topRow = extent.topRow;
    out->leftVertex = static_cast<std::int16_t>(extent.topIndex);
    out->rightVertex = static_cast<std::int16_t>(extent.topIndex);
    out->next = nullptr;
    out->prev = nullptr;
    out->live = 0;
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
void setShading(const Material& material, int fog, SoftPolygon* out) {
    out->translucent = (material.flags & kMatTransp) ? 1 : 0;
    const Texture* texture = material.texture;
    if ((material.flags & kMatTextured) && texture && texture->loaded && texture->softPixels) {
        out->texels = texture->softPixels;
        out->textureWidth = texture->width;
        out->textureHeight = texture->height;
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
SpanFunction chooseSpan(const Material& material, const SoftPolygon& polygon) {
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
    if (!material) return false;
    if (!pr.orthographic && DotVector3(faceNormal, *positions[0]) > 0.0f) return false;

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
        LightCorners(root, pr.lightsIgnorePosition, flags, faceNormal, positions, normals, shared,
                     stamp, levels);
        for (int i = 0; i < count; i++) {
            face.vertices[i].level = sourceLevel(levels, face.levelSources[i]);
        }
        count = clipRows(face.vertices, count, pr.halfHeight, clipped);
        if (count < 3) return false;
        vertices = clipped;
        levelsSet = true;
    }

    const ScreenExtent extent = placeVertices(pr, vertices, count, out);
    // A trivial rejection only: polygons crossing a side are clipped per span.
    if ((face.outcode | extent.outcode) != kInsideEverySide) return false;

    if (!levelsSet) {
        LightCorners(root, pr.lightsIgnorePosition, flags, faceNormal, positions, normals, shared,
                     stamp, levels);
        for (int i = 0; i < count; i++) {
            out->vertices[i].level = sourceLevel(levels, face.levelSources[i]);
        }
    }

    startPolygon(count, extent, out);
    if (pr.wire) {
        out->colour = material->colour;
        return true;
    }
    setShading(*material, fogLevel(pr, face.nearest), out);
    out->span = chooseSpan(*material, *out);
    return true;
}

void ResetRowBuckets(WorldRoot& root, int viewportHeight) {
    SoftScratchOf(root).activePolygons = nullptr;
    const int rows = std::clamp(viewportHeight, 0, kSoftMaxBucketRow);
    SoftScratchOf(root).rowBuckets.assign(static_cast<std::size_t>(rows) + 1, nullptr);
}

void InsertRowBucket(WorldRoot& root, SoftPolygon* polygon) {
    if (SoftScratchOf(root).rowBuckets.empty()) return;
    const int last = static_cast<int>(SoftScratchOf(root).rowBuckets.size()) - 1;
    SoftPolygon*& head = SoftScratchOf(root).rowBuckets[std::clamp(polygon->topRow, 0, last)];
    polygon->prev = nullptr;
    polygon->next = head;
    if (head) head->prev = polygon;
    head = polygon;
}

void BuildPolygons(WorldRoot& root, const CameraNode& camera, bool wire, bool orthographic) {
    if (camera.viewportWidth <= 0 || camera.viewportHeight <= 0) {
        SoftScratchOf(root).activePolygons = nullptr;
        SoftScratchOf(root).rowBuckets.clear();
        SoftScratchOf(root).polygons.clear();
        return;
    }
    ResetRowBuckets(root, camera.viewportHeight);

    const PtrArray<SceneNode>& meshes = root.renderLists.meshes;
    std::size_t total = 0;
    for (SceneNode* node : meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        if (mesh->visible && mesh->activeTopology) total += mesh->activeTopology->UsableFaceCount();
    }
    // Sized once, so no record moves while the buckets point into it.
    SoftScratchOf(root).polygons.resize(total);

    SoftProjection projection = SoftProjectionOf(camera, wire, orthographic);
    projection.lightsIgnorePosition = true;
    for (const SceneNode* node : root.renderLists.lights) {
        const int kind = static_cast<const LightNode*>(node)->kind;
        if (kind == kLightOmni || kind == kLightSpot) projection.lightsIgnorePosition = false;
    }
    static const KVector3 kNoNormal(0.0f, 0.0f, 0.0f);
    SoftScratch& scratch = SoftScratchOf(root);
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
        for (int f = 0; f < faces && made < total; f++) {
            const Face& face = topology->faces[f];
            if (!face.material || static_cast<std::size_t>(f) >= mesh->faceNormals.size()) continue;
            const KVector3* positions[3];
            const KVector3* normals[3];
            SoftSharedVertex* shared[3];
            bool resolved = true;
            for (int c = 0; c < 3 && resolved; c++) {
                const MeshNode* owner = mesh;
                int index = face.indices[c];
                if (face.linked) {
                    const LinkedVertex link = ResolveLinkedVertex(mesh, index);
                    owner = link.mesh;
                    index = link.index;
                }
                positions[c] = owner ? owner->PositionAt(index) : nullptr;
                if (!positions[c]) {
                    resolved = false;
                    break;
                }
                normals[c] = static_cast<std::size_t>(index) < owner->vertexNormals.size()
                                 ? &owner->vertexNormals[index]
                                 : &kNoNormal;
                // Vertices of another mesh (through a link) are not shared.
                shared[c] = owner == mesh ? &scratch.sharedVertices[index] : nullptr;
            }
            if (!resolved) continue;
            SoftPolygon* polygon = &SoftScratchOf(root).polygons[made];
            if (!BuildFacePolygon(root, projection, face.material, mesh->faceNormals[f], positions,
                                  normals, face.uv1, shared, scratch.sharedStamp, polygon))
                continue;
            InsertRowBucket(root, polygon);
            made++;
        }
    }
    SoftScratchOf(root).polygons.resize(made);
}

void RasterizeWire(WorldRoot& root, const HostBitmapView& view) {
    for (const SoftPolygon& p : SoftScratchOf(root).polygons) {
        const int n = p.vertexCount;
        if (n < 1 || n > kSoftMaxPolygonVertices) continue;
        for (int i = 0; i < n; i++) {
            const SoftVertex& a = p.vertices[i == 0 ? n - 1 : i - 1];
            const SoftVertex& b = p.vertices[i];
            DrawLine24(view, a.x, static_cast<float>(a.row), b.x, static_cast<float>(b.row),
                       p.colour);
        }
    }
}
