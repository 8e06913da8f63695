// Records of the software rasterizer: the render target, projected vertices
// and the polygons with the state of their two active edges.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/world_root.h"

// A 24-bit host bitmap as the rasterizer draws into it; the pixels belong to
// the bitmap. A pixel is blue, green, red in bytes 0, 1, 2.
struct HostBitmapView {
    std::uint8_t* pixels = nullptr;  // first stored row
    int pitch = 0;                   // bytes from one stored row to the next
    int width = 0;
    int height = 0;
};

// One projected vertex. x counts from the viewport's centre column, row
// upward with the view axis on row viewportHeight / 2. The four values an
// edge interpolates side by side come first, so that they load together.
struct SoftVertex {
    float x;
    float depth;   // near / distance: 1 on the near plane, smaller farther away
    float uDepth;  // texture coordinates in 256ths, times depth
    float vDepth;
    float level;  // light level 0..63, 31 neutral
    std::int32_t row;
};

struct SoftLightSet;

// What the polygon set-up takes from the camera.
struct SoftProjection {
    int halfWidth = 0;   // viewportWidth / 2
    int halfHeight = 0;  // viewportHeight / 2
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float fogStart = 0.0f;
    float focalX = 0.0f;
    float focalY = 0.0f;
    bool orthographic = false;
    bool wire = false;
    // No light of the frame depends on where a point lies (no omni or spot
    // light): a flat-lit face then has one level at all its corners.
    bool lightsIgnorePosition = false;
    // The frame's lights gathered once (render/soft/lighting.h), or null to
    // read the light nodes for every level.
    const SoftLightSet* lights = nullptr;
};

struct SoftPolygon;

// A face clipped at the near plane has up to four vertices; clipping off
// far-off rows adds up to two more.
inline constexpr int kSoftMaxPolygonVertices = 6;

// Fills pixels x0 <= x < x1 of one scan row of one polygon.
using SpanFunction = void (*)(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                              const SoftPolygon* polygon, int x0, int x1, float depth0,
                              float depth1, int row);

// A polygon while the scan crosses it: its vertices, shading and the state
// of its two edges, which is what the span fillers read.
struct alignas(16) SoftPolygon {
    // Edges at the current row and their change per row downward, each four
    // values side by side as the vertices hold them.
    float leftX, leftDepth, leftU, leftV;
    float leftXStep, leftDepthStep, leftUStep, leftVStep;
    float rightX, rightDepth, rightU, rightV;
    float rightXStep, rightDepthStep, rightUStep, rightVStep;
    float leftLevel, leftLevelStep, rightLevel, rightLevelStep;
    SoftVertex vertices[kSoftMaxPolygonVertices];  // in the face's winding order
    int vertexCount;                               // 3 to kSoftMaxPolygonVertices
    int bottomRow;
    int topRow;
    // Vertex at the lower end of each edge's current segment.
    std::int16_t leftVertex;
    std::int16_t rightVertex;
    std::uint8_t live;  // rows left to draw
    std::uint8_t translucent;
    std::uint8_t pass;  // of the scan's three passes (set by the scan)
    // Material colour 0xRRGGBB, or the texture's key as blue << 16 | green << 8 | red.
    std::int32_t colour;
    const std::uint8_t* shadeTable;  // a fog block of the shade tables, or a blend table
    const std::uint8_t* texels;      // R, G, B per texel, or null
    int textureWidth;
    int textureHeight;
    SpanFunction span;
};

// A polygon as the set-up makes it and the scan takes it up at its top
// row: where it lies, how it is shaded, and its vertices. A polygon of more
// than four vertices (rows clipped far outside the viewport) keeps all of
// them in SoftScratch::overflowVertices from `overflow` on. Two cache lines
// a record, as the scan reads them one after another.
struct alignas(64) SoftPolygonRecord {
    // Left unset: a frame's records are written before they are read.
    SoftPolygonRecord() {}
    std::int32_t topRow;
    std::int32_t bottomRow;
    std::uint8_t vertexCount;
    std::int8_t leftVertex;  // where each edge starts: the top vertex
    std::int8_t rightVertex;
    std::uint8_t translucent;
    std::int32_t colour;
    const std::uint8_t* shadeTable;
    const std::uint8_t* texels;
    SpanFunction span;
    // Sizes beyond these are drawn by no filler either.
    std::uint16_t textureWidth;
    std::uint16_t textureHeight;
    union {
        SoftVertex vertices[4];
        std::uint32_t overflow;
    };
};
static_assert(sizeof(void*) != 4 || sizeof(SoftPolygonRecord) == 128);

// What the faces of one mesh share of a vertex within a frame: its
// projection (for a vertex in front of the near plane) with its row made an
// integer and the outcode bits it gives a face, and its Gouraud level, each
// valid while its stamp is the mesh's.
struct SoftSharedVertex {
    float x, row, depth;
    float level;
    std::uint32_t projectedStamp;
    std::uint32_t litStamp;
    std::int32_t placedRow;  // counted from the viewport's bottom row
    std::uint32_t code;      // the outcode bits it gives a face, and more (setup.cpp)
};

// The software frame's storage, kept per root between frames: this frame's
// polygons in build order with the row bucket of each (its top row,
// clamped to the buckets: one per screen row 0 to viewport height), the
// vertices shared by the faces of the mesh being set up, and the scan's
// work storage.
struct SoftKeptFrame;
struct SoftScratch : RendererScratch {
    SoftScratch();
    ~SoftScratch() override;
    std::vector<SoftPolygonRecord> polygons;
    std::vector<std::uint32_t> buckets;  // of each polygon
    std::vector<SoftVertex> overflowVertices;
    int bucketCount = 0;
    // Counts every change of the polygons or their buckets.
    std::uint32_t generation = 0;
    // What they were made from (render/soft/kept_frame.h).
    std::unique_ptr<SoftKeptFrame> kept;
    std::vector<SoftSharedVertex> sharedVertices;
    std::uint32_t sharedStamp = 0;
    // The scan's: each bucket's place in the order it is taken up, the
    // polygons in that order (each bucket's last made first) and where each
    // bucket starts; the polygons crossing the row, in the order they are
    // drawn, and the storage they are held in.
    std::vector<std::uint32_t> bucketRank;
    std::uint32_t rankedBuckets = 0;
    // The polygons' generation, first scanned row and top row the order is for.
    bool sorted = false;
    std::uint32_t sortedGeneration = 0;
    int sortedFirstRow = 0;
    int sortedTop = 0;
    // The records in that order, once copied for polygons kept.
    std::vector<SoftPolygonRecord> scanRecords;
    bool scanRecordsHeld = false;
    std::vector<std::uint32_t> bucketOrder;
    std::vector<std::uint32_t> bucketStarts;
    std::vector<std::uint32_t> bucketCursors;
    std::vector<SoftPolygon*> active;
    std::vector<SoftPolygon*> crossing;
    std::vector<const SoftPolygon*> keyed;
    std::vector<const SoftPolygon*> blended;
    std::vector<std::unique_ptr<SoftPolygon[]>> slotBlocks;
    std::vector<SoftPolygon*> freeSlots;
};

// The vertices of a polygon as the set-up left them.
inline const SoftVertex* VerticesOf(const SoftScratch& scratch, const SoftPolygonRecord& p) {
    return p.vertexCount <= 4 ? p.vertices : scratch.overflowVertices.data() + p.overflow;
}
inline SoftScratch& SoftScratchOf(WorldRoot& world) {
    if (!world.softwareScratch) world.softwareScratch = std::make_unique<SoftScratch>();
    return static_cast<SoftScratch&>(*world.softwareScratch);
}
