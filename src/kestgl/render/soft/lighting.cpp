/*
 * Turns the frame's light nodes into brightness levels for eye-space points. Per frame,
 * SetSoftLightDirections first writes unit directions into the nodes or, with no light listed,
 * into the root's default direction. GatherSoftLights then copies them with levels, positions and
 * squared ranges into a flat set, so it has to run after the directions are set. LightVertexLevel
 * reads the nodes and SoftLevel reads the set; they hold the same formulas, and a change to one
 * must be made in the other.
 */
#include "render/soft/lighting.h"

#include <cmath>

#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/world_root.h"

namespace {

inline float clamp01(float c) { return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c); }

// Multiplied unsigned so that a large range wraps instead of overflowing a signed int: 300 gives
// 90000, 65536 gives 0.
inline std::int32_t squaredRange(int range) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(range) *
                                     static_cast<std::uint32_t>(range));
}

// A vector of nearly no length is divided by 1 and so stays as it is, which avoids a division by
// zero.
void normaliseDirection(KVector3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > -1e-6f && length < 1e-6f) length = 1.0f;
    const float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
}

}  // namespace

float LightVertexLevel(const WorldRoot& root, const KVector3& p, const KVector3& n) {
    const PtrArray<SceneNode>& lights = root.renderLists.lights;
    float level;
    if (lights.count == 0) {
        // With unit vectors this runs from 11 (facing away) through 21 (edge on) to 31 (facing
        // along the direction).
        level = 21.0f + 10.0f * DotVector3(n, root.defaultLightDir);
    } else {
        // The lights add to 31, the level an unlit corner gets.
        level = 31.0f;
        for (SceneNode* node : lights) {
            const LightNode* light = static_cast<const LightNode*>(node);
            const float A = static_cast<float>(light->ambientLevel);
            const float S = static_cast<float>(light->diffuseLevel);
            switch (light->kind) {
                case kLightAmbient: level += A; break;
                // The dot product is not clamped, so a normal turned away darkens: with S 20 and A
                // 5, the level goes from 31 to 56 facing and to 16 turned away.
                case kLightPara: level += DotVector3(n, light->eyeDirection) * S + A; break;
                case kLightOmni: {
                    const KVector3 v = ScaleVector3(100.0f, SubVector3(light->worldPosition, p));
                    const float g = std::sqrt(DotVector3(v, v));
                    // Without greyForm the light's own range is ignored and 200 squared stands in.
                    const float K =
                        light->greyForm ? static_cast<float>(squaredRange(light->range)) : 40000.0f;
                    // The facing term runs from 0 to 2, hence the 2 below. With K 40000 and the
                    // normal straight at the light, a distance of 2 gives g = 200 and c about 1, a
                    // distance of 4 about 0.25. The small additions keep a point lying on the
                    // light from dividing by zero.
                    const float c =
                        (DotVector3(v, n) / (g + 0.0001f) + 1.0f) * K / (2.0f * (g * g + 1.0f));
                    // Ambient stays outside the clamp, so it arrives in full at any distance.
                    level += clamp01(c) * S + A;
                    break;
                }
                case kLightSpot: {
                    const KVector3 v = ScaleVector3(100.0f, SubVector3(light->worldPosition, p));
                    // The small addition goes into h itself here, and so also into the falloff,
                    // unlike the omni term.
                    const float h = std::sqrt(DotVector3(v, v)) + 0.0001f;
                    const float K = static_cast<float>(squaredRange(light->range));
                    // Two terms of 0 to 2 each, for the normal and for the light's axis, hence the
                    // 4 below.
                    const float c = (DotVector3(v, n) / h + 1.0f) *
                                    (DotVector3(v, light->eyeDirection) / h + 1.0f) * K /
                                    (4.0f * (h * h + 1.0f));
                    level += clamp01(c) * S + A;
                    break;
                }
                default: break;
            }
        }
    }
    // Clamped only after the last light, so one light may take the sum out of range and another
    // bring it back.
    if (level < 0.0f) level = 0.0f;
    if (level > 63.0f) level = 63.0f;
    return level;
}

void GatherSoftLights(const WorldRoot& root, SoftLightSet* out) {
    const PtrArray<SceneNode>& lights = root.renderLists.lights;
    out->lights.clear();
    out->none = lights.count == 0;
    out->ignorePosition = true;
    const KVector3& d = root.defaultLightDir;
    out->defaultDirection[0] = d.x;
    out->defaultDirection[1] = d.y;
    out->defaultDirection[2] = d.z;
    for (SceneNode* node : lights) {
        const LightNode* light = static_cast<const LightNode*>(node);
        SoftLight l;
        l.kind = light->kind;
        l.ambient = static_cast<float>(light->ambientLevel);
        l.diffuse = static_cast<float>(light->diffuseLevel);
        l.reach = 0.0f;
        // Must choose the same factor as K in LightVertexLevel, or the two levels part.
        if (light->kind == kLightOmni) {
            l.reach = light->greyForm ? static_cast<float>(squaredRange(light->range)) : 40000.0f;
        } else if (light->kind == kLightSpot) {
            l.reach = static_cast<float>(squaredRange(light->range));
        }
        // One omni or spot light is enough to stop LightCornersWith from reusing the first
        // corner's level across a flat face.
        if (light->kind == kLightOmni || light->kind == kLightSpot) out->ignorePosition = false;
        l.direction[0] = light->eyeDirection.x;
        l.direction[1] = light->eyeDirection.y;
        l.direction[2] = light->eyeDirection.z;
        l.position[0] = light->worldPosition.x;
        l.position[1] = light->worldPosition.y;
        l.position[2] = light->worldPosition.z;
        out->lights.push_back(l);
    }
}

// LightVertexLevel's arithmetic, operation for operation, on plain floats.
float SoftLevel(const SoftLightSet& set, const KVector3& p, const KVector3& n) {
    float level;
    if (set.none) {
        const float* D = set.defaultDirection;
        level = 21.0f + 10.0f * (n.x * D[0] + n.y * D[1] + n.z * D[2]);
    } else {
        level = 31.0f;
        // Same order as the node list: float sums depend on their order.
        for (const SoftLight& l : set.lights) {
            switch (l.kind) {
                case kLightAmbient: level += l.ambient; break;
                case kLightPara: {
                    const float* E = l.direction;
                    level += (n.x * E[0] + n.y * E[1] + n.z * E[2]) * l.diffuse + l.ambient;
                    break;
                }
                case kLightOmni: {
                    const float vx = 100.0f * (l.position[0] - p.x);
                    const float vy = 100.0f * (l.position[1] - p.y);
                    const float vz = 100.0f * (l.position[2] - p.z);
                    const float g = std::sqrt(vx * vx + vy * vy + vz * vz);
                    const float c = ((vx * n.x + vy * n.y + vz * n.z) / (g + 0.0001f) + 1.0f) *
                                    l.reach / (2.0f * (g * g + 1.0f));
                    level += clamp01(c) * l.diffuse + l.ambient;
                    break;
                }
                case kLightSpot: {
                    const float* E = l.direction;
                    const float vx = 100.0f * (l.position[0] - p.x);
                    const float vy = 100.0f * (l.position[1] - p.y);
                    const float vz = 100.0f * (l.position[2] - p.z);
                    // As in LightVertexLevel, the addition belongs to h before it is squared.
                    const float h = std::sqrt(vx * vx + vy * vy + vz * vz) + 0.0001f;
                    const float c = ((vx * n.x + vy * n.y + vz * n.z) / h + 1.0f) *
                                    ((vx * E[0] + vy * E[1] + vz * E[2]) / h + 1.0f) * l.reach /
                                    (4.0f * (h * h + 1.0f));
                    level += clamp01(c) * l.diffuse + l.ambient;
                    break;
                }
                default: break;
            }
        }
    }
    if (level < 0.0f) level = 0.0f;
    if (level > 63.0f) level = 63.0f;
    return level;
}

void SetSoftLightDirections(WorldRoot& root, const CameraNode& camera) {
    const PtrArray<SceneNode>& lights = root.renderLists.lights;
    // Only one side is refreshed: the default direction with no lights, the nodes' directions
    // otherwise.
    if (lights.count == 0) {
        const float* v = camera.view.m;
        root.defaultLightDir.SetCoord(v[8], v[9], v[10]);
        normaliseDirection(root.defaultLightDir);
        return;
    }
    for (SceneNode* node : lights) {
        LightNode* light = static_cast<LightNode*>(node);
        // The matrix must already be this frame's, relative to the camera, since the result is
        // dotted with eye-space normals. Normalising takes out any scale it carries.
        const float* w = light->worldMatrix.m;
        light->eyeDirection.SetCoord(w[8], w[9], w[10]);
        normaliseDirection(light->eyeDirection);
    }
}
