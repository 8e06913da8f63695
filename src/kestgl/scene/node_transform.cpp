/*
 * Builds a node's local matrix from its angles, scale and position, only while dirty is set.
 */
#include "scene/node_transform.h"

NodeTransform::NodeTransform() {
    position.SetNull();
    angles.SetNull();
}

void NodeTransform::Update() {
    if (!dirty) return;
    const float toRadians = 0.017453292f;
    KVector3 radians;
    radians.x = angles.x * toRadians;
    radians.y = angles.y * toRadians;
    radians.z = angles.z * toRadians;
    localMatrix.RotateYXZMatrix(radians);
    localMatrix = MatrixProduct(localMatrix, MakeScaleMatrix(scale));
    // Set last, so the scale does not affect the position.
    localMatrix.SetTrans(position.x, position.y, position.z);
    dirty = 0;
}
