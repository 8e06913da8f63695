#include "collision/world_transforms.h"

#include "collision/collision_node.h"
#include "scene/object_type.h"
#include "scene/tree_walk.h"

void ComputeWorldMatrix(SceneNode* node) {
    KMatrix world;
    float scale = 1.0f;
    // Positioned nodes only: the world root (or anything else above the
    // node kinds) ends the walk.
    for (TreeNode* p = node; p && p->type < kObjPositionedLimit; p = p->parent) {
        if (p->type == kObjAnim) continue;
        NodeTransform& t = static_cast<SceneNode*>(p)->transform;
        t.Update();
        world = MatrixProduct(t.localMatrix, world);
        scale *= t.scale;
    }
    node->worldMatrix = world;
    node->worldScale = scale;
}

void ComputeSubtreeWorldMatrices(SceneNode* node, const KMatrix& world, float scale) {
    // Parents come before their children, so each child builds on its
    // parent's fresh matrix; no recursion however deep the tree.
    ForEachDescendant(node, [&](TreeNode* child) {
        const bool top = child->parent == node;
        if (!IsPositionedType(child->type) || (!top && !IsPositionedType(child->parent->type)))
            return;
        auto* c = static_cast<SceneNode*>(child);
        const auto* parent = static_cast<const SceneNode*>(child->parent);
        c->transform.Update();
        MatrixMultiply(top ? world : parent->worldMatrix, c->transform.localMatrix, c->worldMatrix);
        c->worldScale = (top ? scale : parent->worldScale) * c->transform.scale;
    });
}

void ComputeObjectWorldMatrices(SceneNode* node) {
    ComputeWorldMatrix(node);
    ComputeSubtreeWorldMatrices(node, node->worldMatrix, node->worldScale);
}

WorldVolume PlaceVolume(const CollisionNode& volume, const KMatrix& world, float scale) {
    WorldVolume v;
    v.centre = TransformPoint(world, volume.centre);
    for (int i = 0; i < 3; i++) {
        v.halfAxes[i] = RotateVector(world, volume.halfAxes[i]);
        v.faceAxes[i] = FaceAxis(world, volume.halfAxes[i], v.halfAxes[i], i);
    }
    v.radius = scale * volume.radius;
    return v;
}

KVector3 FaceAxis(const KMatrix& world, const KVector3& half, const KVector3& placed, int i) {
    if (half.x != 0.0f || half.y != 0.0f || half.z != 0.0f) return placed;
    // Column i of the world matrix: the frame's unit axis i.
    const float* m = world.m + 4 * i;
    return KVector3(m[0], m[1], m[2]);
}
