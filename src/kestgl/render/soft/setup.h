// The front half of the software rasterizer: the faces of the visible
// meshes lit (render/soft/lighting.h), clipped at the near plane, projected
// and made into records (SoftPolygonRecord), each with its filler and in
// the row bucket of its top row.
#pragma once

#include <cstdint>
#include <vector>

#include "math/kuv.h"
#include "math/kvector.h"
#include "render/soft/types.h"

class CameraNode;
class Material;
class WorldRoot;
struct SoftLightSet;

// Viewport heights above this share the top bucket; no bitmap is that tall.
inline constexpr int kSoftMaxBucketRow = 65536;

SoftProjection SoftProjectionOf(const CameraNode& camera, bool wire, bool orthographic);

// One face, its corners in eye space (positions, vertex normals, first UV
// set) and its eye-space face normal, made into *out. False when the face is
// rejected: no material, a back face in a perspective frame, fewer than
// three vertices in front of the near plane, or wholly outside one side of
// the viewport or beyond the far plane.
bool BuildFacePolygon(const WorldRoot& root, const SoftProjection& projection,
                      const Material* material, const KVector3& faceNormal,
                      const KVector3* const positions[3], const KVector3* const normals[3],
                      const KUV uv[3], SoftPolygon* out);
// The same, with each corner's projection and Gouraud level taken from (or
// made once into) its entry of `shared`, for this frame's `stamp`; a null
// entry is worked out for the corner alone. The arithmetic is the same
// either way.
bool BuildFacePolygon(const WorldRoot& root, const SoftProjection& projection,
                      const Material* material, const KVector3& faceNormal,
                      const KVector3* const positions[3], const KVector3* const normals[3],
                      const KUV uv[3], SoftSharedVertex* const shared[3], std::uint32_t stamp,
                      SoftPolygon* out);

// The same into a record of the frame, vertices beyond the fourth appended
// to `overflow`: what BuildPolygons makes.
bool BuildFaceRecord(const WorldRoot& root, const SoftProjection& projection,
                     const Material* material, const KVector3& faceNormal,
                     const KVector3* const positions[3], const KVector3* const normals[3],
                     const KUV uv[3], SoftSharedVertex* const shared[3], std::uint32_t stamp,
                     SoftPolygonRecord* out, std::vector<SoftVertex>* overflow);

// Empties the frame's polygons and sets up the row buckets for a viewport
// of that many rows.
void ResetRowBuckets(WorldRoot& root, int viewportHeight);
// The bucket of a polygon with that top row: the row clamped to the buckets.
int RowBucketOf(const WorldRoot& root, int topRow);
// Adds a polygon made by hand as the frame's next, in the bucket of its top
// row (nothing without buckets). Within a bucket the scan takes the last
// added first.
void InsertRowBucket(WorldRoot& root, const SoftPolygon* polygon);

// Fills SoftScratchOf(root).polygons and their buckets from the visible
// meshes of the mesh render list, in list and face order. A frame made of
// bit for bit the last still frame's inputs keeps its polygons as they are
// (render/soft/kept_frame.h).
void BuildPolygons(WorldRoot& root, const CameraNode& camera, bool wire, bool orthographic);

// Edges of every polygon in its material colour.
void RasterizeWire(WorldRoot& root, const HostBitmapView& view);
