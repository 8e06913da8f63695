// The ray tests under picking: one-sided triangles, the near distance, the
// nearest hit, and faces whose corners lie in the father mesh.
#include "render/shared/picking.h"

#include <gtest/gtest.h>

#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

const KVector3 kOrigin(0.0f, 0.0f, 0.0f);
const KVector3 kAhead(0.0f, 0.0f, -1.0f);

TEST(RayTriangle, HitsFrontFacesOnlyAndGivesTheWeightsOfTheHit) {
    const KVector3 a(-1, -1, -4), b(1, -1, -4), c(0, 1, -4);
    float t = 0, bu = 0, bv = 0;
    ASSERT_TRUE(RayTriangle(kOrigin, kAhead, a, b, c, &t, &bu, &bv));
    EXPECT_FLOAT_EQ(t, 4.0f);
    // (0, 0) = a + 0.25 (b - a) + 0.5 (c - a)
    EXPECT_FLOAT_EQ(bu, 0.25f);
    EXPECT_FLOAT_EQ(bv, 0.5f);
    EXPECT_FALSE(
        RayTriangle(kOrigin, kAhead, a, c, b, nullptr, nullptr, nullptr));  // seen from behind
    EXPECT_FALSE(RayTriangle(kOrigin, kAhead, a, a, c, nullptr, nullptr, nullptr));  // degenerate
    EXPECT_FALSE(RayTriangle(KVector3(3, 0, 0), kAhead, a, b, c, nullptr, nullptr, nullptr));
    // Behind the origin: a hit with negative t, which the callers refuse.
    ASSERT_TRUE(RayTriangle(KVector3(0, 0, -6), kAhead, a, b, c, &t, nullptr, nullptr));
    EXPECT_FLOAT_EQ(t, -2.0f);
}

class MeshPick : public ::testing::Test {
protected:
    MeshPick() { session.CreateWorldRoot(); }

    // A mesh holding a triangle of its own vertices (z = depth), with this
    // frame's positions as its vertices.
    MeshNode* mesh(TreeNode* parent, float depth, float size = 1.0f) {
        Topology* t = Topology::New(&session, 3, 1);
        t->vertices[0].position.SetCoord(-size, -size, depth);
        t->vertices[1].position.SetCoord(size, -size, depth);
        t->vertices[2].position.SetCoord(0, size, depth);
        t->faces[0].SetIndices(0, 1, 2);
        t->faces[0].uv1[1] = KUV(1, 0);
        t->faces[0].uv1[2] = KUV(0, 1);
        t->ComputeBoundingBox();
        t->geometryDirty = 0;  // as a frame leaves it
        session.topologies.Append(t);
        MeshNode* m = new MeshNode(&session);
        m->Attach(parent ? parent : session.worldRoot);
        m->SetTopology(t);
        m->positions.clear();
        for (const Vertex& v : t->vertices) m->positions.push_back(v.position);
        session.worldRoot->renderLists.meshes.Append(m);
        return m;
    }

    Session session{false};
};

TEST_F(MeshPick, TheNearestHitBeyondTheNearDistanceWins) {
    MeshNode* nearMesh = mesh(nullptr, -0.05f);  // closer than the near distance
    MeshNode* middle = mesh(nullptr, -4.0f);
    MeshNode* farMesh = mesh(nullptr, -8.0f, 3.0f);
    const KMatrix eye;
    float distance = kPickFarDistance, u = 0, v = 0, depth = 0;
    int face = -1;
    EXPECT_EQ(
        PickMesh(*session.worldRoot, eye, kOrigin, kAhead, &distance, 0.1f, &u, &v, &depth, &face),
        middle);
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_FLOAT_EQ(depth, -4.0f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(face, 0);

    // Not clickable, not visible, or without a topology: passed over.
    middle->clickable = 0;
    distance = kPickFarDistance;
    EXPECT_EQ(
        PickMesh(*session.worldRoot, eye, kOrigin, kAhead, &distance, 0.1f, &u, &v, &depth, &face),
        farMesh);
    farMesh->visible = 0;
    nearMesh->activeTopology = nullptr;
    distance = kPickFarDistance;
    u = 7.0f;
    EXPECT_EQ(
        PickMesh(*session.worldRoot, eye, kOrigin, kAhead, &distance, 0.1f, &u, &v, &depth, &face),
        nullptr);
    EXPECT_EQ(distance, kPickFarDistance);
    EXPECT_EQ(u, 7.0f);  // untouched by a miss
}

TEST_F(MeshPick, AMeshWhoseBoxTheLineMissesIsNotExamined) {
    MeshNode* m = mesh(nullptr, -4.0f);
    // Positions that no longer match the box: the box decides first.
    m->activeTopology->maxX = m->activeTopology->minX = 5.0f;
    float distance = kPickFarDistance;
    EXPECT_FALSE(IntersectRayMesh(KMatrix(), *m, kOrigin, kAhead, &distance, 0.1f, nullptr, nullptr,
                                  nullptr, nullptr));
}

TEST_F(MeshPick, LinkedCornersComeFromTheFatherMesh) {
    MeshNode* father = mesh(nullptr, -4.0f);
    // Three own vertices, and a face whose corners 3 and 4 are the
    // father's vertices 0 and 1.
    MeshNode* son = mesh(father, -4.0f);
    session.worldRoot->renderLists.meshes.Remove(father);
    Topology* t = son->activeTopology;
    for (KVector3& p : son->positions) p.SetCoord(9, 9, 9);
    t->faces[0].SetIndices(3, 4, 2);
    t->faces[0].linked = 1;
    t->parentLinked = 1;
    son->positions[2].SetCoord(0, 1, -4);
    t->minX = t->minY = -1;
    t->maxX = t->maxY = 9;
    t->minZ = -4;
    t->maxZ = 9;
    float distance = kPickFarDistance;
    EXPECT_EQ(PickMesh(*session.worldRoot, KMatrix(), kOrigin, kAhead, &distance, 0.1f, nullptr,
                       nullptr, nullptr, nullptr),
              son);
    EXPECT_FLOAT_EQ(distance, 4.0f);
    // Past the father's vertices too: the face is missed, nothing read.
    t->faces[0].SetIndices(3, 40, 2);
    distance = kPickFarDistance;
    EXPECT_EQ(PickMesh(*session.worldRoot, KMatrix(), kOrigin, kAhead, &distance, 0.1f, nullptr,
                       nullptr, nullptr, nullptr),
              nullptr);
}

}  // namespace
