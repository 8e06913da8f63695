// One live particle of an emitter (particles/emitter_node.h), which its
// type's keys (particles/particle_type.h) colour, size and spin.
#pragma once

#include "math/kvector.h"

// Every field starts at 0.
struct Particle {
    float age = 0.0f;
    float size = 0.0f;
    float spinAngle = 0.0f;  // radians
    float weight = 0.0f;
    float jitterAngles[3] = {0.0f, 0.0f, 0.0f};  // about X, Y, Z, radians
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // R, G, B, A as OpenGL takes them
    KVector3 velocity;
    KVector3 position;  // world coordinates
};
