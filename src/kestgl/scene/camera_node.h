// A camera placed in the tree. Before a frame the renderer sets its world
// matrix; the camera then derives its view and projection from that and from
// its lens (viewport and focal lengths in pixels, near and far distances).
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "scene/scene_node.h"

class CameraNode : public SceneNode {
public:
    explicit CameraNode(Session* owner);

    // Perspective: half field of view, projection, view and the world copies.
    // The projection is gluPerspective's of the lens, to the bit, built
    // without OpenGL.
    void UpdatePerspective();
    // Half the vertical view angle, in degrees, of a viewport half that high
    // seen at that focal length.
    static float HalfFovDegrees(int halfViewport, int focal);
    // Orthographic: every point lands at depth 1; the half field of view
    // keeps its last value.
    void UpdateOrtho();

    float halfFov = 0.0f;  // degrees
    float nearDistance = 0.0f;
    float farDistance = 0.0f;  // also where fog ends
    float fogStart = 0.0f;
    KMatrix view;  // world to eye
    KMatrix projection;
    int viewportWidth = 0;
    int viewportHeight = 0;
    int focalX = 0;  // pixels from the eye to the image plane
    int focalY = 0;
    KVector3 angles;    // YXZ degrees of the world rotation
    KVector3 position;  // world position
    KMatrix worldCopy;  // the world matrix the view was derived from

private:
    void DeriveView();
};
