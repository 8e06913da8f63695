// Whole software frames compared bit for bit with the frames the rasterizer
// drew before its geometry was shared per vertex: the sample yard, and a
// generated scene of some ten thousand triangles with every kind of light,
// flat and Gouraud, textured, keyed, translucent and environment-mapped
// materials, linked faces, fog, faces cut by the near plane,
// wire and orthographic wire frames, drawn in the module's software mode. Each frame is known by an
// FNV-1a hash of its pixels; a failure prints the hash that was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kestgl/render/soft/soft_support.h"
#include "support/paths_support.h"
#include "support/render_bench_scene_support.h"
#include "support/session_support.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace unchanged_pictures {

using render_bench_scene::appendf;
using render_bench_scene::groundHeight;
using render_bench_scene::kCrateTopology;
using tark::Root;
using tark::Val;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A latitude-longitude ball of radius r in the given material.
void appendBall(std::string& t, const char* name, const char* material, float x, float y, float z,
                float r) {
    constexpr int kAround = 24, kUp = 16;
    appendf(t, "  mesh %s {\n  %.1f %.1f %.1f 0 0 0\n", name, x, y, z);
    for (int j = 0; j <= kUp; j++) {
        const float lat = 3.14159265f * (static_cast<float>(j) / kUp - 0.5f);
        for (int i = 0; i < kAround; i++) {
            const float lon = 6.2831853f * static_cast<float>(i) / kAround;
            appendf(t, "  %.2f %.2f %.2f\n", r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                    r * std::cos(lat) * std::sin(lon));
        }
    }
    appendf(t, "  %s\n", material);
    for (int j = 0; j < kUp; j++) {
        for (int i = 0; i < kAround; i++) {
            const int a = j * kAround + i, b = j * kAround + (i + 1) % kAround;
            const int c = b + kAround, d = a + kAround;
            const int u0 = i * 255 / kAround, u1 = (i + 1) * 255 / kAround;
            const int v0 = j * 255 / kUp, v1 = (j + 1) * 255 / kUp;
            appendf(t, "  %d %d %d %d %d %d %d %d %d %d %d %d\n", a, u0, v0, d, u0, v1, c, u1, v1,
                    b, u1, v0);
        }
    }
    t += "  }\n";
}

// The generated scene; its textures are the sample yard's.
std::string generatedScene() {
    std::string t;
    t += "material ground {\ntexture checker.png\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "material crate {\ntexture bricks.jpg\ntype LIGHT\n}\n";
    t += "material stone {\ntexture stone.bmp\ntype GOURAUD\n}\n";
    t += "material chrome {\ntexture checker.png\ntype ENV\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "material paint {\ncolor 30c050\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "material flat {\ncolor c08030\ntype LIGHT\n}\n";
    t += "material glass {\ncolor 4080ff\ntype NOLIGHT\ntype TRANSPARENCY128\n}\n";
    t += "material smoke {\ncolor 808080\ntype NOLIGHT\ntype TRANSPARENCY60\n}\n";
    t += "material spark {\ntexture spark.png\ntype NOLIGHT\ntype TRANSPARENCY1\n}\n";
    t += "material sparkglow {\ntexture spark.png\ntype NOLIGHT\ntype TRANSPARENCY200\n}\n";
    t += kCrateTopology;
    t += "shell world {\n0 0 0 0 0 0\n";

    // Ground from x -1500 to 1500 and z -300 to 2100, in rolling quads.
    constexpr int kColumns = 60, kRows = 48;
    const float x0 = -1500.0f, z0 = -300.0f, step = 50.0f;
    t += "  mesh ground {\n  0 0 0 0 0 0\n";
    for (int j = 0; j <= kRows; j++) {
        for (int i = 0; i <= kColumns; i++) {
            const float x = x0 + step * static_cast<float>(i);
            const float z = z0 + step * static_cast<float>(j);
            appendf(t, "  %.1f %.1f %.1f\n", x, groundHeight(x, z), z);
        }
    }
    t += "  ground\n";
    const int stride = kColumns + 1;
    for (int j = 0; j < kRows; j++) {
        for (int i = 0; i < kColumns; i++) {
            const int a = j * stride + i, b = a + stride, c = b + 1, d = a + 1;
            const int u0 = (i % 4) * 64, u1 = u0 + 64;
            const int v0 = (j % 4) * 64, v1 = v0 + 64;
            if ((i + j) % 17 == 0) t += "  flat\n";
            if ((i + j) % 17 == 1) t += "  ground\n";
            appendf(t, "  %d %d %d %d %d %d %d %d %d %d %d %d\n", a, u0, v0, d, u1, v0, c, u1, v1,
                    b, u0, v1);
        }
    }
    t += "  }\n";

    // Crates every 150 across and along, turned each its own way.
    int crates = 0;
    for (int j = 0; j < 10; j++) {
        for (int i = 0; i < 20; i++) {
            const float x = -1500.0f + 150.0f * static_cast<float>(i) + 40.0f;
            const float z = -150.0f + 150.0f * static_cast<float>(j);
            const int angle = (i * 7919 + j * 104729) % 65536;
            appendf(t, "  mesh crate%d {\n  %.1f %.1f %.1f %d 0 0 60\n  topo crate\n  }\n", crates,
                    x, groundHeight(x, z) + 30.0f, z, angle);
            crates++;
        }
    }

    appendBall(t, "chromeball", "chrome", -200.0f, 150.0f, 500.0f, 120.0f);
    appendBall(t, "paintball", "paint", 250.0f, 120.0f, 350.0f, 90.0f);
    appendBall(t, "stoneball", "stone", 0.0f, 90.0f, 120.0f, 70.0f);
    appendBall(t, "nearball", "paint", 30.0f, 60.0f, -40.0f, 60.0f);

    // Panes: blended colour, blended smoke, keyed and keyed-blended sparks.
    const char* const panes[] = {"glass", "smoke", "spark", "sparkglow"};
    for (int k = 0; k < 4; k++) {
        appendf(t,
                "  mesh pane%d {\n  %d 0 %d 0 0 0\n  -80 0 0\n  80 0 0\n  80 160 0\n  -80 160 0\n"
                "  %s\n  0 0 0 1 255 0 2 255 255 3 0 255\n  3 0 255 2 255 255 1 255 0 0 0 0\n  }\n",
                k, -300 + 200 * k, 200 + 40 * k, panes[k]);
    }

    // A son whose face links into its father's vertices.
    t += "  mesh father {\n  400 100 150 0 0 0\n"
         "  -60 -60 0\n  60 -60 0\n  60 60 0\n  -60 60 0\n"
         "  -90000 0 0\n  -89900 0 0\n  -90000 100 0\n"
         "  flat\n  4 5 6\n"
         "  mesh son {\n  0 0 0 0 0 0\n  10 0 0\n  20 0 0\n  10 10 0\n"
         "  paint\n  3 4 5 6\n  0 1 2\n  }\n  }\n";

    t += "  camera eye {\n  0 420 -450 0 -4200 0\n  320 320 320 240\n  10 2500 3000\n  }\n";
    t += "  camera low {\n  40 45 -160 0 -600 0\n  320 320 320 240\n  10 2500 3000\n  }\n";
    t += "  camera fogged {\n  -300 250 -400 2000 -2500 0\n  300 300 320 240\n  15 1800 500\n  }\n";
    t += "  light sky {\n  0 0 0 0 0 0\n  ambient -6 0\n  }\n";
    t += "  light sun {\n  0 1000 -500 6000 9000 0\n  para 0 16\n  }\n";
    t += "  light bulb {\n  -100 200 300 0 0 0\n  omni 0 20 400\n  }\n";
    t += "  light beam {\n  300 400 100 0 -16384 0\n  spot 0 24 900\n  }\n";
    t += "  colorlight lamp {\n  300 300 200 0 0 0\n  omni 000000 403420 000000 180 100 0\n  }\n";
    t += "}\n";
    return t;
}


class UnchangedPictures : public testing_support::SessionTest {
protected:
    UnchangedPictures()
        : SessionTest(testing_support::FixtureSession::Software,
                      testing_support::ModuleOptions{false, true, true}) {}

    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        bitmap_ = Root(machine(), machine().newBitmap(kWidth, kHeight));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    void TearDown() override {
        bitmap_ = Root();
        SessionTest::TearDown();
    }
    Val node(const char* name) { return Val::word(call("M3getObj", {S(), name}).word()); }
    // One frame from the camera on the background 0x00BBGGRR, its hash.
    std::uint64_t frame(const char* native, const char* camera, int background = 0x00B48C6C) {
        const Val eye = node(camera);
        EXPECT_NE(eye, Val()) << camera;
        call(native, {S(), Val::word(bitmap_.word()), eye, Val(), Val(), background});
        return soft_test::PixelHash(info_);
    }

    Root bitmap_;
    tark::HostBitmapInfo info_;
};

#define EXPECT_HASH(expected, actual) \
    EXPECT_EQ(expected##ull, actual) << std::hex << "drawn: 0x" << (actual)

TEST_F(UnchangedPictures, TheSampleYard) {
    ASSERT_EQ(answer("M3load", {S(), "yard.m3d", Val()}), Val(0)) << machine().logText();
    const std::uint64_t filled = frame("M3scanline", "eye");
    EXPECT_HASH(0xd2497315cb8f0725, filled);
    EXPECT_HASH(0xce35392084cf4aff, frame("MX3wire", "eye"));
    EXPECT_HASH(0xdd194592b475c7a, frame("MX3wireOrtho", "eye"));
    // A second frame draws the same picture.
    EXPECT_EQ(frame("M3scanline", "eye"), filled);
}

TEST_F(UnchangedPictures, TheGeneratedScene) {
    ASSERT_EQ(answer("M3loadString", {S(), generatedScene(), Val()}), Val(0))
        << machine().logText();
    // The filled frames as drawn since each number is read as its value
    // scaled and rounded once: some vertices, and the crates' scale of 60
    // hundredths, lie a unit in the last place from where they were.
    const std::uint64_t overview = frame("M3scanline", "eye");
    EXPECT_HASH(0x6816ca5dc86621a2, overview);
    EXPECT_HASH(0xde2666de9b28399c, frame("M3scanline", "low"));
    EXPECT_HASH(0xa2300dcbede84d9, frame("M3scanline", "fogged", 0x00203040));
    EXPECT_HASH(0x561b75c11865af38, frame("MX3wire", "low"));
    EXPECT_HASH(0x23ebf44b1fac9bd8, frame("MX3wireOrtho", "eye"));
    EXPECT_EQ(frame("M3scanline", "eye"), overview);
}

}  // namespace unchanged_pictures
