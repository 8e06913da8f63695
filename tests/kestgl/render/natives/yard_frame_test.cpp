// The sample scene drawn by MX3render into a surface of its camera's size,
// read back where its three textures (PNG ground, JPEG crates, BMP stone)
// lie. Each probe looks for what only the texture brings: the checker's two
// colours, red bricks with light mortar, the stone's light and dark parts.
// The same frame with texturing turned off shows that the probes tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "handles/session_args.h"
#include "scene/material.h"
#include "scene/session.h"
#include "support/paths_support.h"
#include "support/session_support.h"
#include "surface/surface.h"
#include "wgl/wgl.h"

namespace {

using tark::HandleOf;
using tark::Root;
using tark::Val;

struct Rgb {
    int r, g, b;
};

// A rectangle of the picture, counted from the top left.
struct Window {
    int x0, y0, x1, y1;
};

class YardFrame : public testing_support::SessionTest {
protected:
    static constexpr int kWidth = 640, kHeight = 480;  // the camera's viewport

    YardFrame() : SessionTest(testing_support::FixtureSession::OpenGL) {}
    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        surface_ =
            call("_CRsurface", {Val::word(machine().defaultChannel()), kWidth, kHeight}).value;
        ASSERT_NE(surface_.word(), tark::NIL_VALUE);
        ASSERT_EQ(answer("M3load", {Val::word(s3d_.word()), "yard.m3d", Val()}), Val(0))
            << machine().logText();
        eye_ = call("M3getObj", {Val::word(s3d_.word()), "eye"}).value;
        ASSERT_NE(eye_.word(), tark::NIL_VALUE);
    }
    void TearDown() override {
        eye_ = Root();
        surface_ = Root();
        SessionTest::TearDown();
    }

    // One frame on the default sky colour 6C8CB4 (given as 0x00BBGGRR), read back.
    void render() {
        ASSERT_EQ(answer("MX3render", {Val::word(s3d_.word()), Val::word(surface_.word()),
                                       Val::word(eye_.word()), Val(), Val(), 0xB48C6C}),
                  Val());
        const tark::Word window = machine().fetch(HandleOf(surface_.word()), ObjSurface::kWindow);
        int w = 0, h = 0;
        ASSERT_TRUE(wgl::readGlBuffer(window, &rgba_, &w, &h));
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }
    Rgb at(int x, int y) const {
        const std::uint8_t* p =
            &rgba_[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    template <class Test>
    int count(const Window& w, Test test) const {
        int n = 0;
        for (int y = w.y0; y < w.y1; y++)
            for (int x = w.x0; x < w.x1; x++) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    // The spread of r + g + b over the window.
    int spread(const Window& w) const {
        int lo = 3 * 255, hi = 0;
        for (int y = w.y0; y < w.y1; y++)
            for (int x = w.x0; x < w.x1; x++) {
                const Rgb c = at(x, y);
                lo = std::min(lo, c.r + c.g + c.b);
                hi = std::max(hi, c.r + c.g + c.b);
            }
        return hi - lo;
    }

    Root surface_, eye_;
    std::vector<std::uint8_t> rgba_;
};

// Where the textured meshes lie in the camera's picture.
constexpr Window kGroundRow{0, 440, 640, 441};
constexpr Window kLeftCrate{125, 285, 180, 345};
constexpr Window kStoneFace{305, 225, 335, 250};

bool green(const Rgb& c) { return c.g > c.r + 60 && c.g > c.b + 60; }
bool cream(const Rgb& c) { return c.r > 230 && c.g > 230 && c.b > 150 && c.b < c.g - 15; }
bool brick(const Rgb& c) { return c.r > c.g + 60 && c.r > c.b + 60; }
bool mortar(const Rgb& c) { return std::min({c.r, c.g, c.b}) > 150; }

TEST_F(YardFrame, TheThreeTexturesShowWhereTheirMeshesLie) {
    render();
    // The checker of the ground, both of its colours along one row.
    EXPECT_GT(count(kGroundRow, green), 50);
    EXPECT_GT(count(kGroundRow, cream), 50);
    // Bricks and mortar on the crate.
    EXPECT_GT(count(kLeftCrate, brick), 500);
    EXPECT_GT(count(kLeftCrate, mortar), 100);
    // The stone's light and dark parts on one face of the pyramid.
    EXPECT_GT(spread(kStoneFace), 200);
    EXPECT_EQ(count(kStoneFace, brick), 0);

    // Without their textures the same faces are plainly lit.
    for (Material* m : session()->materials) {
        if (!m->texture) continue;
        m->flags &= ~static_cast<std::uint32_t>(kMatTextured);
        m->changed = 1;
    }
    session()->materialsChanged = 1;
    render();
    EXPECT_EQ(count(kGroundRow, green), 0);
    EXPECT_EQ(count(kLeftCrate, brick), 0);
    EXPECT_LT(spread(kStoneFace), 100);
}

}  // namespace
