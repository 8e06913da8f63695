#include "scene/light_node.h"

#include <GL/gl.h>

#include "scene/object_type.h"

LightNode::LightNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = OBJ_LIGHT;
    eyeDirection.SetNull();
}

namespace {

// What one OpenGL light source is given; no spot direction leaves that one
// as it was.
struct SourceSetup {
    const float* position;
    const float* ambient;
    const float* diffuse;
    const float* specular;
    const float* spotDirection = nullptr;
    float spotExponent = 0.0f;
    float spotCutoff = 180.0f;
    float constantAttenuation = 1.0f;
    float quadraticAttenuation = 0.0f;
};

void program(GLenum light, const SourceSetup& s) {
    glLightfv(light, GL_POSITION, s.position);
    glLightfv(light, GL_AMBIENT, s.ambient);
    glLightfv(light, GL_DIFFUSE, s.diffuse);
    glLightfv(light, GL_SPECULAR, s.specular);
    if (s.spotDirection) glLightfv(light, GL_SPOT_DIRECTION, s.spotDirection);
    glLightf(light, GL_SPOT_EXPONENT, s.spotExponent);
    glLightf(light, GL_SPOT_CUTOFF, s.spotCutoff);
    glLightf(light, GL_CONSTANT_ATTENUATION, s.constantAttenuation);
    glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, s.quadraticAttenuation);
}

}  // namespace

void LightNode::SetupGL(int index) const {
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + index);
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float* w = worldMatrix.m;
    const float axisZ[4] = {w[8], w[9], w[10], 0.0f};
    const float minusZ[4] = {-w[8], -w[9], -w[10], 0.0f};
    const float point[4] = {worldPosition.x, worldPosition.y, worldPosition.z, 1.0f};
    glEnable(light);
    if (kind < LIGHT_AMBIENT || kind > LIGHT_SPOT) return;

    SourceSetup s{origin, black, black, black};
    if (greyForm) {
        // The levels fall off with the range; the grey ambient light is added
        // to the global ambient colour by the frame instead.
        const float q = 1.0f / (scaledRange * scaledRange);
        const float halfDiffuse[4] = {diffuse[0] * 0.5f, diffuse[1] * 0.5f, diffuse[2] * 0.5f,
                                      diffuse[3] * 0.5f};
        switch (kind) {
            case LIGHT_PARA: s = {axisZ, black, diffuse, specular}; break;
            case LIGHT_OMNI:
                s = {point, halfDiffuse, diffuse, specular, nullptr, 0.0f, 180.0f, 0.0001f * q, q};
                break;
            case LIGHT_SPOT:
                s = {point, halfDiffuse, diffuse, specular, minusZ, 1.0f, 30.0f, q, q};
                break;
            default: break;
        }
        program(light, s);
        return;
    }
    // The colour form carries its own attenuation and cone.
    switch (kind) {
        case LIGHT_AMBIENT: s = {origin, ambient, black, black}; break;
        case LIGHT_PARA: s = {minusZ, ambient, diffuse, specular}; break;
        case LIGHT_OMNI:
            s = {point,
                 ambient,
                 diffuse,
                 specular,
                 nullptr,
                 0.0f,
                 180.0f,
                 constantAttenuation,
                 quadraticAttenuation};
            break;
        default:
            s = {point,
                 ambient,
                 diffuse,
                 specular,
                 minusZ,
                 1.0f,
                 static_cast<float>(coneAngle),
                 constantAttenuation,
                 quadraticAttenuation};
            break;
    }
    program(light, s);
}
