#include "scene/light_node.h"

#include <GL/gl.h>

#include "scene/object_type.h"

LightNode::LightNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = OBJ_LIGHT;
    eyeDirection.SetNull();
}

namespace {

void setSpot(GLenum light, float exponent, float cutoff) {
    glLightf(light, GL_SPOT_EXPONENT, exponent);
    glLightf(light, GL_SPOT_CUTOFF, cutoff);
}

void setAttenuation(GLenum light, float constant, float quadratic) {
    glLightf(light, GL_CONSTANT_ATTENUATION, constant);
    glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
}

void setColours(GLenum light, const float* ambient, const float* diffuse, const float* specular) {
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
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
    if (greyForm) {
        const float q = 1.0f / (scaledRange * scaledRange);
        const float halfDiffuse[4] = {diffuse[0] * 0.5f, diffuse[1] * 0.5f, diffuse[2] * 0.5f,
                                      diffuse[3] * 0.5f};
        switch (kind) {
            case LIGHT_AMBIENT:
                // Added to the global ambient colour by the frame instead.
                glLightfv(light, GL_POSITION, origin);
                setColours(light, black, black, black);
                setSpot(light, 0.0f, 180.0f);
                setAttenuation(light, 1.0f, 0.0f);
                break;
            case LIGHT_PARA:
                glLightfv(light, GL_POSITION, axisZ);
                setColours(light, black, diffuse, specular);
                setSpot(light, 0.0f, 180.0f);
                setAttenuation(light, 1.0f, 0.0f);
                break;
            case LIGHT_OMNI:
                glLightfv(light, GL_POSITION, point);
                setColours(light, halfDiffuse, diffuse, specular);
                setSpot(light, 0.0f, 180.0f);
                setAttenuation(light, 0.0001f * q, q);
                break;
            case LIGHT_SPOT:
                glLightfv(light, GL_POSITION, point);
                setColours(light, halfDiffuse, diffuse, specular);
                glLightfv(light, GL_SPOT_DIRECTION, minusZ);
                setSpot(light, 1.0f, 30.0f);
                setAttenuation(light, q, q);
                break;
            default: break;
        }
        return;
    }
    switch (kind) {
        case LIGHT_AMBIENT:
            glLightfv(light, GL_POSITION, origin);
            setColours(light, ambient, black, black);
            setSpot(light, 0.0f, 180.0f);
            setAttenuation(light, 1.0f, 0.0f);
            break;
        case LIGHT_PARA:
            glLightfv(light, GL_POSITION, minusZ);
            setColours(light, ambient, diffuse, specular);
            setSpot(light, 0.0f, 180.0f);
            setAttenuation(light, 1.0f, 0.0f);
            break;
        case LIGHT_OMNI:
            glLightfv(light, GL_POSITION, point);
            setColours(light, ambient, diffuse, specular);
            setSpot(light, 0.0f, 180.0f);
            setAttenuation(light, constantAttenuation, quadraticAttenuation);
            break;
        case LIGHT_SPOT:
            glLightfv(light, GL_POSITION, point);
            setColours(light, ambient, diffuse, specular);
            glLightfv(light, GL_SPOT_DIRECTION, minusZ);
            setSpot(light, 1.0f, static_cast<float>(coneAngle));
            setAttenuation(light, constantAttenuation, quadraticAttenuation);
            break;
        default: break;
    }
}
