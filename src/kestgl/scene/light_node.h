// A light in one of two forms: grey (intensity levels, what the software
// renderer reads) or colour (RGBA colours, cone and attenuation). In an
// OpenGL frame each light programs one OpenGL light source (SetupLightGL,
// render/gl/gl_frame.h).
#pragma once

#include <cstdint>

#include "math/kvector.h"
#include "scene/scene_node.h"

enum LightKind : int { kLightAmbient = 0, kLightPara = 1, kLightOmni = 2, kLightSpot = 3 };

class LightNode : public SceneNode {
public:
    explicit LightNode(Session* owner);

    // Set by the creator; defined values until then.
    std::uint8_t greyForm = 1;
    int kind = kLightAmbient;
    int ambientLevel = 0;  // 0 to 64
    int diffuseLevel = 0;  // 0 to 64
    int range = 0;         // in script or M3D units
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int coneAngle = 180;  // degrees
    float constantAttenuation = 1.0f;
    float quadraticAttenuation = 0.0f;
    float scaledRange = 0.0f;  // range in engine units
    KVector3 eyeDirection;     // written by the software frame
};
