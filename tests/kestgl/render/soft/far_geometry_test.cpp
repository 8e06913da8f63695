// Software frames of faces that reach far off the screen or through the
// near plane, drawn by MX3render, MX3wire and MX3wireOrtho in software mode
// into a host bitmap and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kestgl/render/natives/render_support.h"
#include "support/session_support.h"

namespace {

using render_test::camera;
using render_test::flatMaterial;
using render_test::kSide;
using render_test::shell;
using tark::Root;
using tark::Val;

const std::vector<int> kRedPixel = {0, 0, 255};
const std::vector<int> kBlack = {0, 0, 0};

// A mesh with the given vertex lines (text units) and one material's faces.
std::string mesh(const std::string& name, const std::string& header, const std::string& vertices,
                 const std::string& faces) {
    return "  mesh " + name + " {\n  " + header + "\n" + vertices + "  red\n" + faces + "  }\n";
}

class FarGeometry : public testing_support::SessionTest {
protected:
    FarGeometry() : SessionTest(testing_support::FixtureSession::Software, {true, true, true}) {}
    void SetUp() override {
        SessionTest::SetUp();
        bitmap_ = Root(machine(), machine().newBitmap(kSide, kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    void TearDown() override {
        bitmap_ = Root();
        SessionTest::TearDown();
    }
    void load(const std::string& nodes, const std::string& eye = camera()) {
        ASSERT_EQ(answer("M3reset", {S()}), Val(0));
        ASSERT_EQ(answer("M3loadString",
                         {S(), flatMaterial("red", "ff0000") + shell("world", eye + nodes), Val()}),
                  Val(0))
            << machine().logText();
    }
    // A frame on a black background, nothing picked.
    void draw(const char* native) {
        const Val eye = Val::word(call("M3getObj", {S(), "eye"}).word());
        call(native, {S(), Val::word(bitmap_.word()), eye, Val(), Val(), 0});
    }
    // Blue, green, red of pixel (x, y), y counted from the top.
    std::vector<int> bgr(int x, int y) const {
        const std::uint8_t* p = info_.pixels + y * info_.stride + 3 * x;
        return {p[0], p[1], p[2]};
    }
    // Whether any pixel of rows y0..y1 (from the top), columns x0..x1, is red.
    bool anyRed(int x0, int x1, int y0, int y1) const {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (bgr(x, y) == kRedPixel) return true;
        return false;
    }

    Root bitmap_;
    tark::HostBitmapInfo info_;
};

// A triangle whose base lies on screen and whose apex is 1e10 units up.
const char* const kSpire = "  -100 -100 0\n  100 -100 0\n  0 1000000000000 0\n";

TEST_F(FarGeometry, AnApexFarAboveTheRowRangeKeepsItsTriangle) {
    // At depth 4 the base spans columns 24..40 on row 40; the sides rise
    // almost straight to the apex, above every row.
    load(mesh("spire", "0 0 400 0 0 0", kSpire, "  0 1 2\n"));
    draw("MX3render");
    for (int y : {39, 30, 10, 1}) {
        EXPECT_EQ(bgr(32, y), kRedPixel) << y;
        EXPECT_EQ(bgr(26, y), kRedPixel) << y;
        EXPECT_EQ(bgr(38, y), kRedPixel) << y;
        EXPECT_EQ(bgr(20, y), kBlack) << y;
        EXPECT_EQ(bgr(44, y), kBlack) << y;
    }
    EXPECT_FALSE(anyRed(0, kSide - 1, 42, kSide - 1));
}

TEST_F(FarGeometry, WireFramesDrawTheSidesUpward) {
    struct Case {
        const char* native;
        const char* header;
        std::string vertices;
        int left, right, base;  // columns of the sides, row of the base
    } cases[] = {
        {"MX3wire", "0 0 400 0 0 0", kSpire, 24, 40, 40},
        // Orthographic: 3.2 pixels a unit, the base 5 units down.
        {"MX3wireOrtho", "0 0 400 0 0 0", "  -500 -500 0\n  500 -500 0\n  0 1000000000000 0\n", 16,
         48, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        load(mesh("spire", c.header, c.vertices, "  0 1 2\n"));
        draw(c.native);
        for (int y : {c.base - 10, 20, 5}) {
            EXPECT_TRUE(anyRed(c.left - 1, c.left + 1, y, y)) << y;
            EXPECT_TRUE(anyRed(c.right - 1, c.right + 1, y, y)) << y;
            EXPECT_FALSE(anyRed(c.left + 3, c.right - 3, y, y)) << y;
        }
        EXPECT_TRUE(anyRed(c.left + 3, c.right - 3, c.base - 1, c.base + 1));
        EXPECT_FALSE(anyRed(0, kSide - 1, c.base + 3, kSide - 1));
    }
}

TEST_F(FarGeometry, FloorsCrossingTheNearPlaneShowNoCrack) {
    // Floors of two triangles sharing the diagonal from vertex 0 (behind the
    // camera) to vertex 2 (far ahead), just below the eye: each triangle
    // clips the diagonal at the near plane. Every row below the horizon is
    // one unbroken run of floor.
    const char* const floors[] = {
        "  4149.31062 -4.06039906 -2281.68999\n  -94735.8625 -4.06039906 67722.8034\n"
        "  -249425.906 -4.06039906 137727.297\n  -150540.733 -4.06039906 67722.8034\n",
        "  2632.25806 -5.79526949 -2984.55116\n  -47069.0341 -5.79526949 86322.2644\n"
        "  -154800.669 -5.79526949 175629.08\n  -105099.377 -5.79526949 86322.2644\n",
        "  1552.86321 -4.87346554 -2202.18166\n  73497.8126 -4.87346554 41340.2518\n"
        "  -59774.0674 -4.87346554 84882.6852\n  -131719.017 -4.87346554 41340.2518\n",
    };
    for (const char* floor : floors) {
        SCOPED_TRACE(floor);
        load(mesh("floor", "0 0 0 0 0 0", floor, "  0 1 2\n  0 2 3\n"));
        draw("MX3render");
        int rows = 0;
        for (int y = 33; y < kSide; y++) {
            int first = -1, last = -1;
            for (int x = 0; x < kSide; x++) {
                if (bgr(x, y) != kRedPixel) continue;
                if (first < 0) first = x;
                last = x;
            }
            if (first < 0) continue;
            rows++;
            for (int x = first; x <= last; x++) EXPECT_EQ(bgr(x, y), kRedPixel) << x << "," << y;
        }
        EXPECT_GT(rows, 8);
    }
}

}  // namespace

