// One triangle of a topology: its material, three vertex indices and two
// texture-coordinate sets.
#pragma once

#include <cstdint>

#include "math/kuv.h"
#include "math/kvector.h"

class Material;

// The inside bytes of one coordinate set: 1 when all its u (or v) values
// lie in [0, 1].
template <int N>
void UpdateInsideBytes(const KUV (&uv)[N], std::uint8_t& uInside, std::uint8_t& vInside) {
    bool u = true, v = true;
    for (const KUV& c : uv) {
        u = u && c.u >= 0.0f && c.u <= 1.0f;
        v = v && c.v >= 0.0f && c.v <= 1.0f;
    }
    uInside = u ? 1 : 0;
    vInside = v ? 1 : 0;
}

struct Face {
    // Zero coordinates and normal, no material, index -1.
    Face();

    // The state of a new face; the old material is dropped without a
    // release, indices and normal are kept.
    void Reset();
    void SetIndices(int i0, int i1, int i2);
    // Releases the material; the pointer stays.
    void ReleaseMaterial();
    // Recomputes the inside bytes of one set from its coordinates.
    void UpdateInside1();
    void UpdateInside2();
    // Whether all three indices name vertices 0..vertexCount-1.
    bool CornersWithin(int vertexCount) const;
    // Whether some index is below 0. Such a face is never drawn nor given
    // a normal; the linked ones may reach past vertexCount.
    bool HasNegativeIndex() const;

    // First, and the bytes together: KVector3 is 16-byte aligned, and
    // anywhere else it padded every face by 16 bytes.
    KVector3 normal;               // not normalised: its length is twice the area
    Material* material = nullptr;  // counted
    std::int32_t indices[3] = {0, 0, 0};
    KUV uv1[3];
    KUV uv2[3];
    std::uint8_t u1Inside = 0;
    std::uint8_t v1Inside = 0;
    std::uint8_t u2Inside = 0;
    std::uint8_t v2Inside = 0;
    std::uint8_t linked = 0;  // an index reaches into a parent mesh's vertices
    std::int32_t index = -1;  // position in its topology
};
static_assert(sizeof(Face) == 96, "a face's fields are laid out without padding gaps");
