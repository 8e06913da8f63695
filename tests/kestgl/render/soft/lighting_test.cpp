/*
 * Checks the light level computed for one eye-space point and normal, and the normalised
 * directions that this sum relies on. With lights in the root's render list the level starts from
 * 31 and each light adds its share; with an empty list the default direction alone decides it. The
 * expected numbers are these sums worked out by hand, with the point fixed at (0, 0, -10).
 */
#include "render/soft/lighting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/world_root.h"

namespace {

// Light levels of an eye-space point.
class LightLevelTest : public ::testing::Test {
protected:
    // Adds a light to the end of the root's list and returns it, so a test can set further fields
    // before it asks for a level. Lights accumulate within a test.
    LightNode* light(int kind, int ambient, int diffuse) {
        lights_.push_back(std::make_unique<LightNode>(nullptr));
        LightNode* l = lights_.back().get();
        l->kind = kind;
        l->ambientLevel = ambient;
        l->diffuseLevel = diffuse;
        root_.renderLists.lights.Append(l);
        return l;
    }
    // Holding the lights by pointer keeps their addresses fixed when the vector grows, which the
    // root's list depends on. Members are destroyed in reverse order, so root_ goes before the
    // lights it lists.
    std::vector<std::unique_ptr<LightNode>> lights_;
    WorldRoot root_{nullptr};
    KVector3 p_{0, 0, -10};
};

TEST_F(LightLevelTest, DefaultDirectionGivesElevenToThirtyOne) {
    // No light was added, so the level is 21 + 10 * cosine: 31 facing the direction, 11 facing
    // away and 21 at a right angle.
    root_.defaultLightDir.SetCoord(0, 1, 0);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 1, 0)), 31.0f);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, -1, 0)), 11.0f);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(1, 0, 0)), 21.0f);
}

TEST_F(LightLevelTest, ParallelLightTurnedAwayIsClampedAtZero) {
    LightNode* l = light(kLightPara, 0, 32);
    l->eyeDirection.SetCoord(0, 0, 1);
    // The sum is 31 - 32 = -1, which has to come out as 0; the facing normal gives 31 + 32 = 63.
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 0, -1)), 0.0f);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 63.0f);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(1, 0, 0)), 31.0f);
}

TEST_F(LightLevelTest, LightsAddUp) {
    // An ambient light contributes its ambient level only, so the diffuse 50 is ignored and the
    // sum is 31 + 5 - 10 = 26.
    light(kLightAmbient, 5, 50);
    light(kLightAmbient, -10, 0);
    light(7, 20, 20);  // unknown kind adds nothing
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 26.0f);
}

TEST_F(LightLevelTest, OmniLightByForm) {
    LightNode* grey = light(kLightOmni, 5, 40);
    grey->greyForm = 1;
    // With a range of 0 the grey form gives no diffuse share even one unit away, leaving 31 + 5 =
    // 36.
    grey->range = 0;
    grey->worldPosition = KVector3(0, 0, -9);
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 36.0f);
    // The colour form one unit away along the normal: clamped to the full diffuse level.
    grey->greyForm = 0;
    grey->ambientLevel = 0;
    grey->diffuseLevel = 20;
    EXPECT_FLOAT_EQ(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 51.0f);
    // Far away: almost nothing.
    grey->worldPosition = KVector3(0, 0, 90);
    EXPECT_NEAR(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 31.0f, 0.01f);
}

TEST_F(LightLevelTest, SpotLightNeedsToFaceThePoint) {
    LightNode* spot = light(kLightSpot, 0, 32);
    spot->range = 100;
    spot->worldPosition = KVector3(0, 0, -9);
    spot->eyeDirection.SetCoord(0, 0, 1);  // its -Z axis toward the point
    // One unit away with a range of 100, the value fits 31 + 32 * (1 - 1 / 10000) = 62.997. A
    // falloff linear in distance would give 62.68 and fail the tolerance.
    EXPECT_NEAR(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 62.997f, 0.01f);
    spot->eyeDirection.SetCoord(0, 0, -1);
    EXPECT_NEAR(LightVertexLevel(root_, p_, KVector3(0, 0, 1)), 31.0f, 1e-4f);
}

TEST(SoftLightDirections, NormalisedAxesOfTheViewOrTheLights) {
    WorldRoot root(nullptr);
    CameraNode camera(nullptr);
    // The axis (0, 3, 4) has length 5, so the default direction becomes (0, 0.6, 0.8). This path
    // is taken while the list holds no lights.
    camera.view.m[8] = 0.0f;
    camera.view.m[9] = 3.0f;
    camera.view.m[10] = 4.0f;
    SetSoftLightDirections(root, camera);
    EXPECT_FLOAT_EQ(root.defaultLightDir.y, 0.6f);
    EXPECT_FLOAT_EQ(root.defaultLightDir.z, 0.8f);

    LightNode a(nullptr), b(nullptr);
    a.worldMatrix.m[8] = 2.0f;
    a.worldMatrix.m[9] = 0.0f;
    a.worldMatrix.m[10] = 0.0f;
    // Dividing a zero axis by its length would give NaN, which fails the comparisons below.
    b.worldMatrix.m[8] = b.worldMatrix.m[9] = b.worldMatrix.m[10] = 0.0f;
    root.renderLists.lights.Append(&a);
    root.renderLists.lights.Append(&b);
    SetSoftLightDirections(root, camera);
    EXPECT_FLOAT_EQ(a.eyeDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(b.eyeDirection.x, 0.0f);  // a zero axis stays zero
    EXPECT_FLOAT_EQ(b.eyeDirection.z, 0.0f);
}

}  // namespace
