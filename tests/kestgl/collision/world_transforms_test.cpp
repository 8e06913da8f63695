// World matrices of the nodes a collision test looks at.
#include "collision/world_transforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/named_object.h"
#include "scene/object_type.h"
#include "volume_support.h"

namespace {

using namespace volume_test;

// These tests pin down where a node ends up in the world, reached in two ways: ComputeWorldMatrix
// works out one node from the parents above it, while ComputeObjectWorldMatrices starts at an
// object and fills in the nodes below. Both leave their results in worldMatrix and worldScale of
// the nodes, where the tests read them. PlaceVolume then takes that pair to put a volume into
// world space.
class WorldTransforms : public VolumeScene {};

void expectTranslation(const KMatrix& m, float x, float y, float z) {
    EXPECT_NEAR(m.m[12], x, 1e-5f);
    EXPECT_NEAR(m.m[13], y, 1e-5f);
    EXPECT_NEAR(m.m[14], z, 1e-5f);
}

TEST_F(WorldTransforms, ANodeBelowTheRootTakesItsOwnTransform) {
    CollisionNode* c = sphere(nullptr, Vec(1, 2, 3), 1);
    c->transform.angles = Vec(0, 90, 0);
    c->transform.scale = 2;
    ComputeWorldMatrix(c);
    // Update refreshes localMatrix before it is read. The comparison is exact, so the root may add
    // nothing, not even a rounding error.
    c->transform.Update();
    for (int i = 0; i < 16; i++) EXPECT_EQ(c->worldMatrix.m[i], c->transform.localMatrix.m[i]) << i;
    EXPECT_EQ(c->worldScale, 2.0f);
}

TEST_F(WorldTransforms, AnimationNodesCountGoingDownOnly) {
    ShellNode* object = shell(nullptr, Vec(10, 0, 0));
    AnimNode* a = anim(object, Vec(0, 5, 0), 3);
    CollisionNode* c = sphere(a, Vec(1, 0, 0), 1);
    // Up from the node the animation node is left out.
    ComputeWorldMatrix(c);
    // Only the two offsets along x add up, 10 + 1; the animation node's 5 along y and its scale of
    // 3 are both missing.
    expectTranslation(c->worldMatrix, 11, 0, 0);
    EXPECT_EQ(c->worldScale, 1.0f);
    // Down from the object it is applied like any node.
    ComputeObjectWorldMatrices(object);
    expectTranslation(a->worldMatrix, 10, 5, 0);
    EXPECT_EQ(a->worldScale, 3.0f);
    // The scale of 3 stretches the child's offset: 10 + 3 * 1 = 13 along x, with the animation
    // node's 5 along y.
    expectTranslation(c->worldMatrix, 13, 5, 0);
    EXPECT_EQ(c->worldScale, 3.0f);
}

TEST_F(WorldTransforms, AScaleOfTwoDoublesRadiiAndHalfAxes) {
    ShellNode* object = shell(nullptr, Vec(0, 0, 0), 2);
    CollisionNode* b = box(object, Vec(1, 0, 0), Vec(1, 2, 3));
    b->transform.angles = Vec(0, 30, 0);
    b->firstVolume = sphereVolume(Vec(0, 1, 0), 1.5f);
    ComputeObjectWorldMatrices(object);
    const WorldVolume placed = PlaceVolume(*b, b->worldMatrix, b->worldScale);
    const float lengths[3] = {2, 4, 6};
    // The box is turned, so its half axes are compared by length, which a rotation leaves alone:
    // 1, 2, 3 become 2, 4, 6.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(placed.halfAxes[i].Length(), lengths[i], 1e-5f) << i;
    EXPECT_NEAR(placed.centre.x, 2, 1e-5f);
    const WorldVolume inner = PlaceVolume(*b->firstVolume, b->worldMatrix, b->worldScale);
    EXPECT_FLOAT_EQ(inner.radius, 3.0f);
    EXPECT_NEAR(inner.centre.y, 2, 1e-5f);
}

TEST_F(WorldTransforms, DeepTreesNeedNoDeepStack) {
    ShellNode* top = shell(nullptr, Vec(1, 0, 0));
    TreeNode* last = top;
    for (int i = 0; i < 100000; i++) {
        // Linked by hand: attaching checks the whole chain above each time.
        auto* s = new ShellNode(&session);
        s->transform.position = Vec(1, 0, 0);
        s->parent = last;
        // An only child is its own previous, a rule that linking by hand has to keep.
        s->previous = s;
        last->firstChild = s;
        last = s;
    }
    auto* deepest = static_cast<SceneNode*>(last);
    ComputeObjectWorldMatrices(top);
    // Top and 100000 nodes below it each add 1. Whole numbers of this size are exact in a float,
    // so the small tolerance still holds.
    expectTranslation(deepest->worldMatrix, 100001, 0, 0);
    ComputeWorldMatrix(deepest);
    expectTranslation(deepest->worldMatrix, 100001, 0, 0);
    // Taken down from the bottom, so that the teardown does not recurse.
    for (TreeNode* p = last; p != top;) {
        // The parent must be read before the node is deleted.
        TreeNode* up = p->parent;
        p->Unlink();
        delete p;
        p = up;
    }
}

TEST_F(WorldTransforms, NewNodesAreEmptyAndTakeTheirVolumesWithThem) {
    auto* fresh = new CollisionNode(&session, kCollObb);
    EXPECT_EQ(fresh->type, kObjCollision);
    EXPECT_EQ(fresh->shape, kCollObb);
    EXPECT_EQ(fresh->radius, 0.0f);
    EXPECT_EQ(fresh->centre.SqLength(), 0.0f);
    for (const KVector3& a : fresh->halfAxes) EXPECT_EQ(a.SqLength(), 0.0f);
    EXPECT_EQ(fresh->firstVolume, nullptr);
    EXPECT_EQ(fresh->secondVolume, nullptr);
    CollisionNode* inner = sphereVolume(Vec(0, 0, 0), 1);
    CollisionNode* second = groupVolume(inner);
    fresh->firstVolume = boxVolume(Vec(0, 0, 0), Vec(1, 1, 1));
    fresh->secondVolume = second;
    delete fresh;
    // The nodes are gone by now, so only their addresses are passed. The inner volume went through
    // the group that held it.
    EXPECT_FALSE(NamedObject::IsLive(second));
    EXPECT_FALSE(NamedObject::IsLive(inner));
}

}  // namespace
