// OpenGL lights of a frame: the listed lights, or one default light.
#include <GL/gl.h>

#include "render/gl/gl_frame.h"
#include "scene/light_node.h"
#include "scene/world_root.h"

namespace {

// What one OpenGL light source is given; no spot direction leaves that one
// as it was.
struct SourceSetup {
    const float* position;
    const float* ambient;
    const float* diffuse;
    const float* specular;
    const float* spotDirection = nullptr;
    // These defaults describe a source with no cone and no falloff: a cutoff of 180 degrees lights
    // all directions, and the divisor stays at 1 for any distance.
    float spotExponent = 0.0f;
    float spotCutoff = 180.0f;
    float constantAttenuation = 1.0f;
    float quadraticAttenuation = 0.0f;
};

// Writes a whole source, because OpenGL keeps light parameters from frame to frame and the slot
// may have held another kind of light. Position and spot direction pass through the current
// modelview matrix as they are sent.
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

void SetupLightGL(const LightNode& node, int index) {
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + index);
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float* w = node.worldMatrix.m;
    // Elements 8 to 10 are the third column, the node's Z axis. A last component of 0 makes OpenGL
    // read a position as a direction, so such a light has no place and no falloff.
    const float axisZ[4] = {w[8], w[9], w[10], 0.0f};
    const float minusZ[4] = {-w[8], -w[9], -w[10], 0.0f};
    const KVector3& p = node.worldPosition;
    const float point[4] = {p.x, p.y, p.z, 1.0f};
    glEnable(light);
    if (node.kind < kLightAmbient || node.kind > kLightSpot) return;

    const float* ambient = node.ambient;
    const float* diffuse = node.diffuse;
    const float* specular = node.specular;
    // All black to begin with: a grey ambient light keeps this setup and adds nothing through its
    // own source.
    SourceSetup s{origin, black, black, black};
    if (node.greyForm) {
        // The levels fall off with the range; the grey ambient light is added
        // to the global ambient colour by the frame instead.
        const float q = 1.0f / (node.scaledRange * node.scaledRange);
        const float halfDiffuse[4] = {diffuse[0] * 0.5f, diffuse[1] * 0.5f, diffuse[2] * 0.5f,
                                      diffuse[3] * 0.5f};
        switch (node.kind) {
            case kLightPara: s = {axisZ, black, diffuse, specular}; break;
            case kLightOmni:
                // The tiny constant term keeps the divisor above zero for a vertex at the light
                // itself.
                s = {point, halfDiffuse, diffuse, specular, nullptr, 0.0f, 180.0f, 0.0001f * q, q};
                break;
            case kLightSpot:
                // OpenGL measures the cutoff from the axis, so 30 gives a cone 60 degrees wide.
                s = {point, halfDiffuse, diffuse, specular, minusZ, 1.0f, 30.0f, q, q};
                break;
            default: break;
        }
        // Sent inside this block because the setup holds only pointers and halfDiffuse ends with
        // it.
        program(light, s);
        return;
    }
    // The colour form carries its own attenuation and cone.
    switch (node.kind) {
        case kLightAmbient: s = {origin, ambient, black, black}; break;
        case kLightPara: s = {minusZ, ambient, diffuse, specular}; break;
        case kLightOmni:
            s = {point,
                 ambient,
                 diffuse,
                 specular,
                 nullptr,
                 0.0f,
                 180.0f,
                 node.constantAttenuation,
                 node.quadraticAttenuation};
            break;
        default:
            s = {point,
                 ambient,
                 diffuse,
                 specular,
                 minusZ,
                 1.0f,
                 static_cast<float>(node.coneAngle),
                 node.constantAttenuation,
                 node.quadraticAttenuation};
            break;
    }
    program(light, s);
}

// Leaves every source either set up or disabled, so none shines on from an earlier frame. The view
// matrix serves the default light only; listed lights bring their own world data.
void SetupLightsGL(WorldRoot& world, const KMatrix& view) {
    const RenderLists& renderLists = world.renderLists;
    // Eight is the least the OpenGL standard allows.
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    if (maxLights < 1) maxLights = 1;
    const int count = renderLists.lights.count;
    if (count == 0) {
        // A grey directional light shining from world +Z.
        const float* v = view.m;
        // The view matrix's third column is the world's Z axis seen in eye space.
        const float direction[4] = {v[8], v[9], v[10], 0.0f};
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float grey[4] = {0.45f, 0.45f, 0.45f, 1.0f};
        const float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        // Source 0 may have been a spot or a fading light before, so its cone and falloff are
        // reset too.
        glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f);
        glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
        glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0f);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        for (int i = 1; i < maxLights; i++) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
        return;
    }
    float ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f};
    for (int i = 0; i < count; i++) {
        const LightNode* light = static_cast<const LightNode*>(renderLists.lights.items[i]);
        // OpenGL has no light source past its last one; the grey ambient of
        // such a light still counts.
        if (i < maxLights) SetupLightGL(*light, i);
        // Added for a grey light of any kind, on top of the base level: an ambient of 0.2 raises
        // 0.45 to 0.65.
        if (light->greyForm) {
            ambient[0] += light->ambient[0];
            ambient[1] += light->ambient[1];
            ambient[2] += light->ambient[2];
        }
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // With 3 lights and 8 sources this turns off 3 to 7; with 8 or more lights it does nothing.
    for (int i = count; i < maxLights; i++) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}
