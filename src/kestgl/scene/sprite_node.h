// A camera-facing textured rectangle with its own material.
#pragma once

#include <cstdint>

#include "math/kuv.h"
#include "math/kvector.h"
#include "scene/scene_node.h"

class Material;

class SpriteNode : public SceneNode {
public:
    explicit SpriteNode(Session* owner);
    ~SpriteNode() override;

    // Counted assignment; nothing when m is already the material.
    void SetMaterial(Material* m);
    // Recompute the inside bytes of one set after its coordinates changed.
    void UpdateInside1();
    void UpdateInside2();

    Material* material = nullptr;  // counted
    float halfWidth = 0.0f;        // engine units, set by the creator
    float halfHeight = 0.0f;
    KUV uv1[4];  // corners in the order the sprite passes draw them
    KUV uv2[4];
    std::uint8_t u1Inside = 1;  // 1: clamp that axis, 0: repeat
    std::uint8_t v1Inside = 1;
    std::uint8_t u2Inside = 1;
    std::uint8_t v2Inside = 1;
    KVector3 colours1[4];
    KVector3 colours2[4];
    std::uint8_t followRoll = 1;  // drawn angle less the camera's roll
    float angle = 0.0f;           // degrees about the viewing axis
};
