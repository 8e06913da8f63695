/*
 * Loads material blocks from text and checks the Material and Texture objects they leave in the
 * session, along with the answer and the log of blocks that fail. The fixture writes a picture
 * into a folder and makes that folder FirstPack, the place where texture names are looked up. A
 * test then loads its text and inspects the newest material through last(), or goes through the
 * session's texture list by index, which follows the order of first use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "kestgl/m3d/m3d_support.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "support/image_files_support.h"

namespace {

using tark::HandleOf;
using tark::Val;
namespace fs = std::filesystem;

class MaterialBlocks : public M3dSessionTest {
protected:
    void SetUp() override {
        M3dSessionTest::SetUp();
        pack = fs::path(image_files::tempDir()) / "materials";
        fs::create_directories(pack);
        // A 32 x 32 red picture.
        image_files::PngSpec png;
        png.width = png.height = 32;
        // Three bytes a pixel, 3072 in all; setting every third byte from 0 fills the red channel
        // and leaves green and blue at 0.
        png.rows.assign(32 * 32 * 3, 0);
        for (std::size_t i = 0; i < png.rows.size(); i += 3) png.rows[i] = 255;
        image_files::writePng((pack / "red.png").string(), png);
        machine().setEnvText("FirstPack", pack.string());
    }
    // Needs at least one loaded material, as an empty list would give index -1. Loads within a
    // test add to the same session, even under a repeated name, so the newest material is at the
    // end.
    Material* last() { return engineSession->materials[engineSession->materials.count - 1]; }
    fs::path pack;
};

TEST_F(MaterialBlocks, ColoursAndTypeWords) {
    ASSERT_EQ(load("material m {\ncolor ff8000\nfacecolor1 00ff00\nfacecolor2 0000ff\n"
                   "type GOURAUD\ntype ENV\ntype light\ntype TRANSPARENCY128\n}\n"),
              Val(0));
    Material* m = last();
    EXPECT_EQ(m->name, "m");
    EXPECT_TRUE(registered(m, kS3DMaterials));
    EXPECT_EQ(m->colour, 0xFF8000);
    EXPECT_FLOAT_EQ(m->colourRGB[0], 1.0f);
    // The green byte 0x80 is 128, and 128 / 255 = 0.50196.
    EXPECT_NEAR(m->colourRGB[1], 0.50196f, 1e-5f);
    EXPECT_EQ(m->colour1, 0x00FF00);
    EXPECT_EQ(m->colour2, 0x0000FF);
    // The type lines add up: a later one leaves the flags of the earlier ones set.
    EXPECT_TRUE(m->flags & kMatGouraud);
    EXPECT_TRUE(m->flags & kMatEnv);
    EXPECT_TRUE(m->flags & kMatTransp);
    EXPECT_EQ(m->transparency, 128);
    EXPECT_NEAR(m->opacity, 1.0f - 128.0f / 255.0f, 1e-6f);
}

// The digits after the word are the amount, and no digits count as 0. Nothing is clamped: 300 is
// kept and gives an opacity of about -0.176. The flag is set even at 0, where the material is
// fully opaque.
TEST_F(MaterialBlocks, TransparencyWordForms) {
    struct Case {
        const char* word;
        int transparency;
        float opacity;
    } cases[] = {{"TRANSPARENCY0", 0, 1.0f},
                 {"TRANSPARENCY", 0, 1.0f},
                 {"TRANSPARENCY300", 300, 1.0f - 300 * 0.003921569f}};
    for (const Case& c : cases) {
        ASSERT_EQ(load(std::string("material m {\ntype ") + c.word + "\n}\n"), Val(0));
        EXPECT_EQ(last()->transparency, c.transparency) << c.word;
        EXPECT_FLOAT_EQ(last()->opacity, c.opacity) << c.word;
        EXPECT_TRUE(last()->flags & kMatTransp);
    }
}

TEST_F(MaterialBlocks, TexturesAreSharedByWholeName) {
    ASSERT_EQ(load("material a {\ntexture red.png\n}\n"
                   "material b {\ntexture red.png\ntexturebis %Y%red.png 0.25\ntype FLAT\n}\n"),
              Val(0));
    // Three lines name a texture but only two names differ. The prefix counts as part of the name,
    // so the same picture file gives two textures.
    ASSERT_EQ(engineSession->textures.count, 2);
    Texture* plain = engineSession->textures[0];
    Texture* filtered = engineSession->textures[1];
    EXPECT_EQ(plain->name, "red.png");
    EXPECT_EQ(filtered->name, "%Y%red.png");
    // One reference from each material's first layer.
    EXPECT_EQ(plain->referenceCount, 2);
    EXPECT_TRUE(plain->loaded);
    EXPECT_TRUE(filtered->loaded);                     // the file after the prefix
    EXPECT_EQ(filtered->softPixels != nullptr, true);  // prepared at the block's end
    EXPECT_TRUE(registered(plain, kS3DTextures));
    Material* b = last();
    EXPECT_EQ(b->texture, plain);
    EXPECT_EQ(b->textureBis, filtered);
    EXPECT_FLOAT_EQ(b->secondLayerOpacity, 0.25f);
    // Only the flag is affected: the texture pointer checked above stays set, and the second layer
    // keeps its own flag.
    EXPECT_FALSE(b->flags & kMatTextured);  // FLAT after texture
    EXPECT_TRUE(b->flags & kMatTexturedBis);
}

TEST_F(MaterialBlocks, MissingImagesStayUnloaded) {
    // A picture that cannot be found does not fail the load; the texture object is still made and
    // linked under its name.
    ASSERT_EQ(load("material a {\ntexture none.png\n}\n"), Val(0));
    ASSERT_EQ(engineSession->textures.count, 1);
    EXPECT_FALSE(engineSession->textures[0]->loaded);
    machine().clearEnv("FirstPack");
    // A new name, so that a second texture is made instead of the first being shared.
    ASSERT_EQ(load("material b {\ntexture red2.png\n}\n"), Val(0));
    EXPECT_FALSE(engineSession->textures[1]->loaded);
}

TEST_F(MaterialBlocks, ImagesDeclaringTooLargeASizeStayUnloaded) {
    // A small JPEG whose header declares 16384 x 16384 pixels.
    image_files::writeJpeg((pack / "small.jpg").string(), 8, 8, 3, image_files::Bytes(192, 90));
    // Only the size in the header changes, so the file itself stays small and the refusal has to
    // come from the declared dimensions.
    image_files::writeFile((pack / "huge.jpg").string(),
                           image_files::withJpegSize(
                               image_files::readFile((pack / "small.jpg").string()), 16384, 16384));
    // Both materials are in one text, which shows that the refused picture does not stop the ones
    // after it.
    ASSERT_EQ(load("material a {\ntexture huge.jpg\n}\nmaterial b {\ntexture small.jpg\n}\n"),
              Val(0));
    ASSERT_EQ(engineSession->textures.count, 2);
    EXPECT_FALSE(engineSession->textures[0]->loaded);
    EXPECT_EQ(engineSession->textures[0]->source, nullptr);
    EXPECT_TRUE(engineSession->textures[1]->loaded);
}

TEST_F(MaterialBlocks, UnexpectedLines) {
    for (const char* line : {"texture a b", "texturebis a", "colour 1", "x", "color 1 2 3"}) {
        // Each pass expects the same message, so one left from the pass before would satisfy the
        // search.
        machine().clearLog();
        EXPECT_EQ(load(std::string("material m {\n") + line + "\n}\n"), Val(-1)) << line;
        EXPECT_NE(machine().logText().find(
                      "}, color, texture or type expected - M3DloadMat in Material : m\n"),
                  std::string::npos);
    }
    // The color line is accepted here; the load fails because the text ends before the closing
    // brace, which has its own message.
    EXPECT_EQ(load("material m {\ncolor 1\n"), Val(-1));
    EXPECT_NE(machine().logText().find("unexpected end of file - M3DloadMat in Material : m\n"),
              std::string::npos);
}

TEST_F(MaterialBlocks, EmptyBlockKeepsDefaults) {
    ASSERT_EQ(load("material m {\n}\n"), Val(0));
    // Comparing with a newly constructed material keeps the test valid if the defaults change.
    Material fresh(0);
    EXPECT_EQ(last()->flags, fresh.flags);
    EXPECT_EQ(last()->colour, fresh.colour);
    EXPECT_EQ(last()->transparency, fresh.transparency);
}

}  // namespace
