/*
 * Works from the chain of fathers as it is now: one walk multiplies local matrices up to the first
 * ancestor that is not positioned, another finds the last node before it, and the inversion turns
 * down singular matrices.
 */
#include "scene/world_matrix.h"

#include <cmath>

#include "scene/object_type.h"
#include "scene/scene_node.h"

KMatrix NodeWorldMatrix(NamedObject* object) {
    KMatrix world;
    if (!object || !IsPositionedType(object->type)) return world;
    for (TreeNode* a = static_cast<SceneNode*>(object); a && IsPositionedType(a->type);
         a = a->parent) {
        NodeTransform& t = static_cast<SceneNode*>(a)->transform;
        t.Update();
        // The walk goes upwards, so each father's matrix goes on the left of the product so far.
        MatrixMultiply(t.localMatrix, world, world);
    }
    return world;
}

bool InvertWorldMatrix(KMatrix& m) {
    KMatrix inverse = m;
    const float det = inverse.Inverse();
    if (det == 0.0f || !std::isfinite(det)) return false;
    // The reciprocal the inversion scales by: when it is not finite the
    // matrix was left unchanged.
    if (!std::isfinite(1.0f / det)) return false;
    m = inverse;
    return true;
}

SceneNode* BigFather(SceneNode* node) {
    SceneNode* top = node;
    while (top && top->parent && IsPositionedType(top->parent->type)) {
        top = static_cast<SceneNode*>(top->parent);
    }
    return top;
}
