// kMeshStatic through the natives: a topology edited while it was drawn face
// by face and made static again is drawn as edited, not from display lists
// recorded before the edits.
#include <functional>

#include "kestgl/render/natives/render_support.h"

namespace render_test {
namespace {

constexpr std::uint32_t kQuadRed = 0xFF0000, kQuadGreen = 0x00FF00, kQuadBlack = 0x000000;
constexpr int kMeshStatic = 1;

class StaticMeshes : public RenderTest {};

TEST_F(StaticMeshes, TurningStaticOnDrawsTheEditsMadeSince) {
    // A red square of side 2 at depth 4: 8 pixels from the centre to its
    // sides; moved 2 units right it covers x 40 to 56.
    const Val right = Val::tuple({200, 0, 0});
    struct Case {
        const char* what;
        bool firstFrameStatic;
        std::function<void(const Val& mesh, const Val& topo)> edit;
        int x;
        std::uint32_t want;
    } cases[] = {
        {"moved", true,
         [&](const Val& mesh, const Val&) {
             EXPECT_EQ(
                 answer("M3deltaVertices", {S(), mesh, Val::list({right, right, right, right})}),
                 Val(0));
         },
         48, kQuadRed},
        {"moved, the old place", true,
         [&](const Val& mesh, const Val&) {
             EXPECT_EQ(
                 answer("M3deltaVertices", {S(), mesh, Val::list({right, right, right, right})}),
                 Val(0));
         },
         32, kQuadBlack},
        {"recoloured", true,
         [&](const Val&, const Val& topo) {
             for (int i = 0; i < 4; i++) {
                 EXPECT_EQ(answer("M3topoSetColorVertex", {S(), topo, i, 1, 0x00FF00}), Val(0));
             }
         },
         32, kQuadGreen},
        {"static only after the first frame", false, [](const Val&, const Val&) {}, 32, kQuadRed},
    };
    for (const Case& c : cases) {
        call("M3reset", {S()});
        load(scene(flatMaterial("red", "ff0000", "type COLOR1\ntype COLOR_VERTEX\n"),
                   square("quad", "red", 0, 0, 400)));
        const Val mesh = H(node("quad"));
        const Val topo = answer("M3meshGetTopology", {S(), mesh});
        ASSERT_FALSE(topo.isNil());
        // Vertex colours start red, as the material.
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(answer("M3topoSetColorVertex", {S(), topo, i, 1, 0xFF0000}), Val(0));
        }
        // The colour edits drew the topology face by face; the first frame
        // records its lists or not.
        EXPECT_EQ(answer("M3meshSetType", {S(), mesh, c.firstFrameStatic ? kMeshStatic : 0}),
                  Val(0));
        render("MX3render", Val(), Val());
        c.edit(mesh, topo);
        render("MX3render", Val(), Val());  // drawn face by face
        EXPECT_EQ(pixel(c.x, 32), c.want) << c.what << ", face by face";
        EXPECT_EQ(answer("M3meshSetType", {S(), mesh, kMeshStatic}), Val(0));
        EXPECT_EQ(answer("M3meshGetType", {S(), mesh}), Val(kMeshStatic));
        render("MX3render", Val(), Val());
        EXPECT_EQ(pixel(c.x, 32), c.want) << c.what;
        // And the lists stay right for the frames after.
        render("MX3render", Val(), Val());
        EXPECT_EQ(pixel(c.x, 32), c.want) << c.what << ", a frame later";
    }
}

}  // namespace
}  // namespace render_test
