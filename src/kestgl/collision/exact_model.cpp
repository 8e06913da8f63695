/*
 * Owns a model's triangle and box arrays and steers its build. Triangles gather in an array that
 * grows on demand, FinishBuild makes the tree from them, and from then on additions are refused
 * until StartBuild empties the model.
 */
#include "collision/exact_model.h"

#include <climits>
#include <cstring>

#include "collision/exact_alloc.h"
#include "collision/exact_state.h"

ExactModel::ExactModel() { EnsureExactCollisionInitialised(); }

ExactModel::~ExactModel() {
    EnsureExactCollisionInitialised();
    FreeArrays();
}

void ExactModel::FreeArrays() {
    delete[] boxes;
    boxes = nullptr;
    delete[] triangles;
    triangles = nullptr;
}

ExactResult ExactModel::StartBuild() {
    EnsureExactCollisionInitialised();
    // Restarting an unfinished build reports a sequence error, yet the model is still emptied and
    // ready for triangles.
    const bool wasBegun = buildState == kExactStateBegun;
    FreeArrays();
    boxCount = 0;
    triangleCount = 0;
    triangleCapacity = 0;
    depth = 0;
    buildState = kExactStateBegun;
    return wasBegun ? kExactErrSequence : kExactOk;
}

// The count is a total, not an addition. The new array is allocated before the old one is freed,
// so a failed allocation loses no triangles.
ExactResult ExactModel::Reserve(int count) {
    EnsureExactCollisionInitialised();
    if (buildState == kExactStateBuilt) return kExactErrSequence;
    if (count <= triangleCapacity) return kExactOk;
    ExactTriangle* grown = NewExactArray<ExactTriangle>(static_cast<std::size_t>(count));
    if (!grown) return kExactErrModelMemory;
    if (triangleCount > 0) std::memcpy(grown, triangles, sizeof(ExactTriangle) * triangleCount);
    delete[] triangles;
    triangles = grown;
    triangleCapacity = count;
    return kExactOk;
}

ExactResult ExactModel::AddTriangle(const ExactVector& p1, const ExactVector& p2,
                                    const ExactVector& p3, int id) {
    EnsureExactCollisionInitialised();
    if (buildState == kExactStateBuilt) return kExactErrSequence;
    if (triangleCount == triangleCapacity) {
        // Doubling a larger capacity would overflow int. Capacities run 1, 2, 4, 8, so five
        // triangles occupy eight slots.
        if (triangleCapacity > INT_MAX / 2) return kExactErrModelMemory;
        const ExactResult r = Reserve(triangleCapacity == 0 ? 1 : triangleCapacity * 2);
        if (r != kExactOk) return r;
    }
    ExactTriangle& t = triangles[triangleCount++];
    t.id = id;
    t.p1 = p1;
    t.p2 = p2;
    t.p3 = p3;
    return kExactOk;
}

ExactResult ExactModel::FinishBuild() {
    EnsureExactCollisionInitialised();
    // An empty model is refused with its state unchanged, so triangles can still be added.
    if (triangleCount == 0) return kExactErrEmpty;
    const ExactResult r = BuildTree();
    // A failed build leaves no boxes, so the model must not pass for built.
    buildState = r == kExactOk ? kExactStateBuilt : kExactStateBegun;
    return r;
}

std::size_t ExactModel::TreeBytes() const {
    return static_cast<std::size_t>(boxes ? boxCount : 0) * sizeof(ExactBox);
}

std::size_t ExactModel::TriangleBytes() const {
    // Counts reserved slots, including unused ones.
    return static_cast<std::size_t>(triangles ? triangleCapacity : 0) * sizeof(ExactTriangle);
}

void DeleteExactModel(ExactModel* model) { delete model; }
