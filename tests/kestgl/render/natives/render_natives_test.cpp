// The render natives as a script sees them: frames drawn into a surface,
// picks under a point, their answers, and the arguments they refuse.
#include <cmath>
#include <vector>

#include "render/natives/render_steps.h"
#include "render_support.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "support/refusal_support.h"
#include "surface/surface_state.h"

namespace render_test {
namespace {

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A red square of side 2 at depth 4 (8 pixels from the centre to its
// sides), and a blue one of side 8 at depth 8 (16 pixels).
std::string twoSquares(bool nearFirst) {
    const std::string nearSquare = square("near", "red", 0, 0, 400);
    const std::string farSquare = square("far", "blue", 0, 0, 800, 400);
    return scene(flatMaterial("red", "ff0000") + flatMaterial("blue", "0000ff"),
                 nearFirst ? nearSquare + farSquare : farSquare + nearSquare);
}

class RenderNatives : public RenderTest {};

TEST_F(RenderNatives, AnswersTheHitAndItsValuesInEachForm) {
    load(twoSquares(true));
    const Val nearH = H(node("near")), red = H(material("red"));
    // (4, -2) from the centre meets the near square at (0.5, -0.25, -4):
    // u 0.75, v 0.375 in its first face, 4.0389 along the ray.
    EXPECT_EQ(render("MX3renderEx", 4, -2), Val::tuple({nearH, red, 0, 191, 96, 400, 404}));
    EXPECT_EQ(render("MX3render", 4, -2), nearH);
    EXPECT_EQ(render("MX3renderm", 4, -2), Val::tuple({nearH, red}));
    EXPECT_EQ(render("MX3wire", 4, -2), Val::tuple({nearH, red}));
    EXPECT_EQ(render("MX3wirem", 4, -2), Val::tuple({nearH, red}));

    const Val f = render("MX3renderExF", 4, -2);
    ASSERT_EQ(f.items().size(), 7u) << f.str();
    EXPECT_EQ(f.items()[0], nearH);
    EXPECT_EQ(f.items()[2], Val(0));
    EXPECT_NEAR(f.items()[3].asFloat(), 0.75f, 1e-4);
    EXPECT_NEAR(f.items()[4].asFloat(), 0.375f, 1e-4);
    EXPECT_NEAR(f.items()[5].asFloat(), 400.0f, 1e-2);
    EXPECT_NEAR(f.items()[6].asFloat(), 100.0f * std::sqrt(16.3125f), 1e-2);

    // The other face of the square, left of its diagonal.
    EXPECT_EQ(render("MX3renderEx", -4, 2), Val::tuple({nearH, red, 1, 64, 159, 400, 404}));
}

TEST_F(RenderNatives, DrawsTheFrameWithOrWithoutAPoint) {
    load(twoSquares(true));
    const Val nils7 = Val::tuple({Val(), Val(), Val(), Val(), Val(), Val(), Val()});
    struct Case {
        const char* what;
        Val x, y;
    } cases[] = {{"no x", Val(), 0}, {"no y", 0, Val()}, {"a miss", 31, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(render("MX3render", c.x, c.y), Val()) << c.what;
        EXPECT_EQ(render("MX3renderm", c.x, c.y), Val::tuple({Val(), Val()})) << c.what;
        EXPECT_EQ(render("MX3renderEx", c.x, c.y), nils7) << c.what;
        EXPECT_EQ(
            info("MX3renderInfo", c.x, c.y),
            c.x.isNil() || c.y.isNil() ? Val() : Val::tuple({Val(), Val(), Val(), Val(), Val()}))
            << c.what;
    }
    // The background is 0x00BBGGRR; the frame was drawn all the same.
    render("MX3render", Val(), Val(), 0x00FF00);
    EXPECT_EQ(pixel(32, 32), kRed);
    EXPECT_EQ(pixel(2, 2), 0x00FF00u);
    EXPECT_EQ(pixel(20, 20), kBlue);
    // -1 is a coordinate, not a missing point.
    EXPECT_EQ(render("MX3render", -1, 0), H(node("near")));
}

TEST_F(RenderNatives, NilOrMinusOneColourDrawsWithoutClearing) {
    load(twoSquares(true));
    // The depth buffer is not cleared either: it holds the last frame's.
    render("MX3render", Val(), Val(), 0);
    for (Val colour : {Val(), Val(-1)}) {
        call("_FILLsurface", {Surf(), 0x00FF00});
        render("MX3render", Val(), Val(), colour);
        EXPECT_EQ(pixel(2, 2), 0x00FF00u) << colour.str();
        EXPECT_EQ(pixel(32, 32), kRed);
    }
}

TEST_F(RenderNatives, TheNearerMeshWinsWhateverTheListOrder) {
    for (bool nearFirst : {true, false}) {
        call("M3reset", {S()});
        load(twoSquares(nearFirst));
        EXPECT_EQ(render("MX3renderm", 4, -2), Val::tuple({H(node("near")), H(material("red"))}));
        // Past the near square only the far one is met.
        EXPECT_EQ(render("MX3renderEx", 12, 0),
                  Val::tuple({H(node("far")), H(material("blue")), 0, 223, 128, 800, 854}));
    }
}

TEST_F(RenderNatives, MeshesNotClickableAreSeenButNotPicked) {
    load(twoSquares(true));
    object<MeshNode>(node("near"))->clickable = 0;
    EXPECT_EQ(render("MX3render", 4, -2), H(node("far")));
    EXPECT_EQ(pixel(36, 34), kRed);
}

TEST_F(RenderNatives, OrthographicFramesPickAlongTheViewAxis) {
    // One square behind the camera: in orthographic mode the line runs from
    // far behind it, so that one is met first.
    load(scene(flatMaterial("red", "ff0000") + flatMaterial("green", "00ff00"),
               square("near", "red", 0, 0, 400) + square("behind", "green", 0, 0, -300, 300)));
    EXPECT_EQ(render("MX3wireOrtho", 2, -1), Val::tuple({H(node("behind")), H(material("green"))}));
    object<MeshNode>(node("behind"))->clickable = 0;
    EXPECT_EQ(render("MX3wireOrtho", 2, -1), Val::tuple({H(node("near")), H(material("red"))}));
    // A pick without a frame follows the last frame's projection: the point
    // (2, -1) lands on (0.625, -0.3125) of the square.
    EXPECT_EQ(info("MX3renderInfo", 2, -1),
              Val::tuple({H(node("near")), H(material("red")), 207, 88, 400}));
    render("MX3render", Val(), Val());
    EXPECT_EQ(info("MX3renderInfo", 2, -1),
              Val::tuple({H(node("near")), H(material("red")), 159, 112, 400}));
}

TEST_F(RenderNatives, PicksWithoutAFrameInWorldSpace) {
    // The camera one unit back from the origin, the square at depth 4.
    load(flatMaterial("red", "ff0000") +
         shell("world", camera("eye", -100) + square("near", "red", 0, 0, 400)));
    render("MX3render", Val(), Val());
    const Val nearH = H(node("near")), red = H(material("red"));
    EXPECT_EQ(info("MX3renderInfo", 4, -2), Val::tuple({nearH, red, 207, 88, 500}));
    const Val f = info("MX3renderInfoF", 4, -2);
    ASSERT_EQ(f.items().size(), 5u);
    EXPECT_NEAR(f.items()[2].asFloat(), 0.8125f, 1e-4);
    EXPECT_NEAR(f.items()[3].asFloat(), 0.34375f, 1e-4);
    EXPECT_NEAR(f.items()[4].asFloat(), 500.0f, 1e-2);
    // The nodes keep world-space matrices until the next frame.
    EXPECT_FLOAT_EQ(object<MeshNode>(node("near"))->worldPosition.z, -4.0f);
}

TEST_F(RenderNatives, PicksWithoutAFrameSeeTheGeometryAsItIs) {
    // A square of half size 2 at depth 10 in the middle of the view.
    load(scene(flatMaterial("red", "ff0000"), square("sq", "red", 0, 0, 1000, 200)));
    const Val sq = H(node("sq")), red = H(material("red"));
    // Every native that picks without a frame, at the centre, off the
    // diagonal, beside the square (each pixel is 0.3125 units at depth 10),
    // and at 3 units to the right.
    const int points[][2] = {{0, 0}, {3, -2}, {-3, 0}, {-7, 0}, {10, 0}, {12, 5}};
    auto picks = [&] {
        std::vector<Val> out;
        for (const auto& p : points) {
            out.push_back(info("MX3renderInfo", p[0], p[1]));
            out.push_back(info("MX3renderInfoF", p[0], p[1]));
            out.push_back(answer("M3scanlineInfo", {S(), Val(), H(node("eye")), p[0], p[1]}));
        }
        return out;
    };
    auto expectSameAfterAFrame = [&](const std::vector<Val>& before) {
        render("MX3render", Val(), Val());
        const std::vector<Val> after = picks();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); i++)
            EXPECT_EQ(after[i], before[i]) << "point " << i / 3 << ", native " << i % 3;
    };
    const Val missed = Val::tuple({Val(), Val(), Val(), Val(), Val()});

    // Before the session's first frame.
    EXPECT_EQ(info("MX3renderInfo", 0, 0), Val::tuple({sq, red, 128, 128, 1000}));
    EXPECT_EQ(info("MX3renderInfo", -7, 0), missed);
    expectSameAfterAFrame(picks());

    // The corners moved 3 units to the right, after that frame.
    const Val topo = answer("M3meshGetTopology", {S(), sq});
    const int corners[][2] = {{-200, -200}, {200, -200}, {200, 200}, {-200, 200}};
    for (int i = 0; i < 4; i++) {
        const Val at = Val::tuple({corners[i][0] + 300, corners[i][1], 0});
        ASSERT_EQ(answer("M3topoSetVertex", {S(), topo, i, at}), Val(0));
    }
    // 10 pixels right is 3.125 units, u (3.125 - 1) / 4 of the way across.
    EXPECT_EQ(info("MX3renderInfo", 10, 0), Val::tuple({sq, red, 135, 128, 1000}));
    EXPECT_EQ(answer("M3scanlineInfo", {S(), Val(), H(node("eye")), 10, 0}).items().at(0), sq);
    EXPECT_EQ(info("MX3renderInfo", -3, 0), missed);
    expectSameAfterAFrame(picks());
}

TEST_F(RenderNatives, APickWithoutAFrameLeavesNoStaleListsForTheNextFrame) {
    // Two subtrees, each with its camera and a square.
    load(flatMaterial("red", "ff0000") + flatMaterial("blue", "0000ff") +
         shell("a", camera("eye") + square("redSquare", "red", 0, 0, 400)) +
         shell("b", camera("other") + square("blueSquare", "blue", 0, 0, 400)));
    render("MX3render", Val(), Val());
    EXPECT_EQ(pixel(32, 32), kRed);
    EXPECT_EQ(answer("MX3renderInfo", {S(), H(node("other")), 0, 0}).items().at(0),
              H(node("blueSquare")));
    EXPECT_EQ(render("MX3render", 4, -2), H(node("redSquare")));
    EXPECT_EQ(pixel(32, 32), kRed);
}

TEST_F(RenderNatives, ACameraDrawsTheSubtreeOfItsTopLevelAncestorOnly) {
    load(flatMaterial("red", "ff0000") + camera() + square("alone", "red", 0, 0, 400));
    EXPECT_EQ(render("MX3render", 0, 0, 0x000000), Val());
    EXPECT_EQ(pixel(32, 32), 0u);
    call("M3link", {S(), H(node("alone")), H(node("eye"))});
    EXPECT_EQ(render("MX3render", 4, -2), H(node("alone")));
    EXPECT_EQ(pixel(32, 32), kRed);
}

TEST_F(RenderNatives, RefusedArgumentsAnswerNilAndDrawNothing) {
    load(twoSquares(true));
    Root other = newSession(true);
    call("M3loadString", {Val::word(other.word()), twoSquares(true), Val()});
    Root otherEye = call("M3getObj", {Val::word(other.word()), "eye"}).value;
    // A camera that hangs nowhere in the tree, with a handle of this session.
    CameraNode* loose = new CameraNode(session());
    loose->viewportWidth = loose->viewportHeight = kSide;
    loose->focalX = loose->focalY = 32;
    const Root looseH(machine(),
                      tark::BlockRef(newNodeHandle(&machine(), loose, table(s3d_, kS3DNodes))));
    const Val eye = H(node("eye"));
    using namespace refusal_rows;
    const Args<NoPlace> args = {
        Refused{S(), {{"nil session", Val()}}},
        Refused{Surf(), {{"nil surface", Val()}, {"not a surface", 5}}},
        Refused{eye,
                {{"nil camera", Val()},
                 {"a mesh for a camera", H(node("near"))},
                 {"a camera of another session", Val::word(otherEye.word())},
                 {"a camera outside the tree", Val::word(looseH.word())}}},
        0,
        0,
        0};
    for (const char* native : {"MX3render", "MX3renderm", "MX3renderEx", "MX3wireOrtho"}) {
        eachRefusal(native, args, [&](const std::vector<Val>& refused, const std::string& what) {
            call("_FILLsurface", {Surf(), 0x00FF00});
            EXPECT_EQ(answer(native, refused), Val()) << what;
            EXPECT_EQ(pixel(32, 32), 0x00FF00u) << what;
        });
    }
    EXPECT_EQ(info("MX3renderInfo", Val(), 0), Val());
    EXPECT_EQ(answer("MX3renderInfo", {S(), Val::word(looseH.word()), 0, 0}), Val());
    EXPECT_EQ(answer("MX3renderInfo", {S(), Val::word(otherEye.word()), 0, 0}), Val());

    // A destroyed surface holds no context any more.
    call("_DSsurface", {Surf()});
    EXPECT_EQ(render("MX3render", 4, -2), Val());
    delete loose;
}

TEST_F(RenderNatives, ASoftwareSessionIsDrawnOnlyInWireOrtho) {
    Root soft = call("M3create", {Val::word(machine().defaultChannel()), 0, 0, 0, 0, 0}).value;
    ASSERT_EQ(answer("M3loadString", {Val::word(soft.word()), twoSquares(true), Val()}), Val(0));
    const Val softEye = Val::word(call("M3getObj", {Val::word(soft.word()), "eye"}).value.word());
    const std::vector<Val> args = {Val::word(soft.word()), Surf(), softEye, 2, -1, 0};
    EXPECT_EQ(answer("MX3render", args), Val());
    const Val picked = answer("MX3wireOrtho", args);
    ASSERT_EQ(picked.items().size(), 2u);
    EXPECT_NE(picked.items()[0], Val());
}

TEST_F(RenderNatives, AnAnswerThatCannotBeHadFailsTheCall) {
    load(twoSquares(true));
    const Val eye = H(node("eye"));
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("MX3renderm", {S(), Surf(), eye, 4, -2, 0});
    machine().failAllocAfter(-1);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(answer("MX3render", {S(), Surf(), eye, 4, -2, 0}), H(node("near")));
}

TEST_F(RenderNatives, HardwareModeIsReported) { EXPECT_EQ(answer("MX3hardware", {}), Val(1)); }

class SoftwareRenderNatives : public RenderTest {
protected:
    SoftwareRenderNatives() : RenderTest(testing_support::ModuleOptions{true, true, true}) {}
};

TEST_F(SoftwareRenderNatives, DrawIntoTheSurfaceBitmapAndPick) {
    EXPECT_EQ(answer("MX3hardware", {}), Val(0));
    load(twoSquares(true));
    EXPECT_EQ(render("MX3renderm", 4, -2, 0x000000),
              Val::tuple({H(node("near")), H(material("red"))}));
    tark::HostBitmapInfo b;
    ASSERT_TRUE(machine().bitmapInfo(surface_.word(), &b));
    const std::uint8_t* centre = b.pixels + 32 * b.stride + 32 * 3;
    EXPECT_GT(centre[2], 200);  // red, stored blue, green, red
    EXPECT_LT(centre[0], 50);
}

TEST_F(SoftwareRenderNatives, AFullscreenSurfaceStopsAllButWireOrtho) {
    load(twoSquares(true));
    gFullscreenActive = 1;
    const Val picked = render("MX3wireOrtho", 2, -1);
    const Val refused[] = {render("MX3render", 2, -1), render("MX3renderm", 2, -1),
                           render("MX3wire", 2, -1), render("MX3renderEx", 2, -1)};
    gFullscreenActive = 0;
    EXPECT_EQ(picked, Val::tuple({H(node("near")), H(material("red"))}));
    for (const Val& v : refused) EXPECT_EQ(v, Val());
}

TEST(NearestInt, RoundsHalvesTowardPlusInfinity) {
    struct Case {
        float t;
        std::int32_t rounded;
    } cases[] = {{2.5f, 3},      {-2.5f, -2},   {2.4999f, 2}, {-0.5f, 0},
                 {191.25f, 191}, {95.625f, 96}, {-3.7f, -4},  {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(nearestInt(c.t), c.rounded) << c.t;
    EXPECT_EQ(nearestInt(std::nanf("")), INT32_MIN);
}

}  // namespace
}  // namespace render_test
