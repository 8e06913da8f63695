/*
 * Checks how collision models are built from a topology's faces and how placed models are tested
 * against each other. Small meshes are made in code, a build attaches an exact model to the
 * topology, and the intersection and collision tests then read that model together with a
 * placement for each side. The collision test also takes a motion that it may shorten in place,
 * and it leaves its contacts and status in the global gExactCollision, so those must be read
 * before the next test runs. A model must be rebuilt after its topology changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "exact_support.h"
#include "scene/topology.h"

namespace {

using namespace exact_test;

struct Corner {
    float x, y, z;
};

// Indices go in as given, with no range check, so a test can pass faces that point outside the
// vertices. Each face list needs at least three entries. A point's place in the list is its vertex
// index.
std::unique_ptr<Topology> topology(std::initializer_list<Corner> points,
                                   std::initializer_list<std::vector<int>> faces) {
    // As the module's load would: the topology deletes its model through
    // the collision hooks.
    InstallCollisionHooks();
    auto t = std::make_unique<Topology>(nullptr, static_cast<int>(points.size()),
                                        static_cast<int>(faces.size()));
    int i = 0;
    for (const Corner& p : points) t->vertices[i++].position.SetCoord(p.x, p.y, p.z);
    i = 0;
    for (const std::vector<int>& f : faces) t->faces[i++].SetIndices(f[0], f[1], f[2]);
    return t;
}

// A square of two faces in the plane x = at, from -1 to 1 in y and z.
std::unique_ptr<Topology> wall(float at) {
    // Both faces share the diagonal from corner 0 to corner 2: face 0 covers z <= y and face 1
    // covers z >= y.
    return topology({{at, -1, -1}, {at, 1, -1}, {at, 1, 1}, {at, -1, 1}}, {{0, 1, 2}, {0, 2, 3}});
}

// Ids come in stored order. An id is the face's index in the topology, so it can differ from the
// triangle's position once faces are left out.
std::vector<int> ids(const ExactModel& m) {
    std::vector<int> v;
    for (int i = 0; i < m.triangleCount; i++) v.push_back(m.triangles[i].id);
    return v;
}

TEST(ExactTopology, FacesOutsideTheVerticesAreLeftOut) {
    auto t = topology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                      {{0, 1, 2}, {0, 2, -1}, {1, 2, 4}, {3, 2, 1}, {0, 1, 1000}, {1, 2, 5}});
    // A stated count above what the vertex array holds does not count.
    t->vertexCount = 6;
    // Only the face {1, 2, 5} tells the two counts apart: 5 is below the stated 6 but not below
    // the 4 vertices held. Index 4 is the first one past the array.
    ASSERT_TRUE(BuildTopologyExactModel(*t));
    ASSERT_NE(t->exactModel, nullptr);
    EXPECT_EQ(t->hasExactModel, 1);
    EXPECT_TRUE(t->exactModel->IsBuilt());
    EXPECT_EQ(ids(*t->exactModel), (std::vector<int>{0, 3}));
    // The second triangle kept is face 3, whose first index is vertex 3 at (1, 1, 0).
    EXPECT_EQ(t->exactModel->triangles[1].p1[0], 1.0f);
    EXPECT_EQ(t->exactModel->triangles[1].p1[1], 1.0f);
}

// An empty model is still a successful build: the flag is set and the pointer is valid, but
// IsBuilt is false. Both tests must accept such a model on either side and report no hit.
TEST(ExactTopology, WithoutUsableFacesTheModelFindsNothing) {
    auto other = wall(0);
    ASSERT_TRUE(BuildTopologyExactModel(*other));
    struct Case {
        const char* what;
        std::unique_ptr<Topology> t;
    };
    Case cases[] = {
        {"no faces", topology({{0, 0, 0}}, {})},
        {"no usable face", topology({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 3}})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BuildTopologyExactModel(*c.t));
        ASSERT_NE(c.t->exactModel, nullptr);
        EXPECT_EQ(c.t->hasExactModel, 1);
        EXPECT_FALSE(c.t->exactModel->IsBuilt());
        EXPECT_FALSE(
            TestExactIntersection(c.t->exactModel, identity(), other->exactModel, identity()));
        EXPECT_FALSE(
            TestExactIntersection(other->exactModel, identity(), c.t->exactModel, identity()));
        ExactVector motion = V(1, 2, 3);
        EXPECT_FALSE(
            TestExactCollision(c.t->exactModel, identity(), other->exactModel, identity(), motion));
        // Without a hit the motion stays as it was passed in.
        EXPECT_EQ(motion[1], 2.0f);
    }
}

TEST(ExactTopology, RebuildTakesTheCurrentFaces) {
    auto t = wall(0);
    auto probe = wall(5);
    ASSERT_TRUE(BuildTopologyExactModel(*t));
    ASSERT_TRUE(BuildTopologyExactModel(*probe));
    // A model keeps the geometry of its build.
    for (Vertex& v : t->vertices) v.position.x = 5;
    // The vertices now lie at x = 5 like the probe, but the model still holds the wall at x = 0.
    EXPECT_FALSE(TestExactIntersection(t->exactModel, identity(), probe->exactModel, identity()));
    ASSERT_TRUE(BuildTopologyExactModel(*t));
    EXPECT_EQ(t->hasExactModel, 1);
    EXPECT_TRUE(TestExactIntersection(t->exactModel, identity(), probe->exactModel, identity()));
}

TEST(ExactTopology, DestroyDropsTheModel) {
    auto t = wall(0);
    DestroyTopologyExactModel(*t);  // none yet
    EXPECT_EQ(t->hasExactModel, 0);
    ASSERT_TRUE(BuildTopologyExactModel(*t));
    DestroyTopologyExactModel(*t);
    EXPECT_EQ(t->exactModel, nullptr);
    EXPECT_EQ(t->hasExactModel, 0);
    // The topology deletes a model it still holds.
    ASSERT_TRUE(BuildTopologyExactModel(*t));
    t.reset();
    // Deleting a null model is allowed.
    DeleteExactModel(nullptr);
}

TEST(ExactTopology, BuildThatRunsOutOfMemoryDropsTheModel) {
    auto t = wall(0);
    // The model record, its triangles, the build's arrays and the descent
    // stack (for a tree deeper than any before) may each fail.
    int skip = 0;
    // Each round lets one more allocation succeed before the failure. The bound only ends the loop
    // if no build ever gets through; skip would then be 12 and fail the check below.
    for (; skip < 12; skip++) {
        SCOPED_TRACE(skip);
        resetExactState();
        ASSERT_TRUE(BuildTopologyExactModel(*t));  // a model to lose
        resetExactState();
        const int before = nothrowAllocationsSeen();
        failNothrowAllocation(skip);
        const bool built = BuildTopologyExactModel(*t);
        stopFailingAllocations();
        // The build made no more than skip requests, so the planned failure was never reached and
        // the build must succeed. With seven requests, skip = 6 still fails the last one, while
        // skip = 7 gives 7 <= 7 and ends the loop.
        if (nothrowAllocationsSeen() - before <= skip) {
            EXPECT_TRUE(built);
            EXPECT_EQ(t->hasExactModel, 1);
            break;
        }
        // A failed rebuild doesn't fall back to the earlier model: pointer and flag are both
        // cleared.
        EXPECT_FALSE(built);
        EXPECT_EQ(t->exactModel, nullptr);
        EXPECT_EQ(t->hasExactModel, 0);
    }
    // Pins the number of allocations in one build, so it changes whenever the build gains or loses
    // one.
    EXPECT_EQ(skip, 7);
}

TEST(ExactPlacementTest, FromWorldFields) {
    KMatrix world = MakeRotateZMatrix(0.5f);
    world *= 3.0f;
    const KMatrix turn = MakeRotateZMatrix(0.5f);
    ExactPlacement p;
    // The world matrix carries the scale, so the rotation has to come out with the factor 3
    // divided away, equal to the plain turn.
    ASSERT_TRUE(ExactPlacementFromWorld(world, KVector3(1, 2, 3), 3.0f, &p));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(p.rotation(r, c), turn(r, c)) << r << c;
    EXPECT_EQ(p.translation[2], 3.0f);
    EXPECT_EQ(p.scale, 3.0f);

    for (float bad : {0.0f, -0.0f, INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(bad);
        ExactPlacement untouched = identity();
        untouched.scale = 7;
        // A refused scale leaves the output placement unwritten, which the marker value 7 shows.
        EXPECT_FALSE(ExactPlacementFromWorld(world, KVector3(1, 2, 3), bad, &untouched));
        EXPECT_EQ(untouched.scale, 7.0f);
        ExactPlacement q = identity();
        q.scale = bad;
        auto a = wall(0);
        ASSERT_TRUE(BuildTopologyExactModel(*a));
        // The wall would touch itself at the same place, so a false result here comes from the
        // scale being refused, whichever side has it.
        EXPECT_FALSE(TestExactIntersection(a->exactModel, q, a->exactModel, identity()));
        EXPECT_FALSE(TestExactIntersection(a->exactModel, identity(), a->exactModel, q));
        ExactVector motion = V(1, 0, 0);
        EXPECT_FALSE(TestExactCollision(a->exactModel, q, a->exactModel, identity(), motion));
        EXPECT_EQ(motion[0], 1.0f);
    }
}

TEST(ExactPlacementTest, IntersectionOfPlacedMeshes) {
    auto a = wall(0), b = wall(0);
    ASSERT_TRUE(BuildTopologyExactModel(*a));
    ASSERT_TRUE(BuildTopologyExactModel(*b));
    struct Case {
        const char* what;
        ExactPlacement pb;
        bool hit;
    };
    // A quarter turn about y lays b across a's plane, reaching 1 times its scale to each side of
    // its x. At 0.9 it spans -0.1 to 1.9 and crosses x = 0; at 1.01 it starts at 0.01 and misses.
    // At 1.9, scale 2 reaches back to -0.1, but scale 0.5 only to 1.4.
    const Case cases[] = {
        {"same place", identity(), true},
        {"turned across", place(V(0, 1, 0), 1.5708f, V(0, 0, 0)), true},
        {"across an edge", place(V(0, 1, 0), 1.5708f, V(0.9f, 0, 0)), true},
        {"just apart", place(V(0, 1, 0), 1.5708f, V(1.01f, 0, 0)), false},
        {"far", place(V(0, 0, 1), 0, V(0, 0, 9)), false},
        {"scaled to reach", place(V(0, 1, 0), 1.5708f, V(1.9f, 0, 0), 2.0f), true},
        {"too small to reach", place(V(0, 1, 0), 1.5708f, V(1.9f, 0, 0), 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TestExactIntersection(a->exactModel, identity(), b->exactModel, c.pb), c.hit);
        EXPECT_LE(gExactCollision.contactCount, 1);  // first contact only
    }
}

TEST(ExactPlacementTest, CollisionShortensTheMotion) {
    auto a = wall(0), b = wall(2);
    ASSERT_TRUE(BuildTopologyExactModel(*a));
    ASSERT_TRUE(BuildTopologyExactModel(*b));
    struct Case {
        const char* what;
        ExactVector motion, after;
        bool hit;
        int status;
    };
    // The walls are 2 apart, so a motion of 5 is cut to 2 / 5 of its length. Status 1 means a hit
    // on the way and 0 means none; contact exactly at the end of the motion counts as a hit.
    const Case cases[] = {
        {"reaches it after 40 %", V(5, 0, 0), V(2, 0, 0), true, 1},
        {"reaches it at the end", V(2, 0, 0), V(2, 0, 0), true, 1},
        {"stops short", V(1.5f, 0, 0), V(1.5f, 0, 0), false, 0},
        {"moves away", V(-5, 0, 0), V(-5, 0, 0), false, 0},
        {"stands still", V(0, 0, 0), V(0, 0, 0), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactVector motion = c.motion;
        EXPECT_EQ(TestExactCollision(a->exactModel, identity(), b->exactModel, identity(), motion),
                  c.hit);
        EXPECT_EQ(gExactCollision.sweptStatus, c.status);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(motion[i], c.after[i]);
    }
    // Touching at the start: a contact, the motion kept whole.
    ExactVector motion = V(0, 0, 0);
    EXPECT_TRUE(TestExactCollision(a->exactModel, place(V(0, 0, 1), 0, V(2, 0, 0)), b->exactModel,
                                   identity(), motion));
    // Status -1 marks models that already touch before any motion.
    EXPECT_EQ(gExactCollision.sweptStatus, -1);
    EXPECT_EQ(motion[0], 0.0f);
    // The first model's faces come first in the contacts.
    auto probe = topology({{1.9f, -0.5f, 0}, {3, 0.5f, 0}, {3, -0.5f, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(BuildTopologyExactModel(*probe));
    motion = V(0, 0, 0);
    EXPECT_TRUE(
        TestExactCollision(probe->exactModel, identity(), b->exactModel, identity(), motion));
    ASSERT_GT(gExactCollision.contactCount, 0);
    // The probe cuts x = 2 at z = 0 with y from -0.5 to about -0.41, which lies in the wall's face
    // 1. An id1 of 0 can therefore only be the probe's own face; swapped sides would give 1.
    EXPECT_EQ(gExactCollision.contacts[0].id1, 0);
}

}  // namespace
