// The exact collision model of one triangle set: a copy of its triangles and
// a binary tree of oriented bounding boxes over them, root first. Life
// cycle: construct, StartBuild, AddTriangle per triangle, FinishBuild, then
// any number of tests (exact_collide.h), destroy.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "collision/exact_math.h"
#include "collision/exact_result.h"

struct ExactTriangle {
    std::int32_t id;  // the caller's identifier, reported in contacts
    ExactVector p1, p2, p3;
};

// One node of the tree, one cache line. The axes are the columns of
// `rotation`; for the root they are in model coordinates, for every other
// box in its parent's. An inner box has exactly two children, adjacent in
// the box array; a leaf holds exactly one triangle.
struct alignas(64) ExactBox {
    ExactMatrix rotation;
    ExactVector translation;  // the centre, in the coordinates of `rotation`
    ExactVector halfExtents;  // [0] is the box's size in the descent choice
    // Inner box: first child's index << 1; leaf: triangle index << 1 | 1.
    std::uint32_t link;

    bool IsLeaf() const { return (link & 1u) != 0; }
    std::uint32_t FirstChild() const { return link >> 1; }
    std::uint32_t Triangle() const { return link >> 1; }
    // A leaf over a zero-area triangle has no normal, and its box is not a
    // number.
    bool HasNoNormal() const { return std::isnan(halfExtents[2]); }
};
static_assert(sizeof(ExactBox) == 64);

enum ExactBuildState : int {
    kExactStateNew = 0,
    kExactStateBegun = 1,
    kExactStateBuilt = 3,
};

class ExactModel {
public:
    ExactModel();
    ~ExactModel();
    ExactModel(const ExactModel&) = delete;
    ExactModel& operator=(const ExactModel&) = delete;

    // Drops boxes and triangles and begins anew; 14 when already begun
    // (it still starts over), else 10.
    ExactResult StartBuild();
    // Room for `count` triangles in all, so that a caller that knows the
    // count spares the doublings; 14 on a built model, 11 when the array
    // cannot grow (nothing changes).
    ExactResult Reserve(int count);
    // 14 on a built model; 11 when the array cannot grow (nothing changes).
    // A full array doubles.
    ExactResult AddTriangle(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                            int id);
    // 15 without triangles (the state stays); else the tree build's result,
    // and on 10 the model is built. On 11 the model keeps its triangles,
    // stays begun and has no boxes.
    ExactResult FinishBuild();

    bool IsBuilt() const { return buildState == kExactStateBuilt; }
    // Bytes held by the box array and by the triangle array.
    std::size_t TreeBytes() const;
    std::size_t TriangleBytes() const;

    ExactBox* boxes = nullptr;  // 2n records, 2n - 1 of them used
    int boxCount = 0;
    ExactTriangle* triangles = nullptr;
    int triangleCount = 0;
    int triangleCapacity = 0;
    ExactBuildState buildState = kExactStateNew;
    int depth = 0;  // levels of the tree: 1 for a single leaf

private:
    ExactResult BuildTree();
    void FreeArrays();
};

// Runs the model's destructor and frees the record; null is ignored.
void DeleteExactModel(ExactModel* model);
