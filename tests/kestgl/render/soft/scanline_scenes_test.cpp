// The software frame's pictures and picks of the scenes it is measured on,
// compared with what it drew before its cost per triangle was worked on:
// the ground grids of about 1,000, 10,000 and 100,000 triangles and the
// benchmark scene built by the natives (support/scanline_scenes_support.h),
// the benchmark scene read from its M3D text, the benchmark scene again
// after edits of every kind a frame may have kept something of (a mesh
// moved, deleted or added, a vertex moved, a material, a light and the
// camera changed, a shorter bitmap, a face's corners, coordinates and
// material, the fog), the squares of the material picture tests and the
// grids of the static mesh picture tests. A
// frame is known by an FNV-1a hash of its pixels; a failure prints the hash
// that was drawn.
//
// KESTGL_PICTURES_OUT=DIR writes each picture hashed into DIR as a PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kestgl/render/natives/static_grid_support.h"
#include "support/image_files_support.h"
#include "kestgl/render/soft/soft_support.h"
#include "support/paths_support.h"
#include "support/render_bench_scene_support.h"
#include "support/scanline_scenes_support.h"
#include "support/session_support.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace scanline_scenes_test {

using tark::Root;
using tark::Val;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBackground = 0x00402818;


// Points picked through the frame, from the viewport's centre, y up.
constexpr int kPicks[][2] = {{0, 0}, {-200, -150}, {250, -60}, {-90, 40}, {300, 200}};

class ScanlineScenes : public testing_support::SessionTest {
protected:
    ScanlineScenes()
        : SessionTest(testing_support::FixtureSession::Software,
                      testing_support::ModuleOptions{false, true, true}) {}

    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        useBitmap(kWidth, kHeight);
    }
    void TearDown() override {
        bitmap_ = Root();
        eye_ = Root();
        SessionTest::TearDown();
    }
    void useBitmap(int width, int height) {
        bitmap_ = Root(machine(), machine().newBitmap(width, height));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    Val eye() const { return H(eye_); }

    // One M3scanline frame on the benchmark's background, its hash.
    std::uint64_t frame(const char* native = "M3scanline") {
        call(native, {S(), H(bitmap_), eye(), Val(), Val(), kBackground});
        const std::uint64_t hash = soft_test::PixelHash(info_);
        if (const char* out = std::getenv("KESTGL_PICTURES_OUT")) {
            char name[64];
            std::snprintf(name, sizeof name, "/%016llx.png", static_cast<unsigned long long>(hash));
            EXPECT_TRUE(machine().savePng(bitmap_.word(), out + std::string(name)));
        }
        return hash;
    }
    // "mesh/material" of the pick at each point, through M3scanlinem (which
    // draws a frame first), with M3scanline's answer checked against it.
    std::string picks() {
        std::string all;
        for (const auto& p : kPicks) {
            const Val both =
                answer("M3scanlinem", {S(), H(bitmap_), eye(), p[0], p[1], kBackground});
            const Root mesh =
                call("M3scanline", {S(), H(bitmap_), eye(), p[0], p[1], kBackground}).value;
            if (both.items().size() != 2) return "no pair";
            EXPECT_EQ(both.items()[0], Val::word(mesh.word())) << p[0] << " " << p[1];
            const Val meshName =
                both.items()[0].isNil() ? Val("-") : answer("M3objName", {S(), both.items()[0]});
            const Val materialName = both.items()[1].isNil()
                                         ? Val("-")
                                         : answer("M3materialName", {S(), both.items()[1]});
            all += meshName.asStr() + "/" + materialName.asStr() + " ";
        }
        return all;
    }
    void buildBenchScene() {
        scanline_scenes::Scene scene;
        std::string error;
        ASSERT_TRUE(scanline_scenes::BuildBenchScene(machine(), S(), &scene, &error)) << error;
        eye_ = scene.camera;
    }
    Root node(const char* name) { return call("M3getObj", {S(), name}).value; }

    Root bitmap_;
    Root eye_;
    tark::HostBitmapInfo info_;
};

#define EXPECT_HASH(expected, actual) \
    EXPECT_EQ(expected##ull, actual) << std::hex << "drawn: 0x" << (actual)

TEST_F(ScanlineScenes, TheGrids) {
    struct Case {
        int triangles;
        std::uint64_t hash;
        const char* picks;
    };
    const Case cases[] = {
        {1000, 0x1c0864876b6ed05bull, "ground/ground ground/ground -/- ground/ground -/- "},
        {10000, 0xfc33a4e9581b1ca5ull, "ground/ground ground/ground -/- ground/ground -/- "},
        {100000, 0x7f9d3e69c664f969ull, "ground/ground ground/ground -/- ground/ground -/- "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triangles);
        const Root session = newSession();
        s3d_ = session;
        scanline_scenes::Scene scene;
        std::string error;
        ASSERT_TRUE(scanline_scenes::BuildGrid(machine(), S(), c.triangles, &scene, &error))
            << error;
        eye_ = scene.camera;
        const std::uint64_t first = frame();
        EXPECT_EQ(c.hash, first) << std::hex << "drawn: 0x" << first;
        EXPECT_EQ(frame(), first);
        EXPECT_EQ(picks(), c.picks);
    }
}

TEST_F(ScanlineScenes, TheBenchmarkScene) {
    buildBenchScene();
    const std::uint64_t first = frame();
    EXPECT_HASH(0x4e0c4818644174b9, first);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(frame("M3scanlinem"), first);
    EXPECT_EQ(picks(), "crate108/crate ground/ground crate20/crate crate320/crate -/- ");
    EXPECT_HASH(0x97bd93dde84b53d5, frame("MX3wire"));
    // Back to filled frames after a wire frame.
    EXPECT_EQ(frame(), first);
}

TEST_F(ScanlineScenes, TheBenchmarkSceneFromItsText) {
    // Its pictures depend on how the M3D reader reads the text's numbers.
    const Root shell = call("M3createShell", {S()}).value;
    ASSERT_EQ(answer("M3loadString", {S(), render_bench_scene::SceneText(nullptr), H(shell)}),
              Val(0))
        << machine().logText();
    eye_ = node("eye");
    const std::uint64_t first = frame();
    EXPECT_HASH(0x934a18e5fe346f31, first);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(picks(), "crate108/crate ground/ground crate20/crate crate320/crate -/- ");
}

// Each edit, then the frame after it: what a frame keeps of the last must
// never outlive what it was made of.
TEST_F(ScanlineScenes, TheBenchmarkSceneEdited) {
    buildBenchScene();
    frame();
    const Root world = call("M3getFather", {S(), eye()}).value;
    const Root crates = call("M3getMat", {S(), "crate"}).value;
    const Root stone = call("M3createTexture", {S(), "stone.bmp"}).value;
    const Root groundTopology = call("M3meshGetTopology", {S(), H(node("ground"))}).value;
    Root copy;
    struct Step {
        const char* what;
        std::function<void()> edit;
        std::uint64_t hash;
    };
    const Step steps[] = {
        {"a crate moved",
         [&] {
             call("M3setObjVecF", {S(), H(node("crate200")), Val::tuple({-60.0f, 80.0f, 900.0f})});
         },
         0x9eda6871f2a665ceull},
        {"the crate turned",
         [&] {
             call("M3setObjAng", {S(), H(node("crate200")), Val::tuple({9000, 3000, 0})});
         },
         0xe1fa2832701b022ull},
        {"a vertex of the ground moved",
         [&] {
             call("M3topoSetVertexF",
                  {S(), H(groundTopology), 15 * 61 + 30, Val::tuple({0.0f, 120.0f, 750.0f})});
         },
         0x76738b059b90edecull},
        {"the crates unlit",
         [&] {
             call("M3setType", {S(), H(crates), scanline_scenes::kMatTextured});
         },
         0xb756420be496343eull},
        {"the crates in another texture",
         [&] {
             call("M3chgMaterialTexture", {S(), H(crates), H(stone)});
             call("M3setType",
                  {S(), H(crates), scanline_scenes::kMatTextured | scanline_scenes::kMatLight});
         },
         0xbf3b049ff3b21ec1ull},
        {"the crates blended",
         [&] {
             call("M3setType", {S(), H(crates), scanline_scenes::kMatTextured | 4});
             call("M3setMaterialTransparency", {S(), H(crates), 200});
         },
         0x7efd9aa9274ecf2ull},
        {"the crates in a flat colour",
         [&] {
             call("M3setMaterialFlat", {S(), H(crates), 0x3060c0});
             call("M3setType", {S(), H(crates), scanline_scenes::kMatLight});
         },
         0x2c6237a8f273f3f9ull},
        {"a crate deleted",
         [&] {
             call("M3delObj", {S(), H(node("crate100"))});
         },
         0xd086f52f25f8d86bull},
        {"a crate copied",
         [&] {
             copy = call("M3copyObj", {S(), H(node("crate101"))}).value;
             call("M3renameObj", {S(), H(copy), "copy"});
             call("M3setObjVecF", {S(), H(copy), Val::tuple({-100.0f, 60.0f, 1300.0f})});
             call("M3link", {S(), H(copy), H(world)});
         },
         0x882352dddb02105cull},
        {"a crate out of its range",
         [&] {
             call("M3setObjRange", {S(), H(node("crate50")), Val::tuple({0, 100})});
         },
         0xd78de234c8587fb9ull},
        {"the sun dimmed",
         [&] {
             call("M3setLight", {S(), H(node("sun")), Val::tuple({1, 0, 20, 0, Val(), Val()})});
         },
         0x5ef4e0d7184d9a90ull},
        {"the camera turned",
         [&] {
             call("M3setObjAng", {S(), eye(), Val::tuple({2000, -5000, 0})});
         },
         0x6873db6d965082a4ull},
        {"the camera moved",
         [&] {
             call("M3setObjVecF", {S(), eye(), Val::tuple({200.0f, 300.0f, -100.0f})});
         },
         0x2f3d13e4aa27e7c8ull},
        {"a smaller viewport",
         [&] {
             call(
                 "M3setCamera",
                 {S(), eye(),
                  Val::tuple({Val::tuple({0, 0}), Val::tuple({200, 150}), Val::tuple({0, 0, 0})})});
         },
         0x6ffadbc086b6f695ull},
        {"the viewport back, a bitmap shorter than it",
         [&] {
             call(
                 "M3setCamera",
                 {S(), eye(),
                  Val::tuple({Val::tuple({0, 0}), Val::tuple({320, 240}), Val::tuple({0, 0, 0})})});
             useBitmap(kWidth, 300);
         },
         0xf5af0172f7713059ull},
        {"a ground face's corners changed",
         [&] {
             call("M3setFaceVertRef", {S(), H(groundTopology), 1000,
                                       Val::tuple({15 * 61 + 30, 16 * 61 + 31, 15 * 61 + 33})});
         },
         0xa730b21f7162538full},
        {"a ground face's coordinates changed",
         [&] {
             call("M3setFaceTexCoordF",
                  {S(), H(groundTopology), 1001, 1,
                   Val::tuple({Val::tuple({0.0f, 0.0f}), Val::tuple({0.5f, 0.0f}),
                               Val::tuple({0.5f, 0.5f})})});
         },
         0xb47813c54d41ca6full},
        {"a ground face in the crates' material",
         [&] {
             call("M3setFaceMaterial", {S(), H(groundTopology), 1002, H(crates)});
         },
         0xf477991999ef4d2dull},
        {"the sun turned",
         [&] {
             call("M3setObjAng", {S(), H(node("sun")), Val::tuple({4000, 1000, 0})});
         },
         0xd1c4dc3ae8e3a989ull},
        {"fog nearer",
         [&] {
             call("M3setCamera",
                  {S(), eye(),
                   Val::tuple({Val::tuple({0, 0}), Val::tuple({0, 0}), Val::tuple({0, 900, 0})})});
         },
         0x70eacc208a3332a5ull},
    };
    // Each edit follows two frames of the scene as it was, so that the
    // frame after it finds the one before kept.
    std::uint64_t before = frame();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(frame(), before);
        step.edit();
        const std::uint64_t drawn = frame();
        EXPECT_EQ(step.hash, drawn) << std::hex << "drawn: 0x" << drawn;
        before = drawn;
    }
    EXPECT_EQ(picks(), "ground/ground ground/ground ground/ground ground/ground -/- ");
}

// The scenes of the material picture tests, drawn by the software frame:
// squares facing the camera over 64 x 64 pixels, flat, textured, keyed and
// blended. Their pictures depend on how the M3D reader reads the text's
// numbers (the camera's near distance among them).
TEST_F(ScanlineScenes, TheMaterialPictureScenes) {
    const std::string camera =
        "  camera eye {\n  0 0 0 0 0 0\n  32 32 32 32\n  10 5000 4000\n  }\n";
    auto square = [](const char* name, int x, int z) {
        return "  mesh " + std::string(name) + " {\n  " + std::to_string(x) + " 0 " +
               std::to_string(z) +
               " 0 0 0\n  -100 -100 0\n  100 -100 0\n  100 100 0\n  -100 100 0\n  paint\n"
               "  0 0 0 1 255 0 2 255 255 3 0 255\n  }\n";
    };
    const std::string material = "material paint {\ncolor ff0000\ntype NOLIGHT\n}\n";
    auto load = [&](const std::string& nodes) {
        s3d_ = newSession();
        const std::string text = material + "shell world {\n0 0 0 0 0 0\n" + camera + nodes + "}\n";
        ASSERT_EQ(answer("M3loadString", {S(), text, Val()}), Val(0)) << machine().logText();
        eye_ = node("eye");
    };
    useBitmap(64, 64);
    std::vector<std::uint64_t> drawn;

    load(square("target", 0, 200));
    const Root paint = call("M3getMat", {S(), "paint"}).value;
    drawn.push_back(frame());
    call("M3setMaterialFlat", {S(), H(paint), 0xFF0000});
    drawn.push_back(frame());
    const Root checker = call("M3createTexture", {S(), "checker.png"}).value;
    call("M3setMaterialFlat", {S(), H(paint), 0xFFFFFF});
    call("M3chgMaterialTexture", {S(), H(paint), H(checker)});
    call("M3setType", {S(), H(paint), scanline_scenes::kMatTextured});
    drawn.push_back(frame());
    call("M3setMaterialTransparency", {S(), H(paint), 0});
    call("M3setType", {S(), H(paint), scanline_scenes::kMatTextured | 4});
    drawn.push_back(frame());
    call("M3setMaterialTransparency", {S(), H(paint), 200});
    drawn.push_back(frame());

    load(square("left", -150, 400) + square("right", 150, 400));
    drawn.push_back(frame());
    const Root shared = call("M3getMat", {S(), "paint"}).value;
    const Root copy = call("M3copyObjMaterial", {S(), H(node("right")), H(shared)}).value;
    call("M3setMaterialFlat", {S(), H(copy), 0xFF0000});
    drawn.push_back(frame());

    const std::uint64_t expected[] = {
        0x59104bf7164f5285ull, 0xaadd5aa18b9c2585ull, 0xafd299dcd1085b05ull, 0xafd299dcd1085b05ull,
        0xb16bacf697c4d175ull, 0xdb2fd6317c36ad85ull, 0x4f0341a83fba2705ull};
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (std::size_t i = 0; i < drawn.size(); i++) {
        EXPECT_EQ(expected[i], drawn[i]) << i << std::hex << " drawn: 0x" << drawn[i];
    }
}

// The scenes of the static mesh picture tests (static_grid_support.h),
// drawn by the software frame: three grids turned and scaled, or a father
// with a son whose faces are linked into its vertices, in materials of
// every kind, with fog and without, under both light models. Each is
// drawn three times: once, once more (the frame keeps what it made) and
// after its meshes are made non-static. In the software frame the twins of
// material n cover the faces of m at their equal depths, so the grids'
// pictures come out alike whatever m is; the linked ones differ.
// Their pictures depend on how the M3D reader reads the text's numbers.

TEST_F(ScanlineScenes, TheStaticPictureScenes) {
    static_grid::WriteTextures();
    machine().setEnvText("FirstPack", image_files::tempDir());
    const char* const textured = "texture first.png\n";
    const char* const twoTextures = "texture first.png\ntexturebis second.png 0.6\n";
    struct Case {
        const char* what;
        std::string material;  // its lines
        bool keyed;            // the second texture keyed
        bool linkedFaces;
        std::uint64_t hash;  // of the case's frames
    };
    const Case cases[] = {
        {"flat", "type NOLIGHT\n", false, false, 0xfd543013d2d25a45ull},
        {"colour 1", "type NOLIGHT\ntype COLOR1\n", false, false, 0xfd543013d2d25a45ull},
        {"vertex colours", "type NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n", false, false,
         0xfd543013d2d25a45ull},
        {"textured", std::string(textured) + "type NOLIGHT\n", false, false, 0xfd543013d2d25a45ull},
        {"textured, colour 1", std::string(textured) + "type NOLIGHT\ntype COLOR1\n", false, false,
         0xfd543013d2d25a45ull},
        {"textured, vertex colours",
         std::string(textured) + "type NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n", false, false,
         0xfd543013d2d25a45ull},
        {"alpha tested", std::string(textured) + "type NOLIGHT\ntype TRANSPARENCY0\n", false, false,
         0xfd543013d2d25a45ull},
        {"environment, flat", std::string(textured) + "type NOLIGHT\ntype ENV\n", false, false,
         0xfd543013d2d25a45ull},
        {"environment, smooth", std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\n",
         false, false, 0xfd543013d2d25a45ull},
        {"second texture", std::string(twoTextures) + "type NOLIGHT\n", false, false,
         0xfd543013d2d25a45ull},
        {"second texture, colour 2", std::string(twoTextures) + "type NOLIGHT\ntype COLOR2\n",
         false, false, 0xfd543013d2d25a45ull},
        {"second texture, vertex colour 2",
         std::string(twoTextures) + "type NOLIGHT\ntype COLOR2\ntype COLOR_VERTEX\n", false, false,
         0xfd543013d2d25a45ull},
        {"second texture keyed", std::string(twoTextures) + "type NOLIGHT\n", true, false,
         0xfd543013d2d25a45ull},
        {"lit, flat", "type LIGHT\ntype COLOR1\n", false, false, 0xfd543013d2d25a45ull},
        {"lit, smooth", "type LIGHT\ntype GOURAUD\n", false, false, 0xfd543013d2d25a45ull},
        {"lit, smooth, textured, vertex colours, second texture",
         std::string(twoTextures) + "type LIGHT\ntype GOURAUD\ntype COLOR1\ntype COLOR_VERTEX\n",
         false, false, 0xfd543013d2d25a45ull},
        {"blended, sorted", "type NOLIGHT\ntype TRANSPARENCY128\n", false, false,
         0xfd543013d2d25a45ull},
        {"blended, textured, vertex colours",
         std::string(textured) +
             "type LIGHT\ntype TRANSPARENCY100\ntype COLOR1\ntype COLOR_VERTEX\n",
         false, false, 0xfd543013d2d25a45ull},
        {"blended, environment, smooth",
         std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\ntype TRANSPARENCY90\n",
         false, false, 0xfd543013d2d25a45ull},
        {"linked into a father, lit, smooth", "type LIGHT\ntype GOURAUD\n", false, true,
         0x118a9a4ff0429f51ull},
        {"linked into a father, blended, environment, smooth",
         std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\ntype TRANSPARENCY90\n",
         false, true, 0x8cb09827a9ec74c9ull},
    };
    constexpr int kLightClassic = 0, kLightSaturated = 1;
    useBitmap(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hashes of its fog and light model variants, folded.
        std::uint64_t all = 14695981039346656037ull;
        for (bool fog : {false, true}) {
            for (int model : {kLightSaturated, kLightClassic}) {
                s3d_ = newSession();
                const std::string text = static_grid::SceneText(c.material, fog, c.linkedFaces);
                ASSERT_EQ(answer("M3loadString", {S(), text, Val()}), Val(0))
                    << machine().logText();
                eye_ = node("eye");
                EXPECT_EQ(answer("M3setLightModel", {S(), model}), Val(0));
                if (c.keyed) {
                    const Root m = call("M3getMat", {S(), "m"}).value;
                    const Val second = answer("M3textureBISFromMaterial", {S(), H(m)});
                    // The colour of its first texel.
                    EXPECT_EQ(answer("M3setTransparencyColor", {S(), second, 0xFF2800}), Val(0));
                }
                const std::uint64_t first = frame();
                EXPECT_EQ(frame(), first) << "drawn again";
                for (const char* name : {"a", "b", "c", "father", "son"}) {
                    const Root mesh = node(name);
                    if (mesh.word() == tark::NIL_VALUE) continue;
                    EXPECT_EQ(answer("M3meshSetType", {S(), H(mesh), 0}), Val(0));
                }
                EXPECT_EQ(frame(), first) << "drawn after its meshes are made non-static";
                for (int i = 0; i < 8; i++) {
                    all ^= (first >> (8 * i)) & 0xFF;
                    all *= 1099511628211ull;
                }
            }
        }
        EXPECT_EQ(c.hash, all) << std::hex << "drawn: 0x" << all;
    }
}

}  // namespace scanline_scenes_test
