// OpenGL lights of a frame: the listed lights, or one default light.
#include <GL/gl.h>

#include "render/gl/gl_frame.h"
#include "scene/light_node.h"
#include "scene/world_root.h"

void SetupLightsGL(WorldRoot& world, const KMatrix& view) {
    const RenderLists& renderLists = world.renderLists;
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    if (maxLights < 1) maxLights = 1;
    const int count = renderLists.lights.count;
    if (count == 0) {
        // A grey directional light shining from world +Z.
        const float* v = view.m;
        const float direction[4] = {v[8], v[9], v[10], 0.0f};
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float grey[4] = {0.45f, 0.45f, 0.45f, 1.0f};
        const float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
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
        if (i < maxLights) light->SetupGL(i);
        if (light->greyForm) {
            ambient[0] += light->ambient[0];
            ambient[1] += light->ambient[1];
            ambient[2] += light->ambient[2];
        }
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = count; i < maxLights; i++) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}
