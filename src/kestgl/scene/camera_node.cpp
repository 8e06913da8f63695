#include "scene/camera_node.h"

#include <cmath>

#include "scene/object_type.h"

CameraNode::CameraNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = kObjCamera;
    angles.SetNull();
    position.SetNull();
}

float CameraNode::HalfFovDegrees(int halfViewport, int focal) {
    return static_cast<float>(
        std::atan2(static_cast<double>(halfViewport), static_cast<double>(focal)) * 180.0 *
        0.31830988619288864);
}

namespace {

// The perspective matrix as gluPerspective builds it, in double precision,
// and OpenGL multiplies it, as floats, into the identity it was loaded
// onto: the matrix the OpenGL frame always drew with, to the bit. A lens
// without depth range, angle or aspect leaves the identity, as
// gluPerspective does.
KMatrix perspectiveMatrix(double fovy, double aspect, double zNear, double zFar) {
    const KMatrix identity;
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return identity;
    const double cotangent = std::cos(radians) / sine;
    double m[16] = {};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    float b[16];
    for (int i = 0; i < 16; i++) b[i] = static_cast<float>(m[i]);
    // Every term of the product is summed as OpenGL sums it: an infinite
    // element spreads NaN through its column, and -0 comes out as +0.
    const float* a = identity.m;
    KMatrix p;
    for (int column = 0; column < 4; column++) {
        const float* bc = b + 4 * column;
        for (int row = 0; row < 4; row++) {
            p.m[4 * column + row] =
                a[row] * bc[0] + a[4 + row] * bc[1] + a[8 + row] * bc[2] + a[12 + row] * bc[3];
        }
    }
    return p;
}

}  // namespace

void CameraNode::UpdatePerspective() {
    const int half = viewportHeight / 2;
    halfFov = HalfFovDegrees(half, focalY);
    const float aspect = static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight);
    projection = perspectiveMatrix(2.0 * halfFov, aspect, nearDistance, farDistance);
    DeriveView();
}

void CameraNode::UpdateOrtho() {
    projection.IdentityMatrix();
    projection.m[0] = static_cast<float>(focalX) * 0.2f / static_cast<float>(viewportWidth);
    projection.m[5] = static_cast<float>(focalY) * 0.2f / static_cast<float>(viewportHeight);
    projection.m[10] = 0.0f;
    projection.m[14] = 1.0f;
    DeriveView();
}

void CameraNode::DeriveView() {
    worldCopy = worldMatrix;
    // The angles do not depend on a uniform scale; dividing it out only keeps
    // the rotation part near unit length. A zero or non-finite scale is left
    // in, so no infinity multiplies a zero into NaN.
    KMatrix rotation = worldMatrix;
    const float inverseScale = 1.0f / worldScale;
    if (std::isfinite(inverseScale)) rotation *= inverseScale;
    rotation.SetTrans(0.0f, 0.0f, 0.0f);
    angles = rotation.GetAnglesYXZ();
    position = worldPosition;
    const float toRadians = 0.017453292f;
    view = MakeRotateYXZMatrix(
        KVector3(angles.x * toRadians, angles.y * toRadians, angles.z * toRadians));
    view.Transpose();
    MatrixMultiply(view, MakeTranslateMatrix(-position.x, -position.y, -position.z), view);
}
