// Records of the sorted transparent pass: one per blended face or
// transparent sprite of a frame, sorted by depth so the farthest is drawn
// first.
#pragma once

#include <vector>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "scene/world_root.h"

struct Face;
class SpriteNode;
class Topology;

enum TransparentKind : int {
    kTransparentMeshFace = 0,
    kTransparentParticleFace = 1,
    kTransparentSprite = 2,
};

struct TransparentItem {
    // Zero face normal and colour; the rest is written when filled.
    TransparentItem();

    const Face* face = nullptr;  // kinds 0 and 1
    KVector3 positions[3];       // eye space
    float vertexDepths[3] = {0.0f, 0.0f, 0.0f};
    const KVector3* vertexColours[3] = {nullptr, nullptr,
                                        nullptr};  // kind 0: colour 1 of each vertex
    KVector3 normals[3];                           // kind 0, eye space
    float faceNormal[3];                           // kind 0, eye space
    float key = 0.0f;                              // larger is drawn first
    int kind = kTransparentMeshFace;
    float colour[4];                     // kind 1: the particle's R, G, B, A
    const SpriteNode* sprite = nullptr;  // kind 2
};

// The depth an eye-space point is sorted by: the third row of the camera's
// projection, each element truncated toward zero (elements 2, 6, 10, 14).
struct DepthKey {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    explicit DepthKey(const KMatrix& projection);
    float Of(const KVector3& p) const { return x * p.x + y * p.y + z * p.z + w; }
};

// Sorts by key, largest first: iteratively, with insertion sort (which keeps
// the order of equal keys) for ranges of at most 16 items. The stack's
// storage is kept for the next frame.
void SortTransparentItems(std::vector<TransparentItem*>& order, std::vector<int>& stack);

// Appends one item of kind 1 per blended face of a particle's shape, its
// corners placed by the particle matrix; count is the number of items of
// `items` in use, and the new count is answered. A face with a corner index
// outside the shape's vertices adds nothing.
int AppendParticleFaceItems(std::vector<TransparentItem>& items, int count, const Topology& shape,
                            const KMatrix& particleMatrix, const float rgba[4],
                            const DepthKey& depth);

// The sorted pass's storage, kept per root between frames: this frame's
// items, pointers to them in drawing order, the sort's range stack.
struct TransparentScratch : RendererScratch {
    std::vector<TransparentItem> items;
    std::vector<TransparentItem*> order;
    std::vector<int> sortStack;
};
TransparentScratch& TransparentScratchOf(WorldRoot& world);
