/*
 * Checks how SetupLightGL turns a LightNode into the state of an OpenGL light source, by reading
 * that state back from an off-screen context; nothing is drawn. placeLight fills a node,
 * SetupLightGL programs a source from it, and readSource fetches the values to compare. A context
 * must be current for that path, and the modelview matrix must be the identity so that what is
 * read back is in world coordinates. The test of a fresh node's defaults needs no context.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <string>

#include "render/gl/gl_frame.h"
#include "scene/light_node.h"
#include "scene/object_type.h"
#include "support/offscreen_gl_support.h"

namespace {

using V4 = std::array<float, 4>;

// What one OpenGL light source holds, read back from the context.
struct Source {
    V4 position, ambient, diffuse, specular;
    std::array<float, 3> spotDirection;
    float exponent, cutoff, constant, linear, quadratic;
    bool enabled;
};

Source readSource(int index) {
    // The GL_LIGHTi names are consecutive, so index 3 gives GL_LIGHT3.
    const GLenum l = static_cast<GLenum>(GL_LIGHT0 + index);
    Source s{};
    glGetLightfv(l, GL_POSITION, s.position.data());
    glGetLightfv(l, GL_AMBIENT, s.ambient.data());
    glGetLightfv(l, GL_DIFFUSE, s.diffuse.data());
    glGetLightfv(l, GL_SPECULAR, s.specular.data());
    glGetLightfv(l, GL_SPOT_DIRECTION, s.spotDirection.data());
    glGetLightfv(l, GL_SPOT_EXPONENT, &s.exponent);
    glGetLightfv(l, GL_SPOT_CUTOFF, &s.cutoff);
    glGetLightfv(l, GL_CONSTANT_ATTENUATION, &s.constant);
    glGetLightfv(l, GL_LINEAR_ATTENUATION, &s.linear);
    glGetLightfv(l, GL_QUADRATIC_ATTENUATION, &s.quadratic);
    s.enabled = glIsEnabled(l) == GL_TRUE;
    return s;
}

// The tolerance absorbs float rounding: a quarter turn in float has a cosine near -4e-8, so a
// turned axis need not hit 0 exactly.
void expectV4(const V4& got, const V4& want, const std::string& what) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << "[" << i << "]";
}

// A light turned 90 degrees about Y (its Z axis along world +X) at (1, 2, 3),
// with distinct colours so that every source slot shows where it came from.
void placeLight(LightNode& l, bool grey, int kind) {
    l.greyForm = grey ? 1 : 0;
    l.kind = kind;
    l.worldMatrix = MatrixProduct(MakeTranslateMatrix(1.0f, 2.0f, 3.0f),
                                  MakeRotateYMatrix(std::numbers::pi_v<float> / 2));
    // Set by hand to agree with the matrix above, since no scene refresh runs here to derive it.
    l.worldPosition.SetCoord(1.0f, 2.0f, 3.0f);
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float diffuse[4] = {0.4f, 0.6f, 0.8f, 1.0f};
    const float specular[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    for (int i = 0; i < 4; i++) {
        l.ambient[i] = ambient[i];
        l.diffuse[i] = diffuse[i];
        l.specular[i] = specular[i];
    }
    // Must not be zero for the grey omni and spot cases, whose expected attenuation divides by its
    // square. The colour cases expect the two attenuation fields below instead.
    l.scaledRange = 2.0f;
    l.coneAngle = 45;
    l.constantAttenuation = 0.5f;
    l.quadraticAttenuation = 0.03f;
}

TEST(LightNode, StartsWithTheDefaultColours) {
    LightNode l(nullptr);
    EXPECT_EQ(l.type, kObjLight);
    expectV4({l.ambient[0], l.ambient[1], l.ambient[2], l.ambient[3]}, {0.2f, 0.2f, 0.2f, 1},
             "ambient");
    expectV4({l.diffuse[0], l.diffuse[1], l.diffuse[2], l.diffuse[3]}, {0.8f, 0.8f, 0.8f, 1},
             "diffuse");
    expectV4({l.specular[0], l.specular[1], l.specular[2], l.specular[3]}, {0, 0, 0, 1},
             "specular");
    // 180 is OpenGL's cutoff for a light without a cone, and constant 1 with quadratic 0 means no
    // fall-off with distance.
    EXPECT_EQ(l.coneAngle, 180);
    EXPECT_EQ(l.constantAttenuation, 1.0f);
    EXPECT_EQ(l.quadraticAttenuation, 0.0f);
    EXPECT_EQ(l.scaledRange, 0.0f);
}

TEST(LightNode, SetupProgramsTheSourceByFormAndKind) {
    testing_support::OffscreenGL gl(16, 16);
    ASSERT_TRUE(gl.ok());
    // OpenGL transforms a light's position and spot direction by the modelview matrix in force
    // when they are set.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const V4 black{0, 0, 0, 1};
    const V4 amb{0.1f, 0.2f, 0.3f, 1}, dif{0.4f, 0.6f, 0.8f, 1}, spec{0.5f, 0.25f, 0.125f, 1};
    // The diffuse colour times 0.5, alpha included: 0.4, 0.6, 0.8, 1 becomes 0.2, 0.3, 0.4, 0.5.
    const V4 halfDif{0.2f, 0.3f, 0.4f, 0.5f};
    // A fourth component of 1 marks a positioned source, 0 a directional one.
    const V4 point{1, 2, 3, 1}, origin{0, 0, 0, 1};
    const V4 alongZ{1, 0, 0, 0}, againstZ{-1, 0, 0, 0};
    const float q = 0.25f;  // 1 / scaledRange²
    // Expected state per form and kind. Grey omni and spot take half the diffuse colour as ambient
    // and derive attenuation from the range: with q = 0.25 the omni constant is 0.000025 and the
    // spot constant 0.25. Colour rows pass on the node's own ambient, 0.5 and 0.03. The para rows
    // differ in sign: grey gives the light's +Z axis, colour its -Z.
    struct Case {
        const char* name;
        bool grey;
        int kind;
        V4 position, ambient, diffuse, specular;
        bool spot;  // the spot direction is set to -Z
        float exponent, cutoff, constant, quadratic;
    } cases[] = {
        {"grey ambient", true, kLightAmbient, origin, black, black, black, false, 0, 180, 1, 0},
        {"grey para", true, kLightPara, alongZ, black, dif, spec, false, 0, 180, 1, 0},
        {"grey omni", true, kLightOmni, point, halfDif, dif, spec, false, 0, 180, 0.0001f * q, q},
        {"grey spot", true, kLightSpot, point, halfDif, dif, spec, true, 1, 30, q, q},
        {"colour ambient", false, kLightAmbient, origin, amb, black, black, false, 0, 180, 1, 0},
        {"colour para", false, kLightPara, againstZ, amb, dif, spec, false, 0, 180, 1, 0},
        {"colour omni", false, kLightOmni, point, amb, dif, spec, false, 0, 180, 0.5f, 0.03f},
        {"colour spot", false, kLightSpot, point, amb, dif, spec, true, 1, 45, 0.5f, 0.03f},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A marker direction that only a spot light overwrites.
        const GLenum source = static_cast<GLenum>(GL_LIGHT0 + index);
        const float marker[3] = {0.0f, 1.0f, 0.0f};
        glLightfv(source, GL_SPOT_DIRECTION, marker);
        // Starts disabled, so the enabled check below can only pass through SetupLightGL.
        glDisable(source);
        LightNode l(nullptr);
        placeLight(l, c.grey, c.kind);
        SetupLightGL(l, index);
        const Source s = readSource(index);
        // GL_LIGHT0 starts with white diffuse and specular, so the first row's black shows that
        // these slots really are written.
        EXPECT_TRUE(s.enabled) << c.name;
        expectV4(s.position, c.position, std::string(c.name) + " position");
        expectV4(s.ambient, c.ambient, std::string(c.name) + " ambient");
        expectV4(s.diffuse, c.diffuse, std::string(c.name) + " diffuse");
        expectV4(s.specular, c.specular, std::string(c.name) + " specular");
        if (c.spot) {
            EXPECT_NEAR(s.spotDirection[0], -1.0f, 1e-6f) << c.name;
            EXPECT_NEAR(s.spotDirection[2], 0.0f, 1e-6f) << c.name;
        } else {
            // A direction taken from this light would have y = 0, because a turn about Y keeps its
            // Z axis horizontal.
            EXPECT_EQ(s.spotDirection[1], 1.0f) << c.name << ": direction left alone";
        }
        EXPECT_EQ(s.exponent, c.exponent) << c.name;
        EXPECT_EQ(s.cutoff, c.cutoff) << c.name;
        EXPECT_FLOAT_EQ(s.constant, c.constant) << c.name;
        EXPECT_EQ(s.linear, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(s.quadratic, c.quadratic) << c.name;
        // Eight cases fill GL_LIGHT0 to GL_LIGHT7, the number OpenGL guarantees; the wrap keeps
        // the index valid if rows are added.
        index = (index + 1) % 8;
    }
    // OpenGL holds an error until it is queried, so one check covers the calls of all cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(LightNode, UnrotatedColourParaShinesAlongMinusZ) {
    testing_support::OffscreenGL gl(16, 16);
    ASSERT_TRUE(gl.ok());
    glLoadIdentity();
    LightNode l(nullptr);
    l.greyForm = 0;
    l.kind = kLightPara;
    // The node keeps its initial world matrix, so the expected vector is the plain -Z axis with no
    // turn applied.
    SetupLightGL(l, 2);
    expectV4(readSource(2).position, {0, 0, -1, 0}, "position");
}

TEST(LightNode, UnknownKindOnlyEnablesTheSource) {
    testing_support::OffscreenGL gl(16, 16);
    ASSERT_TRUE(gl.ok());
    glLoadIdentity();
    LightNode omni(nullptr);
    // Gives the source known, non-default values first, so that a later overwrite can be told from
    // an untouched slot.
    placeLight(omni, false, kLightOmni);
    SetupLightGL(omni, 3);
    // Disabled before the snapshot, so the first pass of the loop has to enable it again.
    glDisable(GL_LIGHT3);
    const Source before = readSource(3);
    for (bool grey : {true, false}) {
        LightNode other(nullptr);
        placeLight(other, grey, 7);
        // Moved after placeLight, which sets (1, 2, 3) as for the omni light; a position rewritten
        // from this field would now show.
        other.worldPosition.SetCoord(9.0f, 9.0f, 9.0f);
        SetupLightGL(other, 3);
        const Source after = readSource(3);
        EXPECT_TRUE(after.enabled);
        expectV4(after.position, before.position, "position");
        expectV4(after.ambient, before.ambient, "ambient");
        EXPECT_EQ(after.constant, before.constant);
    }
}

}  // namespace
