#include "scene/camera_node.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "host/module_state.h"
#include "scene/object_type.h"
#include "wgl/wgl.h"

CameraNode::CameraNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = OBJ_CAMERA;
    angles.SetNull();
    position.SetNull();
}

float CameraNode::HalfFovDegrees(int halfViewport, int focal) {
    return static_cast<float>(
        std::atan2(static_cast<double>(halfViewport), static_cast<double>(focal)) * 180.0 *
        0.31830988619288864);
}

void CameraNode::UpdatePerspective() {
    const int half = viewportHeight / 2;
    halfFov = HalfFovDegrees(half, focalY);
    const float aspect = static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight);
    // gluPerspective needs a context; a session can be updated without one.
    if (hardwareMode && wgl::getCurrentContext()) {
        GLint mode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(2.0 * halfFov, aspect, nearDistance, farDistance);
        glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(mode));
    } else {
        const float f = static_cast<float>(focalY) / static_cast<float>(half);
        projection.ZeroMatrix();
        projection.m[0] = f / aspect;
        projection.m[5] = f;
        projection.m[10] = -(farDistance + nearDistance) / (farDistance - nearDistance);
        projection.m[11] = -1.0f;
        projection.m[14] = -2.0f * farDistance * nearDistance / (farDistance - nearDistance);
    }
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
