// Records of the software rasterizer: the render target, projected vertices
// and the polygons with the state of their two active edges.
#pragma once

#include <cstdint>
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
// upward with the view axis on row viewportHeight / 2.
struct SoftVertex {
    float x;
    std::int32_t row;
    float depth;   // near / distance: 1 on the near plane, smaller farther away
    float uDepth;  // texture coordinates in 256ths, times depth
    float vDepth;
    float level;  // light level 0..63, 31 neutral
};

struct SoftPolygon;

// A face clipped at the near plane has up to four vertices; clipping off
// far-off rows adds up to two more.
inline constexpr int kSoftMaxPolygonVertices = 6;

// Fills pixels x0 <= x < x1 of one scan row of one polygon.
using SpanFunction = void (*)(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                              const SoftPolygon* polygon, int x0, int x1, float depth0,
                              float depth1, int row);

struct SoftPolygon {
    SoftPolygon* next;  // row bucket, later the active list
    SoftPolygon* prev;
    SoftVertex vertices[kSoftMaxPolygonVertices];  // in the face's winding order
    int vertexCount;                               // 3 to kSoftMaxPolygonVertices
    int bottomRow;
    int topRow;
    // Vertex at the lower end of each edge's current segment.
    std::int16_t leftVertex;
    std::int16_t rightVertex;
    // Edges at the current row and their change per row downward.
    float leftX, leftDepth, leftXStep, leftDepthStep;
    float rightX, rightDepth, rightXStep, rightDepthStep;
    float leftU, leftV, leftUStep, leftVStep;
    float rightU, rightV, rightUStep, rightVStep;
    float leftLevel, leftLevelStep, rightLevel, rightLevelStep;
    std::uint8_t live;  // rows left to draw
    // Material colour 0xRRGGBB, or the texture's key as blue << 16 | green << 8 | red.
    std::int32_t colour;
    std::uint8_t translucent;
    const std::uint8_t* shadeTable;  // a fog block of the shade tables, or a blend table
    const std::uint8_t* texels;      // R, G, B per texel, or null
    int textureWidth;
    int textureHeight;
    SpanFunction span;
};

// What the faces of one mesh share of a vertex within a frame: its
// projection (for a vertex in front of the near plane) and its Gouraud
// level, each made the first time a face asks and valid while its stamp is
// the mesh's.
struct SoftSharedVertex {
    float x, row, depth;
    float level;
    std::uint32_t projectedStamp;
    std::uint32_t litStamp;
};

// The software frame's storage, kept per root between frames: this frame's
// polygons (sized once per frame, so the buckets can point into it), one
// list head per screen row, the active list, and the vertices shared by the
// faces of the mesh being set up.
struct SoftScratch : RendererScratch {
    std::vector<SoftPolygon> polygons;
    std::vector<SoftPolygon*> rowBuckets;
    SoftPolygon* activePolygons = nullptr;
    std::vector<SoftSharedVertex> sharedVertices;
    std::uint32_t sharedStamp = 0;
};
inline SoftScratch& SoftScratchOf(WorldRoot& world) {
    if (!world.softwareScratch) world.softwareScratch = std::make_unique<SoftScratch>();
    return static_cast<SoftScratch&>(*world.softwareScratch);
}
