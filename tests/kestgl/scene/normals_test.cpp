/*
 * Tests how a Topology derives its normals: ComputeFaceNormals fills the faces, then
 * ComputeVertexNormals sums them at the vertices, so the calls need that order. The sums are not
 * normalised, and a larger face therefore weighs more. Linked faces may also index vertices of
 * ancestor meshes; for them ComputeLinkedFaceNormals starts from the mesh it is given and finds
 * the other positions up the tree. A face whose indices lead nowhere must end with a zero normal,
 * whatever it held before.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "topo_support.h"

namespace {

using topo_test::makeTopology;

// EXPECT_FLOAT_EQ allows four units in the last place, which around 0 is next to nothing, so an
// expected zero really has to be zero.
void expectVec(const KVector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// The normal is (P1 - P0) x (P2 - P0), not normalised: (2,0,0) x (0,3,0) = (0,0,6). Swapping the
// last two indices turns it round.
TEST(FaceNormals, CounterClockwiseFacesLookFrontWithTwiceTheArea) {
    std::unique_ptr<Topology> t(
        makeTopology({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{0, 1, 2}, {0, 2, 1}}));
    t->ComputeFaceNormals();
    expectVec(t->faces[0].normal, 0, 0, 6);  // area 3
    expectVec(t->faces[1].normal, 0, 0, -6);
}

TEST(VertexNormals, LargerFacesWeighMore) {
    // Face 0 (area 1) faces +z, face 1 (area 3) faces +x; they share vertex 0.
    std::unique_ptr<Topology> t(makeTopology(
        {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 3, 0}}, {{0, 1, 2}, {0, 4, 3}}));
    t->ComputeFaceNormals();
    t->ComputeVertexNormals();
    expectVec(t->faces[0].normal, 0, 0, 2);
    expectVec(t->faces[1].normal, 6, 0, 0);
    expectVec(t->vertices[0].normal, 6, 0, 2);
    expectVec(t->vertices[1].normal, 0, 0, 2);
    expectVec(t->vertices[3].normal, 6, 0, 0);
}

TEST(VertexNormals, DegenerateAndTinyFacesGiveZero) {
    std::unique_ptr<Topology> t(makeTopology(
        {{1, 1, 1}, {0, 0, 0}, {1e-4f, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 0, 0}, {1, 2, 3}}));
    t->ComputeFaceNormals();
    t->ComputeVertexNormals();
    expectVec(t->faces[0].normal, 0, 0, 0);
    expectVec(t->vertices[0].normal, 0, 0, 0);
    // Area 5e-5: squared normal length 1e-8, under the cut.
    EXPECT_GT(t->faces[1].normal.z, 0.0f);
    // The face itself keeps its small normal (0,0,1e-4); the cut shows in the vertex normal.
    expectVec(t->vertices[2].normal, 0, 0, 0);
    // Unused vertex.
    expectVec(t->vertices[4].normal, 0, 0, 0);
}

TEST(VertexNormals, BadIndicesGiveZeroNormalsAndAddNothing) {
    struct Case {
        int i0, i1, i2;
        std::uint8_t linked;
    };
    const Case cases[] = {
        {-1, 1, 2, 0}, {0, 1, 3, 0}, {0, INT_MAX, 2, 0}, {INT_MIN, 1, 2, 0}, {0, -5, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i0 << " " << c.i1 << " " << c.i2);
        std::unique_ptr<Topology> t(
            makeTopology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 0, 0}}));
        t->faces[1].SetIndices(c.i0, c.i1, c.i2);
        t->faces[1].linked = c.linked;
        t->faces[1].normal.SetCoord(7, 7, 7);  // stale value from before
        t->ComputeFaceNormals();
        expectVec(t->faces[1].normal, 0, 0, 0);
        t->faces[1].normal.SetCoord(7, 7, 7);  // even a stale normal is not added
        t->ComputeVertexNormals();
        // Only face 0 counts, with (1,0,0) x (0,1,0) = (0,0,1); had face 1 been added, its 7s
        // would show up here.
        for (int v = 0; v < 3; v++) expectVec(t->vertices[v].normal, 0, 0, 1);
    }
}

// An unlinked face with an index out of range adds nothing at all, but a linked one still adds to
// those corners that are own vertices; 5 is past the two here and is skipped. A negative index, as
// in the last case of the test above, shuts out a linked face too.
TEST(VertexNormals, LinkedFacesAddOnlyToOwnVertices) {
    std::unique_ptr<Topology> t(makeTopology({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 5}}));
    t->faces[0].linked = 1;
    t->faces[0].normal.SetCoord(0, 0, 4);
    t->ComputeVertexNormals();
    expectVec(t->vertices[0].normal, 0, 0, 4);
    expectVec(t->vertices[1].normal, 0, 0, 4);
}

// grand (mesh, 3 vertices) <- parent (mesh, 4 vertices) <- child (mesh, 2).
class LinkedNormals : public ::testing::Test {
public:
    void SetUp() override {
        if (!session_.worldRoot) session_.CreateWorldRoot();
        ASSERT_NE(session_.worldRoot, nullptr);
        grand_ = addMesh(session_.worldRoot, 3);
        parent_ = addMesh(grand_, 4);
        child_ = addMesh(parent_, 2);
        // Positions this frame, distinct per mesh.
        for (int i = 0; i < 3; i++) grand_->positions[i].SetCoord(100.0f + i, 0, 0);
        for (int i = 0; i < 4; i++) parent_->positions[i].SetCoord(10.0f + i, 0, 0);
        child_->positions[0].SetCoord(0, 0, 0);
        child_->positions[1].SetCoord(1, 0, 0);
    }
    // The tree takes the mesh and the session's array takes the topology, so Reset frees both.
    // SetTopology sizes positions to the vertex count, which SetUp relies on when it writes them.
    MeshNode* addMesh(TreeNode* father, int vertices) {
        auto* mesh = new MeshNode(&session_);
        mesh->Attach(father);
        auto* t = new Topology(&session_, vertices, 1);
        session_.topologies.Append(t);
        mesh->SetTopology(t);
        return mesh;
    }
    // Reset deletes the three meshes and leaves the fixture's pointers stale until SetUp assigns
    // new ones.
    void SetUpAgain() {
        session_.Reset();
        SetUp();
    }
    Topology& childTopology() { return *child_->activeTopology; }

    Session session_{false};
    MeshNode* grand_ = nullptr;
    MeshNode* parent_ = nullptr;
    MeshNode* child_ = nullptr;
};

// Own vertices come first, then the parent's, then the grandparent's: 2 + 4 + 3 makes 0 to 8
// valid. Index 8 passes the child's 2 and the parent's 4 and ends at 8 - 6 = 2 in grand_.
TEST_F(LinkedNormals, IndicesRunOnThroughTheAncestors) {
    struct Case {
        int index;
        MeshNode* LinkedNormals::*mesh;
        int local;
    };
    const Case cases[] = {
        {0, &LinkedNormals::child_, 0},
        {1, &LinkedNormals::child_, 1},
        {2, &LinkedNormals::parent_, 0},
        {4, &LinkedNormals::parent_, 2},
        {5, &LinkedNormals::parent_, 3},
        {6, &LinkedNormals::grand_, 0},
        {8, &LinkedNormals::grand_, 2},
        {9, nullptr, -1},
        {-1, nullptr, -1},
        {INT_MAX, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const LinkedVertex v = ResolveLinkedVertex(child_, c.index);
        EXPECT_EQ(v.mesh, c.mesh ? this->*c.mesh : nullptr);
        if (c.mesh) {
            EXPECT_EQ(v.index, c.local);
        }
    }
}

TEST_F(LinkedNormals, LinkedFaceTakesParentPositions) {
    Face& f = childTopology().faces[0];
    f.SetIndices(0, 2 + 2, 1);  // vertexCount + 2: entry 2 of the parent
    f.linked = 1;
    childTopology().parentLinked = 1;
    // Moved off the x axis, where SetUp puts the positions: with all three corners in line the
    // normal would be zero.
    child_->positions[0].SetCoord(0, 1, 0);
    childTopology().ComputeLinkedFaceNormals(child_);
    // (P2 - P1) x (P0 - P1) = (-11,0,0) x (-12,1,0) = (0,0,-11).
    expectVec(f.normal, 0, 0, -11);
    childTopology().ComputeVertexNormals();
    expectVec(childTopology().vertices[0].normal, 0, 0, -11);
    expectVec(childTopology().vertices[1].normal, 0, 0, -11);
}

TEST_F(LinkedNormals, UnresolvableIndicesGiveZeroNormals) {
    struct Case {
        const char* what;
        void (*breakIt)(LinkedNormals&);
        int index;
    };
    const Case cases[] = {
        {"past every ancestor", [](LinkedNormals&) {}, 9},
        {"negative", [](LinkedNormals&) {}, -2},
        {"ancestor without topology", [](LinkedNormals& f) { f.parent_->SetTopology(nullptr); }, 2},
        {"ancestor is not a mesh",
         [](LinkedNormals& f) {
             // Index 2 is the first past the child's own two vertices and so goes to the nearest
             // ancestor, which is now the shell.
             auto* shell = new ShellNode(&f.session_);
             shell->Attach(f.parent_);
             f.child_->Attach(shell);
         },
         2},
        {"ancestor's positions not made yet",
         [](LinkedNormals& f) { f.parent_->positions.resize(2); }, 4},
        {"own positions not made yet", [](LinkedNormals& f) { f.child_->positions.clear(); }, 1},
        {"mesh at the top", [](LinkedNormals& f) { f.child_->Attach(f.session_.worldRoot); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpAgain();
        c.breakIt(*this);
        Face& f = childTopology().faces[0];
        f.SetIndices(0, c.index, 1);
        f.linked = 1;
        // A stale value, so the expected zero has to be written by the call.
        f.normal.SetCoord(3, 3, 3);
        childTopology().ComputeLinkedFaceNormals(child_);
        expectVec(f.normal, 0, 0, 0);
    }
}

// ComputeLinkedFaceNormals also covers unlinked faces, and for them an index past the own vertices
// is not carried on to the parent.
TEST_F(LinkedNormals, UnlinkedFacesReadTheMeshOwnPositions) {
    Face& f = childTopology().faces[0];
    f.SetIndices(0, 1, 2);  // 2 is past the own vertices but the face is not linked
    childTopology().ComputeLinkedFaceNormals(child_);
    expectVec(f.normal, 0, 0, 0);
    // A mesh whose active topology is another one changes nothing.
    f.normal.SetCoord(1, 2, 3);
    childTopology().ComputeLinkedFaceNormals(parent_);
    expectVec(f.normal, 1, 2, 3);
}

}  // namespace
