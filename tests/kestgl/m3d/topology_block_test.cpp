/*
 * Feeds small topology and mesh blocks to the loader as text and checks the vertices, faces,
 * materials and links that come out. The loads of one test go into the same session, so its lists
 * grow and a later block can use what an earlier one defined. For that reason the tests look at
 * the newest topology or top node after a load. Besides well-formed blocks they cover bad indices,
 * unknown names and a text that ends inside a body.
 */
#include <gtest/gtest.h>

#include <string>

#include "handles/session_args.h"
#include "kestgl/m3d/m3d_support.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

using tark::HandleOf;
using tark::Val;

class TopologyBlocks : public M3dSessionTest {
protected:
    // The newest topology, since a load appends to the list. At least one must exist, or the index
    // would be -1.
    Topology* last() { return engineSession->topologies[engineSession->topologies.count - 1]; }
    // A newly loaded root node is linked in front of the earlier ones, so this is the mesh of the
    // latest load. The cast is unchecked and needs that node to be a mesh.
    MeshNode* top() { return static_cast<MeshNode*>(engineSession->worldRoot->firstChild); }
    // Four corners of a square, so indices 0 to 3 are the topology's own and 4 is the first one
    // past them.
    const char* vertices = "0 0 0\n100 0 0\n100 100 0\n0 100 0\n";
};

TEST_F(TopologyBlocks, FaceLayouts) {
    // The number of tokens chooses the layout: 3 or 4 are bare indices, 9 or 12 give index u v for
    // each corner, and 15 or 20 give index u1 v1 u2 v2. Texture values are divided by 255, so 255
    // becomes 1.
    struct Case {
        const char* line;
        int faces;
        // A line with four corners is split into the triangles 0 1 2 and 0 2 3. Where a line makes
        // one face, the second row stays zero and is not compared.
        int idx[2][3];
        // Bare indices get fixed coordinates by place in the triangle, not by vertex: vertex 2 of
        // a quad has (0, 1) in the first face and (1, 0) in the second.
        float uv1[2][3][2];
        // A line with one pair for each corner fills both sets with it.
        float uv2[2][3][2];
        std::uint8_t inside1[2];  // u1Inside && v1Inside
    } cases[] = {
        {"0 1 2", 1, {{0, 1, 2}}, {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, {1, 0}, {0, 1}}}, {1}},
        {"0 1 2 3",
         2,
         {{0, 1, 2}, {0, 2, 3}},
         {{{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
         {{{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
         {1, 1}},
        {"0 0 255 1 255 255 2 255 0",
         1,
         {{0, 1, 2}},
         {{{0, 1}, {1, 1}, {1, 0}}},
         {{{0, 1}, {1, 1}, {1, 0}}},
         {1}},
        {"0 0 0 1 255 0 2 255 255 3 0 255",
         2,
         {{0, 1, 2}, {0, 2, 3}},
         {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
         {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
         {1, 1}},
        {"0 0 0 255 255 1 300 0 0 0 2 0 255 0 0",
         1,
         {{0, 1, 2}},
         {{{0, 0}, {300.0f / 255, 0}, {0, 1}}},
         {{{1, 1}, {0, 0}, {0, 0}}},
         {0}},
        {"0 0 0 0 0 1 255 0 0 0 2 255 255 -1 0 3 0 255 0 0",
         2,
         {{0, 1, 2}, {0, 2, 3}},
         {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}},
         {{{0, 0}, {0, 0}, {-1.0f / 255, 0}}, {{0, 0}, {-1.0f / 255, 0}, {0, 0}}},
         {1, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(
            load(std::string("material m {\n}\ntopo t {\n") + vertices + "m\n" + c.line + "\n}\n"),
            Val(0))
            << c.line;
        Topology* t = last();
        ASSERT_EQ(t->faceCount, c.faces) << c.line;
        for (int f = 0; f < c.faces; f++) {
            const Face& face = t->faces[f];
            EXPECT_EQ(face.index, f);
            // Each round loads another material called m, and the face must take the newest of
            // them.
            EXPECT_EQ(face.material, engineSession->materials[engineSession->materials.count - 1]);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(face.indices[k], c.idx[f][k]) << c.line << " face " << f;
                EXPECT_NEAR(face.uv1[k].u, c.uv1[f][k][0], 1e-6f)
                    << c.line << " face " << f << " corner " << k;
                EXPECT_NEAR(face.uv1[k].v, c.uv1[f][k][1], 1e-6f) << c.line;
                EXPECT_NEAR(face.uv2[k].u, c.uv2[f][k][0], 1e-6f) << c.line;
                EXPECT_NEAR(face.uv2[k].v, c.uv2[f][k][1], 1e-6f) << c.line;
            }
            // Just the first set counts here: the 20-token line has -1 in u2, and its faces are
            // still inside.
            EXPECT_EQ(face.u1Inside && face.v1Inside, c.inside1[f] != 0) << c.line;
        }
    }
    // The 15-token line above puts 300 in u1 and keeps v1 inside.
}

TEST_F(TopologyBlocks, VerticesColoursAndBody) {
    // The three vertices carry two colours, one and none. The line "light x" stands between them
    // and the material name and must be passed over.
    ASSERT_EQ(load("material m {\n}\ntopo t {\n100 200 300 ff0000 00ff00\n0 0 0 0000ff\n1 1 "
                   "1\nlight x\nm\n0 1 2\n}\n"),
              Val(0));
    Topology* t = last();
    ASSERT_EQ(t->vertexCount, 3);
    // Coordinates are divided by 100 and z changes its sign, so 300 is stored as -3.
    EXPECT_FLOAT_EQ(t->vertices[0].position.z, -3.0f);
    EXPECT_FLOAT_EQ(t->vertices[0].colour1.x, 1.0f);
    EXPECT_FLOAT_EQ(t->vertices[0].colour2.y, 1.0f);
    EXPECT_FLOAT_EQ(t->vertices[0].colour2.x, 0.0f);
    EXPECT_FLOAT_EQ(t->vertices[1].colour1.z, 1.0f);
    EXPECT_FLOAT_EQ(t->vertices[1].colour2.x, 1.0f);  // white when missing
    EXPECT_EQ(t->faceCount, 1);

    // A body with nothing in it is a valid topology, not an error.
    ASSERT_EQ(load("topo empty {\n}\n"), Val(0));
    EXPECT_EQ(last()->vertexCount, 0);
    EXPECT_EQ(last()->faceCount, 0);
}

TEST_F(TopologyBlocks, IndicesAndMaterials) {
    ASSERT_EQ(load(std::string("material m {\ncolor 1\n}\nmaterial m {\ncolor 2\n}\ntopo t {\n") +
                   vertices + "m\n0 1 4\n}\n"),
              Val(0));
    Topology* t = last();
    EXPECT_EQ(t->faces[0].material->colour, 2);  // the one created last
    // Index 4 lies past the topology's vertices 0 to 3. That is not refused: it marks the face as
    // linked and the topology as parentLinked.
    EXPECT_EQ(t->faces[0].linked, 1);
    EXPECT_EQ(t->parentLinked, 1);

    // Cleared so that the message searched for below comes from a later load.
    machine().clearLog();
    // The material m is still there from the load before. A negative index drops its face but lets
    // the load succeed, so one of the two faces remains.
    EXPECT_EQ(load(std::string("topo n {\n") + vertices + "m\n0 -1 2\n1 2 3\n}\n"), Val(0));
    EXPECT_EQ(last()->faceCount, 1);  // the negative one is refused
    EXPECT_EQ(last()->parentLinked, 0);
    EXPECT_NE(machine().logText().find("negative vertex index - M3Dloadpol2 in Mesh : n\n"),
              std::string::npos);

    // An unknown material name, unlike a negative index, makes the whole load fail.
    EXPECT_EQ(load(std::string("topo u {\n") + vertices + "later\n0 1 2\n}\n"), Val(-1));
    EXPECT_NE(machine().logText().find("unexpected name of material - M3Dloadpol in Mesh : u\n"),
              std::string::npos);
}

// A body cut short by the end of the text keeps what was read, its faces
// holding their materials, and nothing of it reaches the next body read.
TEST_F(TopologyBlocks, BodyCutShortKeepsWhatWasRead) {
    ASSERT_EQ(load("material m {\n}\nmaterial k {\n}\n"), Val(0));
    Material* m = engineSession->materials[0];
    Material* k = engineSession->materials[1];
    // The text ends right after the last index, with no line end and no closing brace; that face
    // is kept all the same.
    EXPECT_EQ(load(std::string("topo cut {\n") + vertices + "m\n0 1 2\n1 2 3\nk\n0 2 3"), Val(-1));
    Topology* cut = last();
    EXPECT_EQ(cut->name, "cut");
    ASSERT_EQ(cut->vertexCount, 4);
    ASSERT_EQ(cut->vertices.size(), 4u);
    ASSERT_EQ(cut->faceCount, 3);
    ASSERT_EQ(cut->faces.size(), 3u);
    EXPECT_EQ(cut->faces[2].material, k);
    // Face numbers run on through a change of material: 0 and 1 belong to m, 2 to k.
    EXPECT_EQ(cut->faces[2].index, 2);
    // A material counts one reference for each face that uses it, so two faces give m 2 and one
    // gives k 1.
    EXPECT_EQ(m->referenceCount, 2);
    EXPECT_EQ(k->referenceCount, 1);

    // Here the text ends among the vertices, before a material or a face was read.
    EXPECT_EQ(load("topo lone {\n0 0 0\n"), Val(-1));
    EXPECT_EQ(last()->vertices.size(), 1u);
    EXPECT_TRUE(last()->faces.empty());

    ASSERT_EQ(load(std::string("topo next {\n") + vertices + "m\n1 2 3\n}\n"), Val(0));
    Topology* next = last();
    ASSERT_EQ(next->vertices.size(), 4u);
    ASSERT_EQ(next->faces.size(), 1u);
    // The storage fits this body's single face exactly, although a body with three faces was read
    // before it.
    EXPECT_EQ(next->faces.capacity(), 1u);
    EXPECT_EQ(next->faces[0].indices[0], 1);
    // The two faces of the cut topology still hold m, and the new face makes three.
    EXPECT_EQ(m->referenceCount, 3);
}

TEST_F(TopologyBlocks, MeshForms) {
    // The second topology called a is empty, so taking it by mistake would show in the mesh's four
    // positions.
    ASSERT_EQ(load(std::string("material m {\n}\ntopo a {\n") + vertices +
                   "m\n0 1 2\n}\ntopo a {\n}\n"
                   "topo b {\n}\n"
                   "mesh shared {\n0 0 0 0 0 0\ntopo a\n}\n"),
              Val(0));
    MeshNode* shared = top();
    EXPECT_EQ(shared->topology, engineSession->topologies[0]);  // the first of that name
    EXPECT_EQ(shared->activeTopology, shared->topology);
    EXPECT_EQ(shared->positions.size(), 4u);
    EXPECT_EQ(engineSession->topologies[0]->referenceCount, 1);

    // A number after the topology's name makes it one level of several, with a distance of its
    // own; RANGE_INFINITY is read as the largest float.
    ASSERT_EQ(load("mesh levels {\n0 0 0 0 0 0\ntopo a 0\ntopo b RANGE_INFINITY\n}\n"), Val(0));
    MeshNode* levels = top();
    EXPECT_EQ(levels->multiTopology, 1);
    ASSERT_EQ(levels->levelTopologies.count, 2);
    bool sawZero = false, sawMax = false;
    // The distances are searched and not indexed, so the test does not depend on their order.
    for (int i = 0; i < levels->levelDistances.count; i++) {
        sawZero |= levels->levelDistances.items[i] == 0.0f;
        sawMax |= levels->levelDistances.items[i] == 3.4028234663852886e38f;
    }
    EXPECT_TRUE(sawZero && sawMax);

    // A mesh without a topo line gets a new topology under the mesh's own name, even when its body
    // is empty.
    int before = engineSession->topologies.count;
    ASSERT_EQ(load("mesh inline {\n0 0 0 0 0 0\n}\n"), Val(0));
    EXPECT_EQ(engineSession->topologies.count, before + 1);
    EXPECT_EQ(top()->topology->name, "inline");
    EXPECT_EQ(top()->topology->vertexCount, 0);

    EXPECT_EQ(load("mesh bad {\n0 0 0 0 0 0\ntopo nowhere\n}\n"), Val(-1));
    // Once a topo line has given a distance, a later one without it fails the load.
    EXPECT_EQ(load("mesh bad {\n0 0 0 0 0 0\ntopo a 0\ntopo a\n}\n"), Val(-1));
    EXPECT_NE(machine().logText().find("topology expected - M3DloadMesh in Mesh : bad\n"),
              std::string::npos);
}

TEST_F(TopologyBlocks, InlineMeshWithChildren) {
    // The child has vertex 0 alone, so its indices 1 and 4 both reach past its own vertices and it
    // becomes parentLinked.
    ASSERT_EQ(load(std::string("material m {\n}\nmesh parent {\n0 0 0 0 0 0\n") + vertices +
                   "m\n0 1 2\n  mesh child {\n  0 0 0 0 0 0\n  0 0 0\n  m\n  0 1 4\n  }\n}\n"),
              Val(0));
    MeshNode* parent = top();
    ASSERT_NE(parent->firstChild, nullptr);
    auto* child = static_cast<MeshNode*>(parent->firstChild);
    EXPECT_EQ(child->topology->vertexCount, 1);
    EXPECT_EQ(child->topology->parentLinked, 1);
    // The child's face goes to the child's topology and does not add to the parent's count.
    EXPECT_EQ(parent->topology->faceCount, 1);
}

}  // namespace
