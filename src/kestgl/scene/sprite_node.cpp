#include "scene/sprite_node.h"

#include "scene/face.h"
#include "scene/material.h"
#include "scene/object_type.h"

namespace {
void fullTexture(KUV uv[4]) {
    uv[0].SetCoord(0.0f, 0.0f);
    uv[1].SetCoord(1.0f, 0.0f);
    uv[2].SetCoord(1.0f, 1.0f);
    uv[3].SetCoord(0.0f, 1.0f);
}

bool within01(float f) { return f >= 0.0f && f <= 1.0f; }

void updateInside(const KUV uv[4], std::uint8_t& uInside, std::uint8_t& vInside) {
    bool u = true, v = true;
    for (int k = 0; k < 4; k++) {
        u = u && within01(uv[k].u);
        v = v && within01(uv[k].v);
    }
    uInside = u ? 1 : 0;
    vInside = v ? 1 : 0;
}
}  // namespace

SpriteNode::SpriteNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = OBJ_SPRITE;
    fullTexture(uv1);
    fullTexture(uv2);
    for (int k = 0; k < 4; k++) {
        colours1[k].SetCoord(1.0f, 1.0f, 1.0f);
        colours2[k].SetCoord(1.0f, 1.0f, 1.0f);
    }
}

SpriteNode::~SpriteNode() {
    if (material) material->Release();
}

void SpriteNode::SetMaterial(Material* m) { SetCountedRef(&material, m); }

void SpriteNode::UpdateInside1() { updateInside(uv1, u1Inside, v1Inside); }

void SpriteNode::UpdateInside2() { updateInside(uv2, u2Inside, v2Inside); }
