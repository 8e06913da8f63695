// The information natives: processor level, OpenGL strings, scene statistics.
#include <gtest/gtest.h>

#include "draw2d_support.h"
#include "frame/cpu_features.h"
#include "scene/mesh_node.h"
#include "scene/topology.h"

namespace {

using draw2d_test::Draw2dTest;
using tark::Root;
using tark::Val;
using tark::Word;

// The natives are called by name through answer, and their results are compared with values worked
// out from the same session, texture or context. What is covered is mostly which state each answer
// follows, and when it is nil, zero or empty instead.
class InfoNatives : public Draw2dTest {};

// Raises a fault when run, as an instruction the processor lacks would.
void faultingTrial() { __builtin_trap(); }

TEST_F(InfoNatives, ProcessorLevelRunsTheProbesAtEachCall) {
    EXPECT_EQ(answer("_isPentium", {}), Val(4));
    setTrialInstructions(faultingTrial, faultingTrial);
    EXPECT_EQ(answer("_isPentium", {}), Val(0));
    // With only the second trial faulting the level drops to 3, with both it is 0, so the first
    // one decides whether there is any level at all.
    setTrialInstructions(nullptr, faultingTrial);
    EXPECT_EQ(answer("_isPentium", {}), Val(3));
    // Also leaves the trials as the test found them, for whatever runs next.
    setTrialInstructions(nullptr, nullptr);
    EXPECT_EQ(answer("_isPentium", {}), Val(4));
    EXPECT_EQ(sse2Available, 1);  // the flags of the load stay
}

TEST_F(InfoNatives, VideoInfosAreTheCurrentContextsStrings) {
    // glGetString needs a current context, both inside the native and in the expectations below.
    ASSERT_TRUE(EnsureGLContext());
    Val infos = answer("M3videoInfos", {});
    ASSERT_EQ(infos.items().size(), 4u);
    EXPECT_EQ(infos.items()[0], Val(reinterpret_cast<const char*>(glGetString(GL_VENDOR))));
    EXPECT_EQ(infos.items()[2], Val(reinterpret_cast<const char*>(glGetString(GL_VERSION))));
    EXPECT_NE(infos.items()[3].asStr().find("GL_ARB"), std::string::npos);

    // Without a current context the answer keeps its four places, each an empty string, and is not
    // nil.
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    EXPECT_EQ(answer("M3videoInfos", {}), Val::tuple({"", "", "", ""}));
}

TEST_F(InfoNatives, SurfaceTestAndVisiblePolygons) {
    EXPECT_TRUE(answer("MX3TestSurfaceZbuf", {Val()}).isNil());
    // Anything but nil gives 1, even a plain number that is no surface.
    EXPECT_EQ(answer("MX3TestSurfaceZbuf", {5}), Val(1));
    Root s = surface(8, 8);
    EXPECT_EQ(answer("MX3TestSurfaceZbuf", {Val::word(s.word())}), Val(1));
    Root session = newSession(true);
    for (const Val& v : {Val(), Val(3), Val::word(session.word())})
        EXPECT_TRUE(answer("M3nbVisiblePoly", {v}).isNil());
}

TEST_F(InfoNatives, TextureTotalSizeCountsRgbaBytes) {
    Root s3d = newSession(true);
    EXPECT_EQ(answer("M3textureTotalSize", {Val::word(s3d.word())}), Val(0));
    Word handle = 0;
    Texture* t = addTexture(s3d, &handle);
    std::vector<std::uint8_t> rgb(256 * 128 * 3, 9);
    // The service takes the session and the texture handle from the machine's stack, pushed in
    // this order; only the pixels and the size are arguments.
    machine().push(s3d.word());
    machine().push(handle);
    ASSERT_EQ(machine().services()->TextureUpdateService(&machine(), rgb.data(), 256, 128), 0);
    machine().pop();
    ASSERT_EQ(t->width, 256);
    // 256 * 128 * 4 = 131072: four bytes a pixel, although the upload had three.
    EXPECT_EQ(answer("M3textureTotalSize", {Val::word(s3d.word())}), Val(131072));
    Word second = 0;
    addTexture(s3d, &second)->width = 3;  // no height yet: no bytes
    EXPECT_EQ(answer("M3textureTotalSize", {Val::word(s3d.word())}), Val(131072));

    EXPECT_TRUE(answer("M3textureTotalSize", {Val()}).isNil());
    ASSERT_EQ(answer("M3destroy", {Val::word(s3d.word())}), Val(0));
    // The root still holds the session's word, but once destroyed it is answered like nil.
    EXPECT_TRUE(answer("M3textureTotalSize", {Val::word(s3d.word())}).isNil());
}

TEST_F(InfoNatives, UsedPolygonsCountTheLastFramesMeshes) {
    Root s3d = newSession(false);
    Session* s = sessionOf(s3d);
    EXPECT_EQ(answer("M3nbUsedPolygons", {Val::word(s3d.word())}), Val(0));  // before any frame

    // The last argument is the number that gets counted: 5 here and 2 below.
    Topology* five = Topology::New(s, 4, 5);
    Topology* two = Topology::New(s, 3, 2);
    ASSERT_TRUE(five && two);
    s->topologies.Append(five);
    s->topologies.Append(two);
    auto* a = new MeshNode(s);
    auto* b = new MeshNode(s);
    auto* bare = new MeshNode(s);
    for (MeshNode* m : {a, b, bare}) ASSERT_TRUE(m->Attach(s->worldRoot));
    a->SetTopology(five);
    b->SetTopology(two);
    EXPECT_EQ(answer("M3nbUsedPolygons", {Val::word(s3d.word())}), Val(0));  // in the tree, not yet drawn

    // What a frame leaves in the mesh list.
    for (MeshNode* m : {a, b, bare}) s->worldRoot->renderLists.meshes.Append(m);
    // 5 + 2, and nothing for the mesh without a topology.
    EXPECT_EQ(answer("M3nbUsedPolygons", {Val::word(s3d.word())}), Val(7));

    // A mesh deleted since the frame leaves the list with it.
    b->Unlink();
    delete b;
    EXPECT_EQ(answer("M3nbUsedPolygons", {Val::word(s3d.word())}), Val(5));
    // An active topology the mesh does not hold is not followed.
    bare->activeTopology = two;
    EXPECT_EQ(answer("M3nbUsedPolygons", {Val::word(s3d.word())}), Val(5));

    EXPECT_TRUE(answer("M3nbUsedPolygons", {Val()}).isNil());
    EXPECT_TRUE(answer("M3nbUsedPolygons", {7}).isNil());
}

}  // namespace
