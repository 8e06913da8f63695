// Packages of tens of thousands of objects whose lines name one another:
// every name is looked up through the session's index, so they load in
// time proportional to their size, and each name finds what its rule says.
#include <gtest/gtest.h>

#include <string>

#include "handles/session_args.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "support/session_support.h"

namespace {

using tark::Val;

constexpr int kCount = 40000;

class ManyNames : public testing_support::SessionTest {
protected:
    // Collecting on every allocation would itself cost the square of the
    // object count.
    ManyNames() : SessionTest(testing_support::FixtureSession::Software, {false, false, true}) {}
    void SetUp() override {
        SessionTest::SetUp();
        engineSession = SessionTest::session();
    }
    Val load(const std::string& text) {
        return answer("M3loadString", {Val::word(s3d_.word()), Val(text), Val::nil()});
    }
    Session* engineSession = nullptr;  // the engine's session of s3d_
};

TEST_F(ManyNames, MaterialLinesOfOneNameTakeTheNewestMaterial) {
    std::string text;
    for (int i = 0; i < kCount; i++) text += "material m {\n}\n";
    text += "topo t {\n0 0 0\n1 0 0\n0 1 0\n";
    for (int i = 0; i < kCount; i++) text += "m\n0 1 2\n";
    text += "}\n";
    ASSERT_EQ(load(text), Val(0));
    ASSERT_EQ(engineSession->materials.count, kCount);
    ASSERT_EQ(engineSession->topologies.count, 1);
    const Topology* t = engineSession->topologies[0];
    ASSERT_EQ(t->faceCount, kCount);
    const Material* newest = engineSession->materials[kCount - 1];
    for (int i = 0; i < kCount; i++) ASSERT_EQ(t->faces[i].material, newest) << i;
}

TEST_F(ManyNames, TextureNamesAreSharedAcrossManyTextures) {
    std::string text;
    for (int i = 0; i < kCount; i++) {
        text += "material m" + std::to_string(i) + " {\ntexture t" + std::to_string(i) + "\n}\n";
    }
    text += "material again {\ntexture t0\ntexturebis t39999 0.5\n}\n";
    ASSERT_EQ(load(text), Val(0));
    ASSERT_EQ(engineSession->textures.count, kCount);
    const Material* again = engineSession->materials[kCount];
    EXPECT_EQ(again->texture, engineSession->textures[0]);
    EXPECT_EQ(again->textureBis, engineSession->textures[kCount - 1]);
    EXPECT_EQ(engineSession->textures[0]->referenceCount, 2);
}

TEST_F(ManyNames, MeshesFindTheirTopologiesAmongMany) {
    std::string text;
    for (int i = 0; i < kCount; i++) text += "topo t" + std::to_string(i) + " {\n}\n";
    for (int i = 0; i < kCount; i++) {
        const std::string n = std::to_string(i);
        text += "mesh m" + n + " {\n0 0 0 0 0 0\ntopo t" + n + "\n}\n";
    }
    ASSERT_EQ(load(text), Val(0));
    ASSERT_EQ(engineSession->topologies.count, kCount);
    int meshes = 0;
    for (TreeNode* n = engineSession->worldRoot->firstChild; n; n = n->next) {
        const MeshNode* mesh = static_cast<const MeshNode*>(n);
        ASSERT_NE(mesh->topology, nullptr) << mesh->name;
        ASSERT_EQ("m" + mesh->topology->name.substr(1), mesh->name);
        meshes++;
    }
    EXPECT_EQ(meshes, kCount);
}

}  // namespace
