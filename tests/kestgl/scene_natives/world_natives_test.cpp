// The eye-space world matrices that a frame or M3calcMat leaves in the
// nodes, read by the "Render" natives, and the camera natives.
#include <gtest/gtest.h>

#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/topology.h"
#include "scene_support.h"

namespace {

using namespace scene_test;

using testing_support::ints;
Val rows(int d0, int d1, int d2) {
    return Val::tuple({ints(d0, 0, 0), ints(0, d1, 0), ints(0, 0, d2)});
}

class WorldNatives : public SceneFixture {
protected:
    // The software renderer draws into a host bitmap of the machine.
    WorldNatives() { options_.software = true; }

    Val vec(const Root& h) { return answer("M3getObjVecRender", {S(), H(h)}); }
    Val matrix(const Root& h) { return answer("M3getObjMatrixRender", {S(), H(h)}); }
    void place(const Root& h, float x, float y, float z) {
        object(h)->transform.position.SetCoord(x, y, z);
        object(h)->transform.dirty = 1;
    }
    Root camera(const Root* father) {
        auto* c = new CameraNode(session());
        c->focalX = c->focalY = 32;
        c->viewportWidth = c->viewportHeight = 64;
        c->nearDistance = 0.1f;
        c->farDistance = 100.0f;
        c->fogStart = 100.0f;
        return adopt(c, father);
    }
};

TEST_F(WorldNatives, NodesNeverPlacedReadTheIdentity) {
    Root n = shell("N");
    EXPECT_EQ(vec(n), ints(0, 0, 0));
    EXPECT_EQ(matrix(n), rows(65536, 65536, 65536));
    EXPECT_EQ(answer("M3getObjVecRenderF", {S(), H(n)}), Val::tuple({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(answer("M3getObjMatrixRenderF", {S(), H(n)}),
              Val::tuple({Val::tuple({1.0f, 0.0f, 0.0f}), Val::tuple({0.0f, 1.0f, 0.0f}),
                          Val::tuple({0.0f, 0.0f, 1.0f})}));
}

TEST_F(WorldNatives, CalcMatPlacesTheBigFathersSubtreeInTheNodesEyeSpace) {
    Root top = shell("top");
    Root n = shell("N", &top);
    Root c = shell("C", &n);
    Root ahead = shell("ahead", &top);
    Root elsewhere = shell("elsewhere");
    place(top, 5.0f, -2.0f, 1.0f);
    object(top)->transform.angles.SetCoord(0.0f, 30.0f, 0.0f);
    place(n, 1.0f, 1.0f, 1.0f);
    object(n)->transform.scale = 2.0f;
    place(c, 1.0f, 2.0f, 3.0f);
    // 10 units in front of N, which looks down its engine -z.
    place(ahead, 1.0f, 1.0f, -9.0f);
    session()->treeChanged = 1;

    EXPECT_EQ(answer("M3calcMat", {S(), H(n)}), Val(0));
    // The eye holds its own (accumulated) scale on the diagonal, at 0.
    EXPECT_EQ(vec(n), ints(0, 0, 0));
    EXPECT_EQ(matrix(n), rows(131072, 131072, 131072));
    EXPECT_FLOAT_EQ(object(n)->worldScale, 2.0f);
    // What hangs on the eye moves with it: chained from the identity.
    EXPECT_EQ(vec(c), ints(100, 200, -300));
    EXPECT_EQ(matrix(c), rows(65536, 65536, 65536));
    // In front of the eye is the script's +z, whatever the father's turn.
    EXPECT_EQ(vec(ahead), ints(0, 0, 1000));
    EXPECT_EQ(answer("M3getObjVecRenderF", {S(), H(ahead)}), Val::tuple({0.0f, 0.0f, 1000.0f}));
    // Outside the big father's subtree nothing is placed.
    EXPECT_EQ(vec(elsewhere), ints(0, 0, 0));
    // The render lists now hold that subtree, as after a frame.
    EXPECT_EQ(session()->lastRenderedRoot, object(top));
    EXPECT_EQ(session()->treeChanged, 0);
    EXPECT_EQ(object(n)->transform.dirty, 0);

    // A top-level node is its own big father.
    place(elsewhere, 3.0f, 0.0f, 0.0f);
    EXPECT_EQ(answer("M3calcMat", {S(), H(elsewhere)}), Val(0));
    EXPECT_EQ(session()->lastRenderedRoot, object(elsewhere));
    EXPECT_EQ(vec(elsewhere), ints(0, 0, 0));
}

TEST_F(WorldNatives, CalcMatChoosesTheLevelOfAMultiTopologyMesh) {
    Root eye = shell("eye");
    auto* mesh = new MeshNode(session());
    mesh->multiTopology = 1;
    Topology* nearLevel = new Topology(session(), 0, 0);
    Topology* farLevel = new Topology(session(), 0, 0);
    session()->topologies.Append(nearLevel);
    session()->topologies.Append(farLevel);
    mesh->AddMultiTopoLevel(nearLevel, 25.0f);    // within 5 units
    mesh->AddMultiTopoLevel(farLevel, 10000.0f);  // within 100 units
    Root m = adopt(mesh, &eye);
    for (float z : {-3.0f, -50.0f}) {
        place(m, 0.0f, 0.0f, z);
        EXPECT_EQ(answer("M3calcMat", {S(), H(eye)}), Val(0));
        EXPECT_EQ(mesh->activeTopology, z == -3.0f ? nearLevel : farLevel) << z;
    }
}

TEST_F(WorldNatives, AFrameLeavesEyeSpaceMatricesInTheDrawnSubtree) {
    Root world = shell("world");
    Root eye = camera(&world);
    // The camera turned a quarter about Y looks down the world's -x.
    object(eye)->transform.angles.SetCoord(0.0f, 90.0f, 0.0f);
    place(eye, 2.0f, 0.0f, 0.0f);
    Root target = shell("target", &world);
    place(target, -3.0f, 1.0f, 0.0f);
    object(target)->transform.scale = 3.0f;
    const Root bitmap(machine(), machine().newBitmap(64, 64));
    session()->treeChanged = 1;
    EXPECT_TRUE(
        answer("MX3render", {S(), Val::word(bitmap.word()), H(eye), Val(), Val(), 0}).isNil());

    // 5 units ahead of the camera and 1 up; turned back by the camera's turn.
    EXPECT_EQ(vec(eye), ints(0, 0, 0));
    EXPECT_EQ(vec(target), ints(0, 100, 500));
    EXPECT_EQ(matrix(target),
              Val::tuple({ints(0, 0, -196608), ints(0, 196608, 0), ints(196608, 0, 0)}));
    EXPECT_EQ(session()->lastRenderedRoot, object(world));

    // M3calcMat from the camera gives the same values; from the target, the
    // camera is seen from there.
    EXPECT_EQ(answer("M3calcMat", {S(), H(eye)}), Val(0));
    EXPECT_EQ(vec(target), ints(0, 100, 500));
    EXPECT_EQ(answer("M3calcMat", {S(), H(target)}), Val(0));
    EXPECT_EQ(vec(eye), ints(500, -100, 0));
}

TEST_F(WorldNatives, CameraFormReadsAndWritesTheLens) {
    Root eye = camera(nullptr);
    auto* c = static_cast<CameraNode*>(object(eye));
    c->viewportWidth = 641;
    c->viewportHeight = 481;
    c->focalX = 300;
    c->focalY = 280;
    c->nearDistance = 0.125f;
    c->fogStart = 20.0f;
    c->farDistance = 40.005f;
    const Val form = answer("M3getCamera", {S(), H(eye)});
    EXPECT_EQ(form,
              Val::tuple({Val::tuple({300, 280}), Val::tuple({320, 240}), ints(13, 2000, 4001)}));
    // Given back, the halves make an even viewport.
    EXPECT_EQ(answer("M3setCamera", {S(), H(eye), form}), Val(0));
    EXPECT_EQ(c->viewportWidth, 640);
    EXPECT_EQ(c->viewportHeight, 480);
    EXPECT_FLOAT_EQ(c->nearDistance, 0.13f);
    EXPECT_FLOAT_EQ(c->farDistance, 40.01f);

    // Items that are not positive integers, and missing groups, change
    // nothing.
    EXPECT_EQ(answer("M3setCamera",
                     {S(), H(eye), Val::tuple({Val::tuple({0, -5}), Val(), ints(150, 0, -1)})}),
              Val(0));
    EXPECT_EQ(c->focalX, 300);
    EXPECT_EQ(c->focalY, 280);
    EXPECT_EQ(c->viewportWidth, 640);
    EXPECT_FLOAT_EQ(c->nearDistance, 1.5f);
    EXPECT_FLOAT_EQ(c->fogStart, 20.0f);
    EXPECT_FLOAT_EQ(c->farDistance, 40.01f);
    EXPECT_EQ(answer("M3setCamera", {S(), H(eye),
                                     Val::tuple({Val::tuple({Val(), Val("x")}), ints(1, 2, 3),
                                                 Val::tuple({Val::tuple({1}), Val(), 9000})})}),
              Val(0));
    EXPECT_EQ(c->focalX, 300);
    EXPECT_EQ(c->viewportWidth, 640);
    EXPECT_FLOAT_EQ(c->nearDistance, 1.5f);
    EXPECT_FLOAT_EQ(c->farDistance, 90.0f);

    // Only cameras have a lens.
    auto* light = new LightNode(session());
    light->greyForm = 1;
    Root l = adopt(light);
    EXPECT_TRUE(answer("M3getCamera", {S(), H(l)}).isNil());
    EXPECT_TRUE(answer("M3setCamera", {S(), H(l), form}).isNil());
}

TEST_F(WorldNatives, TheNextFrameTakesTheNewLens) {
    Root world = shell("world");
    Root eye = camera(&world);
    const Root bitmap(machine(), machine().newBitmap(64, 64));
    EXPECT_EQ(answer("M3setCamera",
                     {S(), H(eye),
                      Val::tuple({Val::tuple({16, 32}), Val::tuple({16, 32}), ints(50, 0, 2000)})}),
              Val(0));
    answer("MX3render", {S(), Val::word(bitmap.word()), H(eye), Val(), Val(), 0});
    auto* c = static_cast<CameraNode*>(object(eye));
    EXPECT_EQ(session()->viewportWidth, 32);
    EXPECT_EQ(session()->viewportHeight, 64);
    EXPECT_FLOAT_EQ(c->halfFov, 45.0f);
}

}  // namespace
