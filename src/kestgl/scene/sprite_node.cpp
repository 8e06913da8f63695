/*
 * Gives a new sprite two white texture layers that each span the whole image, and balances its
 * counted material: SetMaterial swaps the reference, the destructor drops the last one.
 */
#include "scene/sprite_node.h"

#include "scene/face.h"
#include "scene/material.h"
#include "scene/object_type.h"

namespace {
// Corners go round the rectangle within 0..1, matching the inside bytes' initial 1.
void fullTexture(KUV uv[4]) {
    uv[0].SetCoord(0.0f, 0.0f);
    uv[1].SetCoord(1.0f, 0.0f);
    uv[2].SetCoord(1.0f, 1.0f);
    uv[3].SetCoord(0.0f, 1.0f);
}
}  // namespace

SpriteNode::SpriteNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = kObjSprite;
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

void SpriteNode::UpdateInside1() { UpdateInsideBytes(uv1, u1Inside, v1Inside); }

void SpriteNode::UpdateInside2() { UpdateInsideBytes(uv2, u2Inside, v2Inside); }
