// Light levels of the software rasterizer: the frame's light directions in
// eye space, the level of an eye-space point, and the levels of a face's
// corners by its material.
#pragma once

#include <cstdint>
#include <vector>

#include "math/kvector.h"
#include "render/soft/types.h"
#include "scene/material.h"

class CameraNode;
class WorldRoot;

// Light level 0..63 of an eye-space point with an eye-space unit normal,
// from the listed lights or, with none, the default direction.
float LightVertexLevel(const WorldRoot& root, const KVector3& position, const KVector3& normal);

// The lights of a frame as the levels take them, read once from the light
// nodes: the same level as LightVertexLevel, bit for bit, without visiting
// the nodes for every vertex.
struct SoftLight {
    int kind;
    float ambient;  // the levels, as floats
    float diffuse;
    float reach;  // the squared range of the omni or spot term
    float direction[3];
    float position[3];
};
struct SoftLightSet {
    bool none = true;  // no light listed: the default direction lights
    float defaultDirection[3] = {0.0f, 0.0f, 0.0f};
    // No light depends on where a point lies (no omni or spot light).
    bool ignorePosition = true;
    std::vector<SoftLight> lights;
};
void GatherSoftLights(const WorldRoot& root, SoftLightSet* out);
float SoftLevel(const SoftLightSet& lights, const KVector3& position, const KVector3& normal);

// The light directions of the frame: each listed light's local Z axis in eye
// space, or with no light the world Z axis seen from the camera; normalised.
void SetSoftLightDirections(WorldRoot& root, const CameraNode& camera);

// Each corner's light level by the material's flags: 31 unlit; with
// Gouraud shading from the vertex normal, once a frame per shared vertex
// (for this frame's `stamp`; a null entry is lit alone); else from the face
// normal, once for the face when `lightsIgnorePosition` (no light of the
// frame depends on where a point lies). `level` is the level of a point
// with a normal. Inline: the polygon set-up calls it on two paths of one
// face.
template <class Level>
inline void LightCornersWith(const Level& level, bool lightsIgnorePosition, std::uint32_t flags,
                             const KVector3& faceNormal, const KVector3* const positions[3],
                             const KVector3* const normals[3], SoftSharedVertex* const shared[3],
                             std::uint32_t stamp, float levels[3]) {
    for (int c = 0; c < 3; c++) {
        if (!(flags & kMatLight)) {
            levels[c] = 31.0f;
        } else if (flags & kMatGouraud) {
            SoftSharedVertex* v = shared[c];
            if (!v) {
                levels[c] = level(*positions[c], *normals[c]);
            } else {
                if (v->litStamp != stamp) {
                    v->level = level(*positions[c], *normals[c]);
                    v->litStamp = stamp;
                }
                levels[c] = v->level;
            }
        } else if (c > 0 && lightsIgnorePosition) {
            levels[c] = levels[0];
        } else {
            levels[c] = level(*positions[c], faceNormal);
        }
    }
}

inline void LightCorners(const WorldRoot& root, bool lightsIgnorePosition, std::uint32_t flags,
                         const KVector3& faceNormal, const KVector3* const positions[3],
                         const KVector3* const normals[3], SoftSharedVertex* const shared[3],
                         std::uint32_t stamp, float levels[3]) {
    LightCornersWith(
        [&root](const KVector3& p, const KVector3& n) { return LightVertexLevel(root, p, n); },
        lightsIgnorePosition, flags, faceNormal, positions, normals, shared, stamp, levels);
}
