/*
 * Checks that a node's local matrix is built from its angles, scale and position only when it is
 * marked dirty, and that a session keeps no pointer to nodes that have been deleted. The transform
 * tests set fields directly, call Update and read the sixteen matrix floats. The session tests
 * need CreateWorldRoot first, since nodes are attached below that root. They count destructor runs
 * through a shared counter, which is zeroed before the deletions to be counted.
 */
#include "scene/session.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/node_transform.h"
#include "scene/scene_node.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace session_nodes {

int deaths = 0;

struct Probe : SceneNode {
    explicit Probe(Session* s) : SceneNode(s) {}
    ~Probe() override { deaths++; }
};

TEST(NodeTransform, FirstUpdateGivesIdentity) {
    NodeTransform t;
    EXPECT_EQ(t.dirty, 1);
    t.Update();
    EXPECT_EQ(t.dirty, 0);
    KMatrix identity;
    for (int i = 0; i < 16; i++) EXPECT_EQ(t.localMatrix.m[i], identity.m[i]) << i;
}

TEST(NodeTransform, RotationOrderIsYThenXThenZ) {
    NodeTransform t;
    t.angles.x = 30.0f;
    t.angles.y = 45.0f;
    t.angles.z = 60.0f;
    t.scale = 2.0f;
    t.position.x = 1.0f;
    t.position.y = 2.0f;
    t.position.z = 3.0f;
    t.Update();
    // Degrees to radians, pi / 180: 45 degrees becomes about 0.785.
    const float k = 0.017453292f;
    KMatrix expected = MatrixProduct(
        MatrixProduct(MatrixProduct(MakeRotateYMatrix(45.0f * k), MakeRotateXMatrix(30.0f * k)),
                      MakeRotateZMatrix(60.0f * k)),
        MakeScaleMatrix(2.0f));
    // Elements 12 to 14 hold the position, which the expected product lacks, so they are compared
    // separately below.
    for (int i = 0; i < 12; i++) EXPECT_NEAR(t.localMatrix.m[i], expected.m[i], 1e-6f) << i;
    EXPECT_EQ(t.localMatrix.m[12], 1.0f);
    EXPECT_EQ(t.localMatrix.m[13], 2.0f);
    EXPECT_EQ(t.localMatrix.m[14], 3.0f);
}

TEST(NodeTransform, NinetyDegreesAboutXTurnsYOntoZ) {
    NodeTransform t;
    t.angles.x = 90.0f;
    t.Update();
    // The image of the Y axis is column 1.
    EXPECT_NEAR(t.localMatrix.m[4], 0.0f, 1e-6f);
    EXPECT_NEAR(t.localMatrix.m[5], 0.0f, 1e-6f);
    EXPECT_NEAR(t.localMatrix.m[6], 1.0f, 1e-6f);
}

TEST(NodeTransform, CleanTransformIsNotRebuiltAndPositionChangeRebuildsAll) {
    NodeTransform t;
    t.Update();
    t.position.x = 5.0f;  // without dirty: ignored
    t.Update();
    EXPECT_EQ(t.localMatrix.m[12], 0.0f);
    t.scale = 0.0f;
    t.dirty = 1;
    t.Update();
    EXPECT_EQ(t.localMatrix.m[12], 5.0f);
    // Zero scale empties the three axis columns, while the position in element 12 is unaffected by
    // it.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(t.localMatrix.m[i], 0.0f);
}

TEST(Session, ResetDeletesADeepTreeExactlyOnceAndStaysUsable) {
    Session s(false);
    s.CreateWorldRoot();
    ASSERT_NE(s.worldRoot, nullptr);
    deaths = 0;
    // A wide and deep tree: 10 chains of depth 50 below the root.
    int made = 0;
    for (int chain = 0; chain < 10; chain++) {
        TreeNode* parent = s.worldRoot;
        for (int depth = 0; depth < 50; depth++) {
            auto* n = new Probe(&s);
            n->Attach(parent);
            parent = n;
            made++;
        }
    }
    // Points at a node that Reset will delete, and treeChanged is cleared next, so both checks
    // below see what Reset itself wrote.
    s.lastRenderedRoot = static_cast<SceneNode*>(s.worldRoot->firstChild);
    s.treeChanged = 0;
    s.Reset();
    // 10 chains of 50 make 500: a lower count means a leak, a higher one a double deletion.
    EXPECT_EQ(deaths, made);
    EXPECT_EQ(s.worldRoot->firstChild, nullptr);
    EXPECT_EQ(s.lastRenderedRoot, nullptr);
    EXPECT_EQ(s.treeChanged, 1);
    auto* again = new Probe(&s);
    EXPECT_TRUE(again->Attach(s.worldRoot));
    deaths = 0;
}

TEST(Session, DeletedNodeLeavesNoPointerBehind) {
    Session s(false);
    s.CreateWorldRoot();
    auto* a = new Probe(&s);
    a->Attach(s.worldRoot);
    auto* b = new Probe(&s);
    b->Attach(a);
    s.lastRenderedRoot = b;
    a->Unlink();
    delete b;  // what a subtree deletion does to each node
    // Read while a is still alive, so the clearing cannot come from the deletion of a.
    EXPECT_EQ(s.lastRenderedRoot, nullptr);
    delete a;
}

}  // namespace session_nodes
