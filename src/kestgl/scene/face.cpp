/*
 * Sets up a triangle, checks its indices and derives its inside bytes, which go stale when
 * coordinates change until the matching update is called.
 */
#include "scene/face.h"

#include "scene/material.h"

Face::Face() = default;

namespace {
void resetUVs(KUV uv[3]) {
    uv[0].SetCoord(0.0f, 0.0f);
    uv[1].SetCoord(1.0f, 0.0f);
    uv[2].SetCoord(0.0f, 1.0f);
}
}  // namespace

void Face::Reset() {
    material = nullptr;
    resetUVs(uv1);
    resetUVs(uv2);
    // The default corners use only 0 and 1, so no recomputation is needed.
    u1Inside = v1Inside = u2Inside = v2Inside = 1;
    linked = 0;
    index = -1;
}

void Face::SetIndices(int i0, int i1, int i2) {
    indices[0] = i0;
    indices[1] = i1;
    indices[2] = i2;
}

void Face::ReleaseMaterial() {
    // Calling this twice would release the same reference twice.
    if (material) material->Release();
}

void Face::UpdateInside1() { UpdateInsideBytes(uv1, u1Inside, v1Inside); }

void Face::UpdateInside2() { UpdateInsideBytes(uv2, u2Inside, v2Inside); }

bool Face::CornersWithin(int vertexCount) const {
    for (int k = 0; k < 3; k++) {
        if (indices[k] < 0 || indices[k] >= vertexCount) return false;
    }
    return true;
}

bool Face::HasNegativeIndex() const { return indices[0] < 0 || indices[1] < 0 || indices[2] < 0; }
