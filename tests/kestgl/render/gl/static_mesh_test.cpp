// kMeshStatic through the natives: a topology edited while it was drawn face
// by face and made static again is drawn as edited, not from display lists
// recorded before the edits; and a mesh of any material draws the same
// picture, byte for byte, from its topology's display lists as face by face.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kestgl/render/natives/render_support.h"
#include "kestgl/render/natives/static_grid_support.h"
#include "support/image_files_support.h"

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

class StaticPictures : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        static_grid::WriteTextures();
        machine().setEnvText("FirstPack", image_files::tempDir());
    }

    // A frame of the camera "eye", RGBA rows.
    std::vector<std::uint8_t> picture() {
        render("MX3render", Val(), Val(), kBackground);
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(wgl::readGlBuffer(
            machine().fetch(HandleOf(surface_.word()), ObjSurface::kWindow), &rgba, &w, &h));
        return rgba;
    }
    // Pixels other than the background.
    static int drawn(const std::vector<std::uint8_t>& rgba) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] != 0x40 || rgba[i + 1] != 0x30 || rgba[i + 2] != 0x20 ? 1 : 0;
        return n;
    }
    // Pixels where two pictures differ.
    static int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            n += std::memcmp(&a[i], &b[i], 3) != 0 ? 1 : 0;
        return n;
    }
    static constexpr int kBackground = 0x203040;  // 0xBBGGRR
};

// Every face of the grid of material m has a twin of material n with its
// corners in another order: which of the two covers a pixel hangs on the
// last bits of their depths, so that any difference in what reaches the
// rasterizer shows in the picture.
TEST_F(StaticPictures, AMeshDrawsTheSameFromItsListsAsFaceByFace) {
    const char* const textured = "texture first.png\n";
    const char* const twoTextures = "texture first.png\ntexturebis second.png 0.6\n";
    struct Case {
        const char* what;
        std::string material;  // its lines
        bool keyed = false;    // the second texture keyed
        bool linkedFaces = false;
    };
    const Case cases[] = {
        {"flat", "type NOLIGHT\n"},
        {"colour 1", "type NOLIGHT\ntype COLOR1\n"},
        {"vertex colours", "type NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n"},
        {"textured", std::string(textured) + "type NOLIGHT\n"},
        {"textured, colour 1", std::string(textured) + "type NOLIGHT\ntype COLOR1\n"},
        {"textured, vertex colours",
         std::string(textured) + "type NOLIGHT\ntype COLOR1\ntype COLOR_VERTEX\n"},
        {"alpha tested", std::string(textured) + "type NOLIGHT\ntype TRANSPARENCY0\n"},
        {"environment, flat", std::string(textured) + "type NOLIGHT\ntype ENV\n"},
        {"environment, smooth", std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\n"},
        {"second texture", std::string(twoTextures) + "type NOLIGHT\n"},
        {"second texture, colour 2", std::string(twoTextures) + "type NOLIGHT\ntype COLOR2\n"},
        {"second texture, vertex colour 2",
         std::string(twoTextures) + "type NOLIGHT\ntype COLOR2\ntype COLOR_VERTEX\n"},
        {"second texture keyed", std::string(twoTextures) + "type NOLIGHT\n", true},
        {"lit, flat", "type LIGHT\ntype COLOR1\n"},
        {"lit, smooth", "type LIGHT\ntype GOURAUD\n"},
        {"lit, smooth, textured, vertex colours, second texture",
         std::string(twoTextures) + "type LIGHT\ntype GOURAUD\ntype COLOR1\ntype COLOR_VERTEX\n"},
        {"blended, sorted", "type NOLIGHT\ntype TRANSPARENCY128\n"},
        {"blended, textured, vertex colours",
         std::string(textured) +
             "type LIGHT\ntype TRANSPARENCY100\ntype COLOR1\ntype COLOR_VERTEX\n"},
        {"blended, environment, smooth",
         std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\ntype TRANSPARENCY90\n"},
        {"linked into a father, lit, smooth", "type LIGHT\ntype GOURAUD\n", false, true},
        {"linked into a father, blended, environment, smooth",
         std::string(textured) + "type NOLIGHT\ntype ENV\ntype GOURAUD\ntype TRANSPARENCY90\n",
         false, true},
    };
    constexpr int kLightClassic = 0, kLightSaturated = 1;
    for (const Case& c : cases) {
        for (bool fog : {false, true}) {
            for (int model : {kLightSaturated, kLightClassic}) {
                SCOPED_TRACE(std::string(c.what) + (fog ? ", fog" : "") +
                             (model == kLightClassic ? ", classic light" : ""));
                call("M3reset", {S()});
                load(static_grid::SceneText(c.material, fog, c.linkedFaces));
                EXPECT_EQ(answer("M3setLightModel", {S(), model}), Val(0));
                if (c.keyed) {
                    const Val second = answer("M3textureBISFromMaterial", {S(), H(material("m"))});
                    // The colour of its first texel.
                    EXPECT_EQ(answer("M3setTransparencyColor", {S(), second, 0xFF2800}), Val(0));
                }
                // Read from a text, the topologies are static.
                const std::vector<std::uint8_t> lists = picture();
                for (const char* name : {"a", "b", "c", "father", "son"}) {
                    const Root mesh = node(name);
                    if (mesh.word() == tark::NIL_VALUE) continue;
                    EXPECT_EQ(answer("M3meshSetType", {S(), H(mesh), 0}), Val(0));
                    EXPECT_EQ(answer("M3meshGetType", {S(), H(mesh)}), Val(0));
                }
                const std::vector<std::uint8_t> faces = picture();
                EXPECT_GT(drawn(lists), 200);
                EXPECT_EQ(faces.size(), lists.size());
                EXPECT_EQ(differing(faces, lists), 0);
            }
        }
    }
}

}  // namespace
}  // namespace render_test
