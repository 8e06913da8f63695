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
    const bool wasBegun = buildState == EXACT_STATE_BEGUN;
    FreeArrays();
    boxCount = 0;
    triangleCount = 0;
    triangleCapacity = 0;
    depth = 0;
    buildState = EXACT_STATE_BEGUN;
    return wasBegun ? EXACT_ERR_SEQUENCE : EXACT_OK;
}

ExactResult ExactModel::Reserve(int count) {
    EnsureExactCollisionInitialised();
    if (buildState == EXACT_STATE_BUILT) return EXACT_ERR_SEQUENCE;
    if (count <= triangleCapacity) return EXACT_OK;
    ExactTriangle* grown = NewExactArray<ExactTriangle>(static_cast<std::size_t>(count));
    if (!grown) return EXACT_ERR_MODEL_MEMORY;
    if (triangleCount > 0) std::memcpy(grown, triangles, sizeof(ExactTriangle) * triangleCount);
    delete[] triangles;
    triangles = grown;
    triangleCapacity = count;
    return EXACT_OK;
}

ExactResult ExactModel::AddTriangle(const ExactVector& p1, const ExactVector& p2,
                                    const ExactVector& p3, int id) {
    EnsureExactCollisionInitialised();
    if (buildState == EXACT_STATE_BUILT) return EXACT_ERR_SEQUENCE;
    if (triangleCount == triangleCapacity) {
        if (triangleCapacity > INT_MAX / 2) return EXACT_ERR_MODEL_MEMORY;
        const ExactResult r = Reserve(triangleCapacity == 0 ? 1 : triangleCapacity * 2);
        if (r != EXACT_OK) return r;
    }
    ExactTriangle& t = triangles[triangleCount++];
    t.id = id;
    t.p1 = p1;
    t.p2 = p2;
    t.p3 = p3;
    return EXACT_OK;
}

ExactResult ExactModel::FinishBuild() {
    EnsureExactCollisionInitialised();
    if (triangleCount == 0) return EXACT_ERR_EMPTY;
    const ExactResult r = BuildTree();
    // A failed build leaves no boxes, so the model must not pass for built.
    buildState = r == EXACT_OK ? EXACT_STATE_BUILT : EXACT_STATE_BEGUN;
    return r;
}

std::size_t ExactModel::TreeBytes() const {
    return static_cast<std::size_t>(boxes ? boxCount : 0) * sizeof(ExactBox);
}

std::size_t ExactModel::TriangleBytes() const {
    return static_cast<std::size_t>(triangles ? triangleCapacity : 0) * sizeof(ExactTriangle);
}

void DeleteExactModel(ExactModel* model) { delete model; }
