// The information natives: processor level, OpenGL strings, scene statistics.
#include <gtest/gtest.h>

#include "draw2d_support.h"
#include "host/cpu_features.h"
#include "scene/mesh_node.h"

namespace {

using draw2d_test::Draw2dTest;
using tark::Root;
using tark::Val;
using tark::Word;

// Calls the natives that report on the processor, the OpenGL context and the loaded scene, and
// compares their answers with values known from elsewhere. The processor test swaps the probed
// instructions, and the context test reads the same strings from OpenGL itself. The scene tests
// follow one session through its life: a figure before anything is loaded or drawn, after an
// upload or a frame, after a deletion, and nil once the session is destroyed.
class InfoNatives : public Draw2dTest {};

// Traps instead of returning, as an instruction the processor lacks would, so the probe has to
// survive the fault to give an answer.
void faultingTrial() { __builtin_trap(); }

TEST_F(InfoNatives, ProcessorLevelRunsTheProbesAtEachCall) {
    EXPECT_EQ(answer("_isPentium", {}), Val(4));
    // The first trial decides between 0 and the higher levels, the second between 3 and 4. A null
    // leaves that trial passing, as the answers 3 and 4 below show.
    SetTrialInstructions(faultingTrial, faultingTrial);
    EXPECT_EQ(answer("_isPentium", {}), Val(0));
    SetTrialInstructions(nullptr, faultingTrial);
    EXPECT_EQ(answer("_isPentium", {}), Val(3));
    // Puts both trials back, so that no later test runs the trap.
    SetTrialInstructions(nullptr, nullptr);
    EXPECT_EQ(answer("_isPentium", {}), Val(4));
    EXPECT_EQ(gSse2Available, 1);  // the flags of the load stay
}

TEST_F(InfoNatives, VideoInfosAreTheCurrentContextsStrings) {
    ASSERT_TRUE(EnsureGLContext());
    Val infos = answer("M3videoInfos", {});
    ASSERT_EQ(infos.items().size(), 4u);
    EXPECT_EQ(infos.items()[0], Val(reinterpret_cast<const char*>(glGetString(GL_VENDOR))));
    EXPECT_EQ(infos.items()[2], Val(reinterpret_cast<const char*>(glGetString(GL_VERSION))));
    EXPECT_NE(infos.items()[3].asStr().find("GL_ARB"), std::string::npos);

    // With no context current the answer is still a tuple of four, with empty strings instead of
    // nil.
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    EXPECT_EQ(answer("M3videoInfos", {}), Val::tuple({"", "", "", ""}));
}

TEST_F(InfoNatives, SurfaceTestAndVisiblePolygons) {
    EXPECT_TRUE(answer("MX3TestSurfaceZbuf", {Val()}).isNil());
    // Even a plain number answers 1: the argument is only tested for nil.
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
    // The service is handed its objects on the machine's stack, the session below the texture;
    // only the pixels and their size are passed as parameters.
    machine().push(s3d.word());
    machine().push(handle);
    ASSERT_EQ(machine().services()->TextureUpdateService(&machine(), rgb.data(), 256, 128), 0);
    machine().pop();
    ASSERT_EQ(t->width, 256);
    // 256 * 128 * 4 = 131072, although the upload had 3 bytes a pixel (98304 in all).
    EXPECT_EQ(answer("M3textureTotalSize", {Val::word(s3d.word())}), Val(131072));
    Word second = 0;
    addTexture(s3d, &second)->width = 3;  // no height yet: no bytes
    EXPECT_EQ(answer("M3textureTotalSize", {Val::word(s3d.word())}), Val(131072));

    EXPECT_TRUE(answer("M3textureTotalSize", {Val()}).isNil());
    ASSERT_EQ(answer("M3destroy", {Val::word(s3d.word())}), Val(0));
    EXPECT_TRUE(answer("M3textureTotalSize", {Val::word(s3d.word())}).isNil());
}

// A camera and two squares (two faces each) in the shell "world", and a
// triangle in the shell "elsewhere".
constexpr const char* kCountedScene =
    "material red {\ncolor ff0000\ntype NOLIGHT\n}\n"
    "shell world {\n0 0 0 0 0 0\n"
    "  camera eye {\n  0 0 0 0 0 0\n  32 32 32 32\n  10 5000 4000\n  }\n"
    "  mesh a {\n  0 0 400 0 0 0\n  -100 -100 0\n  100 -100 0\n  100 100 0\n  -100 100 0\n  red\n"
    "  0 0 0 1 255 0 2 255 255 3 0 255\n  }\n"
    "  mesh b {\n  0 0 800 0 0 0\n  -100 -100 0\n  100 -100 0\n  100 100 0\n  -100 100 0\n  red\n"
    "  0 0 0 1 255 0 2 255 255 3 0 255\n  }\n"
    "}\n"
    "shell elsewhere {\n0 0 0 0 0 0\n"
    "  mesh c {\n  0 0 400 0 0 0\n  0 0 0\n  100 0 0\n  0 100 0\n  red\n  0 0 0 1 255 0 2 0 255\n  "
    "}\n"
    "}\n";

TEST_F(InfoNatives, UsedPolygonsCountTheLastFramesMeshes) {
    Root s3d = newSession(true);
    const Val S = Val::word(s3d.word());
    Root surf = surface(64, 64);
    ASSERT_EQ(answer("M3loadString", {S, kCountedScene, Val()}), Val(0)) << machine().logText();
    EXPECT_EQ(answer("M3nbUsedPolygons", {S}), Val(0));  // before any frame

    const Val eye = Val::word(call("M3getObj", {S, "eye"}).value.word());
    const std::vector<Val> frame = {S, Val::word(surf.word()), eye, Val(), Val(), 0};
    // The count comes from the last frame, so this render is what moves it from 0.
    call("MX3render", frame);
    // Only the drawn subtree counts, whether or not its meshes were seen.
    EXPECT_EQ(answer("M3nbUsedPolygons", {S}), Val(4));

    // A mesh deleted since the frame leaves the list with it.
    ASSERT_EQ(answer("M3delObj", {S, Val::word(call("M3getObj", {S, "b"}).value.word())}), Val(0));
    // Checked before the next frame, so the deletion itself must have dropped b's two faces.
    EXPECT_EQ(answer("M3nbUsedPolygons", {S}), Val(2));
    call("MX3render", frame);
    EXPECT_EQ(answer("M3nbUsedPolygons", {S}), Val(2));

    // An active topology the mesh does not hold is not followed.
    auto* a = reinterpret_cast<MeshNode*>(
        machine().fetch(tark::HandleOf(call("M3getObj", {S, "a"}).value.word()), 0));
    auto* c = reinterpret_cast<MeshNode*>(
        machine().fetch(tark::HandleOf(call("M3getObj", {S, "c"}).value.word()), 0));
    // Only mesh a is left in the list. Its active topology now belongs to c, whose single face
    // would give 1 if it were followed.
    a->activeTopology = c->topology;
    EXPECT_EQ(answer("M3nbUsedPolygons", {S}), Val(0));

    EXPECT_TRUE(answer("M3nbUsedPolygons", {Val()}).isNil());
    EXPECT_TRUE(answer("M3nbUsedPolygons", {7}).isNil());
    ASSERT_EQ(answer("M3destroy", {S}), Val(0));
    // The old session word is still passed in, and a destroyed session answers nil, not 0.
    EXPECT_TRUE(answer("M3nbUsedPolygons", {S}).isNil());
}

}  // namespace
