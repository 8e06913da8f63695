/*
 * Checks the matrices that CameraNode derives from its lens fields and its placement in the world.
 * Tests fill the lens with setLens, place the camera with placeCamera where the view matters, call
 * UpdatePerspective or UpdateOrtho, and then read projection, view, position and angles. One test
 * compares the perspective bit for bit with gluPerspective, first with no OpenGL context and then
 * with an offscreen one current, so that order must stay.
 */
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <vector>

#include "host/module_state.h"
#include "scene/camera_node.h"
#include "scene/object_type.h"
#include "support/offscreen_gl_support.h"

namespace {

// The module's rendering mode for one test.
class HardwareMode {
public:
    explicit HardwareMode(std::uint8_t on) : saved_(gHardwareMode) { gHardwareMode = on; }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early
    // and would otherwise leave the global mode changed for later tests.
    ~HardwareMode() { gHardwareMode = saved_; }

private:
    std::uint8_t saved_;
};

struct Lens {
    int width, height, focalY;
    float nearDistance, farDistance;
};

void setLens(CameraNode& c, const Lens& lens) {
    c.viewportWidth = lens.width;
    c.viewportHeight = lens.height;
    // Both axes get the same focal length, so a lens describes square pixels.
    c.focalX = lens.focalY;
    c.focalY = lens.focalY;
    c.nearDistance = lens.nearDistance;
    c.farDistance = lens.farDistance;
}

void placeCamera(CameraNode& c, const KMatrix& world, float scale) {
    c.worldMatrix = world;
    // Elements 12 to 14 hold the translation in OpenGL's column-major layout. The scale is passed
    // separately and not worked out from the matrix, so the caller must keep the two in agreement.
    c.worldPosition.SetCoord(world.m[12], world.m[13], world.m[14]);
    c.worldScale = scale;
}

void expectMatrixNear(const KMatrix& a, const KMatrix& b, float tolerance) {
    // A tolerance of 0 asks for equal values, though +0 and -0 still match; a NaN fails at any
    // tolerance.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(CameraNode, StartsWithIdentityMatricesAndItsTypeCode) {
    CameraNode c(nullptr);
    EXPECT_EQ(c.type, kObjCamera);
    expectMatrixNear(c.view, KMatrix(), 0.0f);
    expectMatrixNear(c.projection, KMatrix(), 0.0f);
    expectMatrixNear(c.worldCopy, KMatrix(), 0.0f);
}

TEST(CameraNode, PerspectiveOfTheReferenceLens) {
    // 481 rows halve to 240 like 480; the aspect follows the real height.
    for (int height : {480, 481}) {
        CameraNode c(nullptr);
        setLens(c, {640, height, 240, 1.0f, 101.0f});
        c.UpdatePerspective();
        // The half angle is atan(240 / 240) = 45 degrees, whose cotangent is the 1 in element 5.
        // Element 0 is that times height over width: 0.75 for 480 rows.
        EXPECT_FLOAT_EQ(c.halfFov, 45.0f) << height;
        EXPECT_FLOAT_EQ(c.projection.m[5], 1.0f) << height;
        EXPECT_FLOAT_EQ(c.projection.m[0], static_cast<float>(height) / 640.0f) << height;
        // With near 1 and far 101, element 10 is -(101 + 1) / 100 = -1.02 and element 14 is -2 *
        // 101 * 1 / 100 = -2.02.
        EXPECT_FLOAT_EQ(c.projection.m[10], -1.02f);
        EXPECT_FLOAT_EQ(c.projection.m[14], -2.02f);
        // These two make clip w equal to minus the eye-space z, which gives the perspective
        // divide.
        EXPECT_EQ(c.projection.m[11], -1.0f);
        EXPECT_EQ(c.projection.m[15], 0.0f);
    }
}

// The same bits, or NaN on both sides.
bool sameElement(float a, float b) {
    // Comparing bytes tells +0 from -0, which == would not. NaN is handled first because two NaNs
    // may differ in their bits.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// gluPerspective's matrix for the lens, as the OpenGL frame loads it: the
// camera computes it without OpenGL, so any context may be current, or none.
TEST(CameraNode, PerspectiveIsGluPerspectivesToTheBit) {
    const Lens lenses[] = {
        {640, 480, 240, 1.0f, 101.0f},
        {320, 200, 160, 0.5f, 1000.0f},
        {800, 600, 1000, 10.0f, 20.0f},  // the cotangent and the focal ratio differ in the last bit
        {101, 99, 37, 0.01f, 5.0f},
        {640, 480, 240, 0.0f, 100.0f},            // -0 from the product comes out +0
        {640, 480, 240, 1.0f, 1.0f},              // no depth range: the identity
        {0, 480, 240, 1.0f, 101.0f},              // no aspect: the identity
        {640, 1, 240, 1.0f, 101.0f},              // no angle: the identity
        {640, 480, 0, 1.0f, 101.0f},              // a right angle
        {640, 480, 240, 3.0e38f, 3.0000002e38f},  // an infinite element spreads NaN
    };
    // A context left current by an earlier test would make the first pass prove nothing.
    ASSERT_EQ(OSMesaGetCurrentContext(), nullptr);
    // Filled in lens order, since the second pass looks results up by index.
    std::vector<KMatrix> withoutContext;
    for (const Lens& lens : lenses) {
        CameraNode c(nullptr);
        setLens(c, lens);
        c.UpdatePerspective();
        withoutContext.push_back(c.projection);
    }
    testing_support::OffscreenGL gl(16, 16);
    ASSERT_TRUE(gl.ok());
    for (std::size_t n = 0; n < std::size(lenses); n++) {
        const Lens& lens = lenses[n];
        CameraNode c(nullptr);
        setLens(c, lens);
        // A mode the test picks as a marker: a camera that switched to the projection stack and
        // did not switch back would be noticed.
        glMatrixMode(GL_TEXTURE);
        c.UpdatePerspective();
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_TEXTURE);  // no OpenGL state is touched
        glMatrixMode(GL_PROJECTION);
        GLfloat p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        // The stack must still hold the identity; a loaded perspective would have -1 in element
        // 11.
        EXPECT_EQ(p[0], 1.0f);
        EXPECT_EQ(p[11], 0.0f);
        // gluPerspective multiplies onto the current matrix, so it has to start from the identity.
        // Where it rejects a lens, the identity stays and is what the camera must match.
        glLoadIdentity();
        // gluPerspective takes the full angle, hence twice halfFov. The aspect is divided in float
        // before widening to double, because the order of rounding can change the last bit.
        gluPerspective(2.0 * c.halfFov,
                       static_cast<float>(lens.width) / static_cast<float>(lens.height),
                       lens.nearDistance, lens.farDistance);
        GLfloat glu[16];
        glGetFloatv(GL_PROJECTION_MATRIX, glu);
        // Puts the identity back for the check of elements 0 and 11 in the next round.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < 16; i++) {
            EXPECT_TRUE(sameElement(c.projection.m[i], glu[i]))
                << lens.width << "x" << lens.height << " focal " << lens.focalY << " element " << i
                << ": " << c.projection.m[i] << " against " << glu[i];
            EXPECT_TRUE(sameElement(withoutContext[n].m[i], glu[i]))
                << "without a context, lens " << n << " element " << i;
        }
    }
}

TEST(CameraNode, HardwareModeWithoutAContextBuildsTheMatrixDirectly) {
    ASSERT_EQ(OSMesaGetCurrentContext(), nullptr);
    // Hardware mode is on with no context current, and the expected values are those of the
    // reference lens: 480 / 640 = 0.75 and -2.02.
    HardwareMode hardware(1);
    CameraNode c(nullptr);
    setLens(c, {640, 480, 240, 1.0f, 101.0f});
    c.UpdatePerspective();
    EXPECT_FLOAT_EQ(c.projection.m[0], 0.75f);
    EXPECT_FLOAT_EQ(c.projection.m[14], -2.02f);
}

TEST(CameraNode, ViewFromPositionAndRotation) {
    CameraNode c(nullptr);
    setLens(c, {640, 480, 240, 1.0f, 101.0f});
    placeCamera(c, MakeTranslateMatrix(1.0f, 2.0f, 3.0f), 1.0f);
    c.UpdatePerspective();
    // The view is the inverse of the camera's placement, so a move by (1, 2, 3) becomes one by
    // (-1, -2, -3).
    expectMatrixNear(c.view, MakeTranslateMatrix(-1.0f, -2.0f, -3.0f), 1e-6f);
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.position.z, 3.0f);
    expectMatrixNear(c.worldCopy, c.worldMatrix, 0.0f);

    placeCamera(c, MakeRotateYMatrix(std::numbers::pi_v<float> / 2), 1.0f);
    c.UpdatePerspective();
    EXPECT_NEAR(c.angles.y, 90.0f, 1e-4f);
    // The camera looks along its own -z, which a quarter turn about Y points along world -x. The
    // point (-1, 0, 0) is therefore one unit straight ahead, at eye z = -1.
    const KVector3 eye = TransformPoint(c.view, KVector3(-1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(eye.x, 0.0f, 1e-6f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-6f);
    EXPECT_NEAR(eye.z, -1.0f, 1e-6f);
}

TEST(CameraNode, ScaleDoesNotReachTheView) {
    const KMatrix turn = MatrixProduct(MakeTranslateMatrix(4.0f, -2.0f, 7.0f),
                                       MakeRotateYXZMatrix(KVector3(0.3f, -1.1f, 0.4f)));
    CameraNode plain(nullptr);
    setLens(plain, {640, 480, 240, 1.0f, 101.0f});
    placeCamera(plain, turn, 1.0f);
    plain.UpdatePerspective();
    // Scale 0 wipes out the axes, so the rotation cannot be recovered from the matrix; there only
    // finite results are required, not matching angles.
    struct Case {
        float scale;
        bool sameAngles;
    } cases[] = {{2.0f, true}, {0.25f, true}, {0.0f, false}};
    for (const Case& k : cases) {
        CameraNode scaled(nullptr);
        setLens(scaled, {640, 480, 240, 1.0f, 101.0f});
        // The scale is multiplied on the right, so it stretches the axes but leaves the
        // translation as it was. The same factor goes in as worldScale.
        placeCamera(scaled, MatrixProduct(turn, MakeScaleMatrix(k.scale)), k.scale);
        scaled.UpdatePerspective();
        for (float a : {scaled.angles.x, scaled.angles.y, scaled.angles.z}) {
            EXPECT_TRUE(std::isfinite(a)) << k.scale;
        }
        for (float e : scaled.view.m) EXPECT_TRUE(std::isfinite(e)) << k.scale;
        if (k.sameAngles) {
            EXPECT_NEAR(scaled.angles.x, plain.angles.x, 1e-3f);
            EXPECT_NEAR(scaled.angles.y, plain.angles.y, 1e-3f);
            EXPECT_NEAR(scaled.angles.z, plain.angles.z, 1e-3f);
            expectMatrixNear(scaled.view, plain.view, 1e-4f);
        }
    }
}

TEST(CameraNode, OrthographicProjection) {
    CameraNode c(nullptr);
    setLens(c, {640, 480, 100, 1.0f, 101.0f});
    c.focalX = 100;
    // An arbitrary mark: the orthographic update must leave the half angle alone, as checked
    // below.
    c.halfFov = 12.5f;
    placeCamera(c, MakeTranslateMatrix(1.0f, 2.0f, 3.0f), 1.0f);
    c.UpdateOrtho();
    // 1/32 is a power of two and exact in float, while 1/24 is not and needs the looser
    // comparison. Both axes get the same size on screen: 320 / 32 and 240 / 24 are each 10 pixels
    // per unit.
    EXPECT_EQ(c.projection.m[0], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(c.projection.m[5], 1.0f / 24.0f);
    EXPECT_EQ(c.projection.m[10], 0.0f);
    EXPECT_EQ(c.projection.m[14], 1.0f);
    EXPECT_EQ(c.projection.m[15], 1.0f);
    EXPECT_EQ(c.halfFov, 12.5f);
    expectMatrixNear(c.view, MakeTranslateMatrix(-1.0f, -2.0f, -3.0f), 1e-6f);
    // Every point lands at depth 1.
    KVector4 clip;
    // The eye z of -40 is multiplied by element 10, which is 0, and element 14 adds 1, so distance
    // drops out of the depth.
    TransformVector4(c.projection, KVector4(3.0f, -2.0f, -40.0f, 1.0f), clip);
    EXPECT_EQ(clip.z / clip.w, 1.0f);
}

}  // namespace
