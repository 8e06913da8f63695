// Records of the sorted transparent pass: one per blended face or
// transparent sprite of a frame, sorted by depth so the farthest is drawn
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/kmatrix.h"
#include "math/kvector.h"

struct Face;
class SpriteNode;
class Topology;

enum TransparentKind : int {
    kTransparentMeshFace = 0,
    kTransparentSprite = 2,
};

// A blended mesh face or a transparent sprite.
struct TransparentItem {
    // Zero face normal; the rest is written when filled.
    TransparentItem();

    const Face* face = nullptr;  // kind 0
    KVector3 positions[3];       // eye space
    const KVector3* vertexColours[3] = {nullptr, nullptr,
                                        nullptr};  // kind 0: colour 1 of each vertex
    KVector3 normals[3];                           // kind 0, eye space
    float faceNormal[3];                           // kind 0, eye space
    int kind = kTransparentMeshFace;
    const SpriteNode* sprite = nullptr;  // kind 2
};

// A blended face of a particle's shape, its corners placed in eye space by
// the particle matrix, drawn in the particle's colour. Particles outnumber
// the other items by far, so they get the smallest record (plain floats:
// a KVector3 is padded to 16 bytes).
struct ParticleFaceItem {
    float positions[3][3];
    const Face* face = nullptr;
    const float* colour = nullptr;  // the particle's R, G, B, A, valid for the frame
};

// An item's place in the drawing order: its depth key (larger is drawn
// first) and the item, an index into FrameScratchGL::items or, with
// kParticleFaceRef set, into FrameScratchGL::particleFaces.
struct TransparentEntry {
    float key = 0.0f;
    std::uint32_t ref = 0;
};
inline constexpr std::uint32_t kParticleFaceRef = 0x80000000u;

// The depth an eye-space point is sorted by: the third row of the camera's
// projection, each element truncated toward zero (elements 2, 6, 10, 14).
struct DepthKey {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    explicit DepthKey(const KMatrix& projection);
    float Of(const KVector3& p) const { return x * p.x + y * p.y + z * p.z + w; }
    float Of(const float p[3]) const { return x * p[0] + y * p[1] + z * p[2] + w; }
    // A face's key: the least depth of its corners.
    template <class Point>
    float OfFace(const Point p[3]) const {
        const float a = Of(p[0]), b = Of(p[1]), c = Of(p[2]);
        return a < b ? (a < c ? a : c) : (b < c ? b : c);
    }
};

// Sorts by key, largest first, keys that are not numbers last; equal keys
// keep their order (a stable merge sort, O(n log n) on every input, with
// insertion sort for runs of 16). `buffer` is the merges' storage, kept for
// the next frame. Answers the number of key comparisons it made.
std::size_t SortTransparentItems(std::vector<TransparentEntry>& order,
                                 std::vector<TransparentEntry>& buffer);

// Appends one record per blended face of a particle's shape, its corners
// placed by the particle matrix, and its entry, while `faces` has room (its
// capacity is not grown). A face with a corner index outside the shape's
// vertices adds nothing. Answers the number of faces appended.
int AppendParticleFaceItems(std::vector<ParticleFaceItem>& faces,
                            std::vector<TransparentEntry>& order, const Topology& shape,
                            const KMatrix& particleMatrix, const float* rgba,
                            const DepthKey& depth);
