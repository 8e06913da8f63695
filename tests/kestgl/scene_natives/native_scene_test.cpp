// A scene built by natives (a topology filled vertex by vertex and face by
// face, a mesh, a camera), drawn by both renderers and edited between
// frames: what the frame shows follows every edit.
#include <cstdint>

#include "geometry_support.h"
#include "kestgl/render/natives/render_support.h"

namespace geometry_test {
namespace {

constexpr int kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

const char* const kRedAndGreen =
    "material red {\ncolor ff0000\ntype NOLIGHT\n}\n"
    "material green {\ncolor 00ff00\ntype NOLIGHT\n}\n";

// A material for vertex colours, a topology that keeps every material in
// use (so that no sweep takes one while the tests swap them), and the world
// shell with the camera.
std::string sceneText() {
    return "material tinted {\ncolor ffffff\ntype NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n}\n"
           "topo palette {\n0 0 0\n1 0 0\n0 1 0\nred\n0 1 2\ngreen\n0 1 2\ntinted\n0 1 2\n}\n"
           "shell world {\n0 0 0 0 0 0\n" +
           cameraText("eye") + "}\n";
}

// The OpenGL renderer: a hardware session drawn into a 64 x 64 surface.
class GLScene : public render_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        load(kRedAndGreen + sceneText());
    }
    Val draw(int x = 0, int y = 0) { return render("MX3render", x, y); }
    int rgb(int x, int y) { return static_cast<int>(pixel(x, y)); }
};

// The software renderer: a software session drawn into a host bitmap.
class SoftScene : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        load(s3d_, sceneText());  // red and green are the fixture's
        bitmap_ = Root(machine(), machine().newBitmap(render_test::kSide, render_test::kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    Val draw(int x = 0, int y = 0) {
        return answer("M3scanline", {S(), Val::word(bitmap_.word()), H(node("eye")), x, y, 0});
    }
    int rgb(int x, int y) {
        const std::uint8_t* p = info_.pixels + y * info_.stride + 3 * x;
        return p[2] << 16 | p[1] << 8 | p[0];
    }
    tark::HostBitmapInfo info_;
};

template <class Renderer>
class NativeScene : public Renderer {
protected:
    Val S() const { return Renderer::S(); }
    // A square of script side 2 half at depth z, red, made only by natives
    // and shown in the world shell.
    void build(int half = 100, int z = 200) {
        t_ = this->call("M3createTopo", {S()}).value;
        for (const Val& p :
             {V3(-half, -half, z), V3(half, -half, z), V3(half, half, z), V3(-half, half, z)}) {
            ASSERT_FALSE(this->answer("M3topoAddVertex", {S(), T(), p}).isNil());
        }
        addFaces("red");
        m_ = this->call("M3createMesh", {S(), T()}).value;
        ASSERT_EQ(this->answer("M3link", {S(), M(), Val::word(this->node("world").word())}),
                  Val(0));
    }
    void addFaces(const char* materialName) {
        const Val mat = Val::word(this->material(materialName).word());
        ASSERT_EQ(this->answer("M3topoAddFace", {S(), T(), V3(0, 1, 2), firstHalf(), Val(), mat}),
                  Val(0));
        ASSERT_EQ(this->answer("M3topoAddFace", {S(), T(), V3(0, 2, 3), secondHalf(), Val(), mat}),
                  Val(0));
    }
    Val T() const { return Val::word(t_.word()); }
    Val M() const { return Val::word(m_.word()); }
    // The middle, a point left of it, one right of it, and a corner.
    void expectColumns(int left, int middle, int right, const char* what) {
        EXPECT_EQ(this->rgb(20, 32), left) << what;
        EXPECT_EQ(this->rgb(36, 32), middle) << what;
        EXPECT_EQ(this->rgb(44, 32), right) << what;
        EXPECT_EQ(this->rgb(2, 2), kBlack) << what;
    }

    Root t_, m_;
};

using Renderers = ::testing::Types<GLScene, SoftScene>;
TYPED_TEST_SUITE(NativeScene, Renderers);

TYPED_TEST(NativeScene, WhatIsDrawnFollowsTheEdits) {
    this->build();
    EXPECT_EQ(this->draw(), this->M());
    this->expectColumns(kRed, kRed, kRed, "built");

    // Moved right by one unit: edited vertices are drawn face by face.
    ASSERT_EQ(
        this->answer("M3deltaVertices",
                     {this->S(), this->M(),
                      Val::list({V3(100, 0, 0), V3(100, 0, 0), V3(100, 0, 0), V3(100, 0, 0)})}),
        Val(0));
    this->draw();
    this->expectColumns(kBlack, kRed, kRed, "moved");
    EXPECT_EQ(this->draw(-12, 0), Val());

    // Back in place and static again: drawn from rebuilt display lists.
    ASSERT_EQ(this->answer("M3setVertices", {this->S(), this->T(),
                                             Val::list({V3(-100, -100, 200), V3(100, -100, 200),
                                                        V3(100, 100, 200), V3(-100, 100, 200)})}),
              Val(0));
    ASSERT_EQ(this->answer("M3setFaceMaterial",
                           {this->S(), this->T(), 1, Val::word(this->material("green").word())}),
              Val(0));
    ASSERT_EQ(this->answer("M3meshSetType", {this->S(), this->M(), 1}), Val(0));
    this->draw();
    // The lower right half is face 0 (red), the upper left face 1 (green).
    EXPECT_EQ(this->rgb(44, 40), kRed);
    EXPECT_EQ(this->rgb(34, 22), kGreen);
    EXPECT_EQ(this->rgb(20, 32), kGreen);
    // A list that ends early keeps the topology static; the lists follow.
    ASSERT_EQ(
        this->answer("M3setVertices", {this->S(), this->T(), Val::list({V3(-100, 100, 200)})}),
        Val(0));
    this->draw();
    EXPECT_EQ(this->rgb(44, 40), kRed);
    EXPECT_EQ(this->rgb(20, 32), kBlack);  // face 1 is now a sliver on the top edge

    // Emptied: nothing; filled again: drawn.
    ASSERT_EQ(this->answer("M3cleanTopo", {this->S(), this->T()}), Val(0));
    EXPECT_EQ(this->draw(), Val());
    this->expectColumns(kBlack, kBlack, kBlack, "emptied");
    ASSERT_EQ(this->answer("M3topoAddVertices", {this->S(), this->T(),
                                                 Val::list({V3(-50, -50, 200), V3(50, -50, 200),
                                                            V3(50, 50, 200), V3(-50, 50, 200)})}),
              Val(3));
    this->addFaces("green");
    EXPECT_EQ(this->draw(), this->M());
    this->expectColumns(kBlack, kGreen, kBlack, "filled again");
}

TYPED_TEST(NativeScene, DistanceLevelsSwapWhatIsDrawn) {
    this->build();
    const Root near = this->t_;
    const Root far = this->call("M3createTopo", {this->S()}).value;
    this->t_ = far;
    ASSERT_EQ(
        this->answer("M3topoAddVertices", {this->S(), this->T(),
                                           Val::list({V3(-100, -100, 200), V3(100, -100, 200),
                                                      V3(100, 100, 200), V3(-100, 100, 200)})}),
        Val(3));
    this->addFaces("green");
    ASSERT_EQ(this->answer("M3meshSetType", {this->S(), this->M(), 3}), Val(0));
    // The mesh sits at the camera: the near level's limit of 100 holds it.
    ASSERT_EQ(
        this->answer("M3meshSetMultiTopo", {this->S(), this->M(),
                                            Val::list({Val::tuple({Val::word(near.word()), 100}),
                                                       Val::tuple({Val::word(far.word()), -10})})}),
        Val(0));
    this->draw();
    this->expectColumns(kRed, kRed, kRed, "near level");
    ASSERT_EQ(
        this->answer("M3meshSetMultiTopo",
                     {this->S(), this->M(), Val::list({Val::tuple({Val::word(far.word()), -10})})}),
        Val(0));
    this->draw();
    this->expectColumns(kGreen, kGreen, kGreen, "far level");
}

TYPED_TEST(NativeScene, AFaceReachingPastEveryVertexIsSafe) {
    this->build();
    // No parent mesh holds vertex 9: the face names nothing and is skipped.
    ASSERT_EQ(this->answer("M3setFaceVertRef", {this->S(), this->T(), 0, V3(0, 1, 9)}), Val(0));
    ASSERT_EQ(this->answer("M3topoAddFace", {this->S(), this->T(), V3(7, 8, 9), firstHalf(), Val(),
                                             Val::word(this->material("red").word())}),
              Val(0));
    for (int i = 0; i < 2; i++) {
        this->draw(10, -10);
        this->draw(-10, 10);
    }
    EXPECT_EQ(this->rgb(20, 20), kRed);  // face 1 (upper left) is still drawn
}

class GLVertexColours : public NativeScene<GLScene> {};

TEST_F(GLVertexColours, ColourWordsReachThePixelsRedHigh) {
    build();
    const Val tinted = Val::word(material("tinted").word());
    for (int f = 0; f < 2; f++) {
        ASSERT_EQ(answer("M3setFaceMaterial", {S(), T(), f, tinted}), Val(0));
    }
    ASSERT_EQ(answer("M3setColorVertices", {S(), T(), 1, Val::list({kBlue, kBlue, kBlue, kBlue})}),
              Val(0));
    draw();
    expectColumns(kBlue, kBlue, kBlue, "blue");
    ASSERT_EQ(
        answer("M3setColorVertices", {S(), M(), 1, Val::list({kGreen, kGreen, kGreen, kGreen})}),
        Val(0));
    draw();
    expectColumns(kGreen, kGreen, kGreen, "green");
}

}  // namespace
}  // namespace geometry_test
