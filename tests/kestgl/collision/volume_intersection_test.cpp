// Whether two objects touch now, by their collision volumes.
#include "collision/volume_intersection.h"

#include <gtest/gtest.h>

#include "volume_support.h"

namespace {

using namespace volume_test;

class Intersection : public VolumeScene {
protected:
    // TestIntersection of two objects, with the pair it found.
    int test(SceneNode* a, SceneNode* b) {
        hitA = hitB = nullptr;
        return TestIntersection(&session, a, b, &hitA, &hitB);
    }
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
};

TEST_F(Intersection, PairsOfShapes) {
    struct Case {
        const char* what;
        bool aBox, bBox;
        KVector3 at;  // of b; a sits at the origin
        int expected;
    } cases[] = {
        // Spheres of radius 1 and 2 (boxes of half size 1 and 2).
        {"spheres apart", false, false, Vec(3.5f, 0, 0), 0},
        {"spheres whose surfaces just touch", false, false, Vec(3, 0, 0), 0},
        {"spheres overlapping", false, false, Vec(0, 2.9f, 0), 1},
        {"boxes apart", true, true, Vec(0, 0, 3.01f), 0},
        {"boxes whose faces just touch", true, true, Vec(3, 0, 0), 1},
        {"a sphere on a box face", false, true, Vec(0, -2.9f, 0), 1},
        {"a sphere off a box face", false, true, Vec(0, -3.1f, 0), 0},
        {"a box on a sphere", true, false, Vec(2.9f, 0, 0), 1},
        {"a box off a sphere", true, false, Vec(3.1f, 0, 0), 0},
        // Outside the box but within the radius along each of its axes.
        {"a sphere off a box corner", false, true, Vec(2.8f, 2.8f, 0), 1},
        {"a box corner off a sphere", true, false, Vec(2.5f, 2.5f, 2.5f), 1},
    };
    for (const Case& c : cases) {
        ShellNode* a = shell();
        ShellNode* b = shell(nullptr, c.at);
        CollisionNode* va = c.aBox ? box(a, Vec(0, 0, 0), Vec(1, 1, 1)) : sphere(a, Vec(0, 0, 0), 1);
        CollisionNode* vb = c.bBox ? box(b, Vec(0, 0, 0), Vec(2, 2, 2)) : sphere(b, Vec(0, 0, 0), 2);
        EXPECT_EQ(test(a, b), c.expected) << c.what;
        EXPECT_EQ(hitA, c.expected ? va : nullptr) << c.what;
        EXPECT_EQ(hitB, c.expected ? vb : nullptr) << c.what;
        EXPECT_EQ(test(b, a), c.expected) << c.what << ", the other way";
    }
}

TEST_F(Intersection, BoxesAreSeparatedOnEveryAxis) {
    // A unit box and one turned so that, near their edges, only the cross
    // product of an axis of each separates them.
    const KVector3 a[3] = {Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
    const KVector3 b[3] = {Vec(0.70710677f, 0.5f, 0.5f), Vec(-0.70710677f, 0.5f, 0.5f),
                           Vec(0, -0.70710677f, 0.70710677f)};
    EXPECT_FALSE(ObbObbOverlap(Vec(0, 0, 0), a, Vec(2.1f, 2.1f, 0), b));
    EXPECT_TRUE(ObbObbOverlap(Vec(0, 0, 0), a, Vec(2.0f, 2.0f, 0), b));
    // Half axes are not unit: their length is the extent.
    const KVector3 c[3] = {Vec(3, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
    EXPECT_TRUE(ObbObbOverlap(Vec(0, 0, 0), c, Vec(3.9f, 0, 0), a));
    EXPECT_FALSE(ObbObbOverlap(Vec(0, 0, 0), c, Vec(4.1f, 0, 0), a));
}

TEST_F(Intersection, ParentVolumesPruneAndChildrenDecide) {
    // A bounding sphere of radius 2 around a box of half size 1: the spheres
    // meet, the box does not reach the other sphere.
    ShellNode* a = shell();
    CollisionNode* around = sphere(a, Vec(0, 0, 0), 2);
    around->firstVolume = boxVolume(Vec(0, 0, 0), Vec(1, 1, 1));
    ShellNode* b = shell(nullptr, Vec(2.5f, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    EXPECT_EQ(test(a, b), 0);
    b->transform.position = Vec(1.9f, 0, 0);
    b->transform.dirty = 1;
    EXPECT_EQ(test(a, b), 1);
    // A child that would touch cannot, when its parent misses.
    around->radius = 0.5f;
    EXPECT_EQ(test(a, b), 0);
}

TEST_F(Intersection, EitherOfTwoChildrenMayTouch) {
    // Groups as the reader makes them: two spheres far apart on each side.
    ShellNode* a = shell();
    group(a, Vec(0, 0, 0), sphereVolume(Vec(-10, 0, 0), 1), sphereVolume(Vec(10, 0, 0), 1));
    ShellNode* b = shell(nullptr, Vec(0, 10, 0));
    CollisionNode* gb =
        group(b, Vec(0, 0, 0), sphereVolume(Vec(-10, 5, 0), 1), sphereVolume(Vec(10, -8, 0), 1.5f));
    EXPECT_EQ(test(a, b), 1);  // only the last pair of the four touches
    gb->secondVolume->radius = 0.5f;
    EXPECT_EQ(test(a, b), 0);
}

TEST_F(Intersection, AChildlessGroupReachedBelowCountsAsTouching) {
    ShellNode* a = shell();
    group(a, Vec(0, 0, 0), groupVolume());
    ShellNode* b = shell(nullptr, Vec(100, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    EXPECT_EQ(test(a, b), 1);
}

TEST_F(Intersection, ScaledObjectsGrowTheirVolumes) {
    ShellNode* a = shell();
    sphere(a, Vec(0, 0, 0), 1);
    box(a, Vec(0, 0, 10), Vec(1, 1, 1));
    ShellNode* b = shell(nullptr, Vec(2.5f, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    box(b, Vec(0, 0, 10), Vec(1, 1, 1));
    EXPECT_EQ(test(a, b), 0);
    a->transform.scale = 2;  // its sphere reaches b; its box moves farther off
    a->transform.dirty = 1;
    ASSERT_EQ(test(a, b), 1);
    EXPECT_EQ(hitA->shape, kCollSphere);
}

TEST_F(Intersection, TheWalksLeaveEachObjectOutOfTheOther) {
    // B hangs inside A: B's subtree is none of A's, and A's none of B's.
    ShellNode* a = shell();
    CollisionNode* own = sphere(a, Vec(0, 0, 0), 1);
    ShellNode* b = shell(a);
    CollisionNode* inner = sphere(b, Vec(0, 0, 0), 1);
    ASSERT_EQ(test(a, b), 1);
    EXPECT_EQ(hitA, own);
    EXPECT_EQ(hitB, inner);
    ASSERT_EQ(test(b, a), 1);
    EXPECT_EQ(hitA, inner);
    EXPECT_EQ(hitB, own);
    // The same node twice: -1, the outputs untouched.
    CollisionNode* marker = own;
    hitA = hitB = marker;
    EXPECT_EQ(TestIntersection(&session, a, a, &hitA, &hitB), -1);
    EXPECT_EQ(hitA, marker);
    EXPECT_EQ(hitB, marker);
    // Objects without collision nodes touch nothing.
    EXPECT_EQ(test(shell(), shell()), 0);
}

TEST_F(Intersection, TheFirstTouchingPairInPreOrderWins) {
    // Attaching puts a node first among its brothers: A's order is first,
    // its child, then second.
    ShellNode* a = shell();
    CollisionNode* second = sphere(a, Vec(0, 0, 0), 1);
    CollisionNode* first = sphere(a, Vec(0, 0, 0), 1);
    CollisionNode* child = sphere(first, Vec(0, 0, 0), 1);
    ShellNode* b = shell(nullptr, Vec(0.5f, 0, 0));
    CollisionNode* far = sphere(b, Vec(50, 0, 0), 1);
    CollisionNode* near = sphere(b, Vec(0, 0, 0), 1);
    ASSERT_EQ(test(a, b), 1);
    EXPECT_EQ(hitA, first);
    EXPECT_EQ(hitB, near);
    // First now misses everything; its child is next and misses near.
    first->transform.position = Vec(0, 20, 0);
    first->transform.dirty = 1;
    child->transform.position = Vec(0, -20, 0);
    child->transform.dirty = 1;
    child->radius = 0.2f;
    near->radius = 0.1f;
    far->transform.position = Vec(0, 0, 0);
    far->transform.dirty = 1;
    ASSERT_EQ(test(a, b), 1);
    EXPECT_EQ(hitA, child);
    EXPECT_EQ(hitB, far);
    (void)second;
}

}  // namespace
