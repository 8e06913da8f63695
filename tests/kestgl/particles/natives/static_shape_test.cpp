// A particle's shape draws the same whether its topology is static (drawn
// from display lists) or not (drawn face by face): shapes built by natives,
// particles spawned and drawn by MX3render, pictures read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handles/session_args.h"
#include "particles/particle_random.h"
#include "scene/topology.h"
#include "support/yard_surface_support.h"

namespace {

using tark::HandleOf;
using tark::Root;
using tark::Val;

// Materials, and a camera at the origin looking down the text's +z over
// 160 x 120 pixels, in the shell "world".
const char kScene[] =
    "material red {\ncolor ff0000\ntype NOLIGHT\n}\n"
    "material green {\ncolor 00ff00\ntype NOLIGHT\n}\n"
    "material painted {\ncolor ffffff\ntype NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n}\n"
    "material checks {\ntexture checker.png\ntype NOLIGHT\n}\n"
    "material glass {\ncolor 4080ff\ntype NOLIGHT\ntype TRANSPARENCY128\n}\n"
    "shell world {\n0 0 0 0 0 0\n"
    "  camera eye {\n  0 0 0 0 0 0\n  80 60 80 80\n  10 5000 4000\n  }\n}\n";

struct ShapeFace {
    std::array<int, 3> corners;
    const char* material;
};

// A shape: its vertices (hundredths), faces and, when given, the first
// colour of each vertex.
struct Shape {
    std::vector<std::array<int, 3>> vertices;
    std::vector<ShapeFace> faces;
    std::vector<int> colours;
};

const std::vector<std::array<int, 3>> kSquare = {
    {-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}};

Shape square(const char* material) {
    return {kSquare, {{{0, 1, 2}, material}, {{0, 2, 3}, material}}, {}};
}

class StaticShapes : public testing_support::YardSurfaceTest {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    StaticShapes() : YardSurfaceTest(kWidth, kHeight, {.stress = false}) {}

    Root make(const char* native, std::vector<Val> args) {
        args.insert(args.begin(), S());
        return call(native, args).value;
    }
    static Val V3(int x, int y, int z) { return Val::tuple({x, y, z}); }

    // The shape made by natives. The static flag is set as a script sets
    // it: emptied by M3cleanTopo before the faces are added (which leaves
    // it static), or cleared by moving a vertex to where it is.
    Root shape(const Shape& s, bool isStatic) {
        const Root t = make("M3createTopo", {});
        EXPECT_EQ(answer("M3cleanTopo", {S(), H(t)}), Val(0));
        for (const auto& v : s.vertices) make("M3topoAddVertex", {H(t), V3(v[0], v[1], v[2])});
        const Val uv =
            Val::tuple({Val::tuple({0, 0}), Val::tuple({255, 0}), Val::tuple({255, 255})});
        for (const ShapeFace& f : s.faces) {
            const Root m = make("M3getMat", {f.material});
            EXPECT_EQ(
                answer("M3topoAddFace",
                       {S(), H(t), V3(f.corners[0], f.corners[1], f.corners[2]), uv, Val(), H(m)}),
                Val(0));
        }
        // Colouring a vertex clears the flag by itself.
        for (std::size_t i = 0; i < s.colours.size(); i++)
            EXPECT_EQ(
                answer("M3topoSetColorVertex", {S(), H(t), static_cast<int>(i), 1, s.colours[i]}),
                Val(0));
        if (!s.colours.empty() && isStatic) {
            const Root mesh = make("M3createMesh", {H(t)});
            EXPECT_EQ(answer("M3meshSetType", {S(), H(mesh), 0x1}), Val(0));  // MESH_STATIC
        }
        if (!isStatic) {
            const auto& v = s.vertices[0];
            EXPECT_EQ(answer("M3topoSetVertex", {S(), H(t), 0, V3(v[0], v[1], v[2])}), Val(0));
        }
        EXPECT_EQ(reinterpret_cast<Topology*>(machine().fetch(HandleOf(t.word()), 0))->isStatic,
                  isStatic ? 1 : 0);
        return t;
    }

    // Sixteen frames of an emitter of the shapes' types, in a fresh session
    // with the same random numbers; the last frame's pixels.
    std::vector<std::uint8_t> picture(const std::vector<Shape>& shapes, int emitterFlags,
                                      bool isStatic) {
        s3d_ = newSession(true);
        SeedParticleRandom(1);
        EXPECT_EQ(answer("M3loadString", {S(), kScene, Val()}), Val(0)) << machine().logText();
        std::vector<Val> types;
        for (const Shape& s : shapes) {
            const Root t = shape(s, isStatic);
            // Billboards of size 1 living 100 steps, one spawned a step.
            types.push_back(
                H(make("M3createParticle", {H(t), 1, 100.0f, 100.0f, 0.0f, 100.0f, 0.0f, 0.0f})));
        }
        const Root e = make(
            "M3createEmitter",
            {emitterFlags, Val(),
             Val::tuple({2, Val::tuple({8000.0f, 0.0f, 0.0f}), Val::tuple({0.0f, 0.0f, 0.0f})})});
        EXPECT_EQ(answer("M3linkParticleList", {S(), H(e), Val::list(types)}),
                  Val(static_cast<int>(types.size())));
        EXPECT_EQ(answer("M3link", {S(), H(e), H(make("M3getObj", {"world"}))}), Val(0));
        EXPECT_EQ(answer("M3setObjVec", {S(), H(e), V3(0, 0, 600)}), Val(0));
        EXPECT_EQ(answer("M3setEmitterState", {S(), H(e), 2}), Val(2));
        const Root eye = make("M3getObj", {"eye"});
        for (int f = 0; f < 16; f++)
            answer("MX3render", {S(), Surf(), H(eye), Val(), Val(), 0x202020});
        return surfacePixels();
    }

    // Pixels other than the background.
    static int drawn(const std::vector<std::uint8_t>& rgba) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            n += rgba[i] != 0x20 || rgba[i + 1] != 0x20 || rgba[i + 2] != 0x20 ? 1 : 0;
        }
        return n;
    }
};

TEST_F(StaticShapes, DrawTheSamePicturesWithTheirListsOrFaceByFace) {
    const Shape triangle = {kSquare, {{{0, 1, 2}, "green"}}, {}};
    const Shape mixed = {kSquare,
                         {{{0, 1, 2}, "checks"}, {{0, 2, 3}, "painted"}},
                         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}};
    const Shape shaded = {kSquare,
                          {{{0, 1, 2}, "painted"}, {{0, 2, 3}, "red"}},
                          {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}};
    // Shapes whose base layer changes state between faces are drawn from
    // their lists or face by face; the others, and all blended faces, from
    // arrays of corners either way, so those cases check that both ways
    // build the same shape.
    struct Case {
        const char* what;
        std::vector<Shape> shapes;
        int emitterFlags;
    } cases[] = {
        {"a square, then a one-face shape", {square("red"), triangle}, 1},
        {"a textured face beside a vertex-coloured one", {mixed}, 1},
        {"untextured, a vertex-coloured face beside a flat one", {shaded}, 1},
        {"a textured square", {square("checks")}, 1},
        {"blended faces, sorted", {square("glass")}, 1},
        {"blended faces, additive", {square("glass")}, 1 | 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> lists = picture(c.shapes, c.emitterFlags, true);
        const std::vector<std::uint8_t> faces = picture(c.shapes, c.emitterFlags, false);
        EXPECT_GT(drawn(lists), 500);
        EXPECT_EQ(drawn(faces), drawn(lists));
        EXPECT_TRUE(faces == lists);
    }
}

}  // namespace
