/*
 * Loads the example scene yard.m3d through M3load into a fresh session and checks what the loader
 * built, once for a software session and once for an OpenGL one. SetUp names the scene's directory
 * before a test makes its session. Both tests then take the native Session out of a slot of the
 * session block and walk its tree through firstChild and next. The first compares the tree, the
 * resource lists and the handle tables; the second goes down to the crates' collision volumes and
 * the gem's animation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/collision_node.h"
#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/anim_node.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "support/module_support.h"
#include "support/paths_support.h"

namespace {

using tark::HandleOf;
using tark::Val;

class SampleScene : public testing_support::ModuleTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The tests pass M3load the bare name yard.m3d, so the directory holding it has to be set
        // before the first load.
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
    }
};

// Follows the sibling chain from firstChild, so the names come in link order and a comparison
// checks order as well as content. A node without children gives an empty list; p itself must not
// be null.
std::vector<std::string> childNames(const TreeNode* p) {
    std::vector<std::string> names;
    for (const TreeNode* c = p->firstChild; c; c = c->next) names.push_back(c->name);
    return names;
}

TEST_P(SampleScene, LoadsWithTheExpectedTreeResourcesAndHandles) {
    bool openGL = GetParam();
    tark::Root s3d = newSession(openGL);
    // The checks below dereference what the load made, so a failed load ends the test here and
    // shows the machine's log.
    ASSERT_EQ(answer("M3load", {Val::word(s3d.word()), Val("yard.m3d"), Val::nil()}), Val(0))
        << machine().logText();
    BlockHandle b = HandleOf(s3d.word());
    // The slot holds the native session's address as a plain word, so the cast reaches the live
    // object and not a copy.
    auto* s = reinterpret_cast<Session*>(machine().fetch(b, kS3DSession));
    EXPECT_EQ(s->openGL, openGL ? 1 : 0);

    // Everything hangs below one shell, so the camera draws it all.
    ASSERT_EQ(childNames(s->worldRoot), (std::vector<std::string>{"yard"}));
    const TreeNode* yard = s->worldRoot->firstChild;
    EXPECT_EQ(childNames(yard),
              (std::vector<std::string>{"lamp", "sun", "sky", "eye", "pane", "pyramid",
                                        "crate_right", "crate_left", "ground"}));
    EXPECT_EQ(s->materials.count, 6);
    EXPECT_EQ(s->topologies.count, 6);
    ASSERT_EQ(s->textures.count, 4);
    // The kind of session decides where a loaded texture ends up: uploaded under OpenGL, or as
    // pixels in softPixels otherwise.
    for (Texture* t : s->textures) {
        EXPECT_TRUE(t->loaded) << t->name;
        if (openGL) {
            EXPECT_TRUE(t->uploaded) << t->name;
        } else {
            EXPECT_NE(t->softPixels, nullptr) << t->name;
        }
    }

    // Both crates show the one shared topology.
    MeshNode* left = nullptr;
    MeshNode* right = nullptr;
    // The casts to MeshNode are unchecked and rely on these two names belonging to meshes in the
    // example.
    for (TreeNode* c = yard->firstChild; c; c = c->next) {
        if (c->name == "crate_left") left = static_cast<MeshNode*>(c);
        if (c->name == "crate_right") right = static_cast<MeshNode*>(c);
    }
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->topology, right->topology);
    // The two references are those of the two crates; the session's own list of topologies adds
    // none.
    EXPECT_EQ(left->topology->referenceCount, 2);
    EXPECT_EQ(left->topology->faceCount, 12);
    // This order is what lets the lines below take firstChild as the sparks and firstChild->next
    // as the gem.
    ASSERT_EQ(childNames(right), (std::vector<std::string>{"sparks", "gem", "crate_right_volume"}));
    EXPECT_EQ(right->firstChild->next->type, kObjMesh);

    // The sparks: an emitter of one particle type under one effect, still.
    ASSERT_EQ(right->firstChild->type, kObjEmitter);
    const auto* sparks = static_cast<const EmitterNode*>(right->firstChild);
    ASSERT_EQ(s->particleTypes.count, 1);
    ASSERT_EQ(s->effects.count, 1);
    ASSERT_EQ(sparks->links.size(), 1u);
    // The link must point at the very object in the session's list, not at an equal copy.
    EXPECT_EQ(sparks->links[0].type, s->particleTypes[0]);
    EXPECT_EQ(s->particleTypes[0]->shape->name, "spark");
    ASSERT_EQ(sparks->effects.size(), 1u);
    EXPECT_EQ(sparks->stateFlags, 0u);

    // Every node, topology, material and texture has its handle.
    BlockHandle nodes = HandleOf(machine().fetch(b, kS3DNodes));
    // This walk covers yard's direct children; the sparks hang one level deeper, under
    // crate_right, and are looked up separately. A result of -1 means the table has no handle for
    // the pointer.
    for (TreeNode* c = yard->firstChild; c; c = c->next)
        EXPECT_NE(findHandle(&machine(), nodes, c), -1) << c->name;
    // Topologies, particle types and effects share the table of the nodes, while materials and
    // textures each have a table of their own.
    for (Topology* t : s->topologies) EXPECT_NE(findHandle(&machine(), nodes, t), -1) << t->name;
    EXPECT_NE(findHandle(&machine(), nodes, sparks), -1);
    EXPECT_NE(findHandle(&machine(), nodes, s->particleTypes[0]), -1);
    EXPECT_NE(findHandle(&machine(), nodes, s->effects[0]), -1);
    BlockHandle mats = HandleOf(machine().fetch(b, kS3DMaterials));
    for (Material* m : s->materials) EXPECT_NE(findHandle(&machine(), mats, m), -1);
    BlockHandle texs = HandleOf(machine().fetch(b, kS3DTextures));
    for (Texture* t : s->textures) EXPECT_NE(findHandle(&machine(), texs, t), -1);
}

TEST_P(SampleScene, CratesCarryVolumesAndTheGemAnAnimation) {
    tark::Root s3d = newSession(GetParam());
    ASSERT_EQ(answer("M3load", {Val::word(s3d.word()), Val("yard.m3d"), Val::nil()}), Val(0))
        << machine().logText();
    auto* s = reinterpret_cast<Session*>(machine().fetch(HandleOf(s3d.word()), kS3DSession));
    const TreeNode* yard = s->worldRoot->firstChild;
    for (const char* name : {"crate_left", "crate_right"}) {
        const TreeNode* crate = nullptr;
        for (const TreeNode* c = yard->firstChild; c; c = c->next)
            if (c->name == name) crate = c;
        ASSERT_NE(crate, nullptr) << name;
        // The volume is searched by type because its place differs: in crate_right the sparks and
        // the gem come before it.
        const TreeNode* volume = crate->firstChild;
        while (volume && volume->type != kObjCollision) volume = volume->next;
        ASSERT_NE(volume, nullptr) << name;
        EXPECT_EQ(volume->name, std::string(name) + "_volume");
        const auto* group = static_cast<const CollisionNode*>(volume);
        // Volumes nest: the node's first volume is a sphere, and the first one inside that is a
        // box. Each pointer is asserted before the next step goes through it.
        ASSERT_NE(group->firstVolume, nullptr);
        EXPECT_EQ(group->firstVolume->shape, kCollSphere);
        ASSERT_NE(group->firstVolume->firstVolume, nullptr);
        EXPECT_EQ(group->firstVolume->firstVolume->shape, kCollObb);
    }
    // The gem is a child of crate_right, two levels below yard, so a walk of yard's own children
    // would not meet it.
    const TreeNode* gem = nullptr;
    for (const TreeNode* c = yard->firstChild; c; c = c->next)
        if (c->name == "crate_right")
            for (const TreeNode* k = c->firstChild; k; k = k->next)
                if (k->name == "gem") gem = k;
    ASSERT_NE(gem, nullptr);
    ASSERT_NE(gem->firstChild, nullptr);
    ASSERT_EQ(gem->firstChild->type, kObjAnim);
    const auto* turn = static_cast<const AnimNode*>(gem->firstChild);
    EXPECT_EQ(turn->name, "gem_turn");
    EXPECT_EQ(turn->length, 100);
    // Positions and rotations are keyed separately, so the two lists may differ in length.
    EXPECT_EQ(turn->positionKeys.size(), 3u);
    EXPECT_EQ(turn->rotationKeys.size(), 5u);
    // Time 0 is where the gem rests.
    EXPECT_FLOAT_EQ(turn->positionKeys[0].position.y,
                    static_cast<const SceneNode*>(gem)->transform.position.y);
}

// Each test runs with false and then true. The lambda turns the flag into the suffix of the test's
// name, so a failure tells which kind of session it came from.
INSTANTIATE_TEST_SUITE_P(Sessions, SampleScene, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "OpenGL" : "Software";
                         });

}  // namespace
