// A node's local transform as scripts and the M3D reader edit it. The local
// matrix is rebuilt lazily: consumers call Update first.
#pragma once

#include <cstdint>

#include "math/kmatrix.h"
#include "math/kvector.h"

struct NodeTransform {
    KVector3 position;  // in the parent's coordinates
    KVector3 angles;    // degrees about X, Y and Z
    float scale = 1.0f;
    // Beside the numbers it scales, which a save reads of every node with
    // them and not the matrix.
    float m3dScale = 100.0f;  // scale of the M3D load that read the node
    std::uint8_t dirty = 1;
    KMatrix localMatrix;  // RotY·RotX·RotZ × scale, position as translation

    NodeTransform();
    void Update();
};
