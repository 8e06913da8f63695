/*
 * Checks a Material's defaults, its flag query, its counted links to two textures and the values
 * it derives from colour and transparency, then how a Session deletes materials and textures. The
 * constructor's argument splits the tests: with 0 the material carries a blend table that
 * SetColour and SetTransparency keep up to date, with 1 the table pointer stays null.
 * BuildBlendTable is also tested alone, over a parameter list. A material only counts references
 * on its textures; deleting them is left to the session's arrays.
 */
#include "scene/material.h"

#include <gtest/gtest.h>

#include <cstring>

#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"

namespace {

TEST(Material, NewMaterialHoldsTheDefaults) {
    for (std::uint8_t gl : {0, 1}) {
        Material m(gl);
        EXPECT_EQ(m.type, kObjMaterial);
        EXPECT_EQ(m.texture, nullptr);
        EXPECT_EQ(m.textureBis, nullptr);
        EXPECT_EQ(m.colour, 0xFFFFFF);
        EXPECT_EQ(m.colour1, 0xFFFFFF);
        EXPECT_EQ(m.colour2, 0xFFFFFF);
        EXPECT_EQ(m.transparency, 1);
        EXPECT_FLOAT_EQ(m.opacity, 254.0f / 255.0f);
        EXPECT_EQ(m.flags, static_cast<std::uint32_t>(kMatLight));
        EXPECT_FLOAT_EQ(m.secondLayerOpacity, 0.5f);
        EXPECT_EQ(m.transparencyOrder, 0);
        EXPECT_EQ(m.changed, 1);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(m.colourRGB[i], 1.0f);
            EXPECT_EQ(m.colour1RGB[i], 1.0f);
            EXPECT_EQ(m.colour2RGB[i], 1.0f);
        }
        const float ambient[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(m.ambient, ambient, sizeof ambient), 0);
        EXPECT_EQ(std::memcmp(m.diffuse, ambient, sizeof ambient), 0);
        EXPECT_EQ(std::memcmp(m.specular, specular, sizeof specular), 0);
        EXPECT_EQ(std::memcmp(m.emission, specular, sizeof specular), 0);
        EXPECT_EQ(m.glMode, gl);
        EXPECT_EQ(m.blendTable != nullptr, gl == 0);
    }
}

// A mask above 512 is refused as a whole rather than trimmed: 513 consists of the bits 512 and 1,
// both set here, and still gives false. For an accepted mask one matching bit is enough, so
// kMatTexturedBis | kMatEnv succeeds with only the first of them set.
TEST(Material, HasFlagIgnoresBitsAbove512) {
    Material m(1);
    m.flags = 0xFFFFFFFFu;
    EXPECT_TRUE(m.HasFlag(512));
    EXPECT_FALSE(m.HasFlag(513));
    EXPECT_FALSE(m.HasFlag(1024));
    m.flags = kMatLight | kMatTexturedBis;
    EXPECT_TRUE(m.HasFlag(kMatLight));
    EXPECT_TRUE(m.HasFlag(kMatTexturedBis | kMatEnv));
    EXPECT_FALSE(m.HasFlag(kMatEnv));
    EXPECT_FALSE(m.HasFlag(512));
}

TEST(Material, TextureLinksAreCounted) {
    Texture a(1), b(1);
    {
        // The inner scope ends the material while both textures are still alive, so the counts can
        // be read after its destructor.
        Material m(1);
        m.SetTexture(&a);
        m.SetTexture(&a);  // the same one: no second reference
        EXPECT_EQ(a.referenceCount, 1);
        // The two slots count separately: the same texture in both holds two references.
        m.SetTextureBis(&a);
        EXPECT_EQ(a.referenceCount, 2);
        m.SetTexture(&b);
        EXPECT_EQ(a.referenceCount, 1);
        EXPECT_EQ(b.referenceCount, 1);
        m.SetTextureBis(nullptr);
        EXPECT_EQ(a.referenceCount, 0);
        EXPECT_EQ(m.textureBis, nullptr);
        EXPECT_TRUE(a.everReferenced);
        // Links change no flag and no change mark.
        m.changed = 0;
        m.SetTexture(&a);
        EXPECT_EQ(m.changed, 0);
        EXPECT_EQ(m.flags, static_cast<std::uint32_t>(kMatLight));
    }
    // The material's end releases what it held, and deletes nothing.
    EXPECT_EQ(a.referenceCount, 0);
    EXPECT_EQ(b.referenceCount, 0);
    EXPECT_TRUE(NamedObject::IsLive(&a));
}

// One byte to check in a blend table. Block 0 belongs to the low byte of the colour (blue), 1 to
// the middle and 2 to the high byte; a block has 256 entries, so the byte sits at block * 256 +
// index.
struct BlendCase {
    int colour;
    int alpha;
    int block;
    int index;
    int expected;
};

// std::hex stays in force for the rest of the line, so alpha, block and index come out in hex too:
// alpha 256 prints as 100.
std::ostream& operator<<(std::ostream& o, const BlendCase& c) {
    return o << std::hex << c.colour << " alpha " << c.alpha << " [" << c.block << "][" << c.index
             << "]";
}

class BlendTable : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTable, EntryMatches) {
    const BlendCase& c = GetParam();
    std::uint8_t table[kBlendTableBytes];
    // The filler makes a write past the three blocks visible: bytes 768 to 1023 must still hold
    // 0xAA afterwards.
    std::memset(table, 0xAA, sizeof table);
    EXPECT_EQ(BuildBlendTable(c.colour, c.alpha, table), 0);
    EXPECT_EQ(table[c.block * 256 + c.index], c.expected);
    for (int i = 768; i < 1024; i++) ASSERT_EQ(table[i], 0xAA) << "fourth block touched";
}

// The expected values follow (c * (256 - a) + index * a) >> 8, with c the colour byte of the block
// and a = alpha & 255. Colour 0xFF0000, alpha 128, block 0, index 100 gives (0 * 128 + 100 * 128)
// >> 8 = 50. With alpha 0 the index drops out and the colour byte itself remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendTable,
    ::testing::Values(BlendCase{0x123456, 0, 0, 0, 0x56}, BlendCase{0x123456, 0, 0, 255, 0x56},
                      BlendCase{0x123456, 0, 1, 100, 0x34}, BlendCase{0x123456, 0, 2, 7, 0x12},
                      BlendCase{0, 255, 0, 255, 254}, BlendCase{0, 255, 2, 128, 127},
                      BlendCase{0x123456, 256, 2, 200, 0x12},  // 256 acts as 0
                      BlendCase{0xFF0000, 128, 2, 0, 127}, BlendCase{0xFF0000, 128, 0, 100, 50},
                      BlendCase{0x0000FF, 0x180, 0, 0, 127}));  // only the low byte counts

TEST(Material, SoftwareTableFollowsColourAndTransparency) {
    Material m(0);
    ASSERT_NE(m.blendTable, nullptr);
    // White at transparency 1: (255 * 255 + i) >> 8.
    EXPECT_EQ(m.blendTable[0], 254);
    EXPECT_EQ(m.blendTable[2 * 256 + 255], 255);
    m.SetColour(0x102030);
    EXPECT_EQ(m.blendTable[0], (0x30 * 255) >> 8);
    EXPECT_EQ(m.blendTable[256 + 10], (0x20 * 255 + 10) >> 8);
    EXPECT_EQ(m.blendTable[512 + 10], (0x10 * 255 + 10) >> 8);
    // colourRGB runs red, green, blue, the reverse of the table, whose block 0 is blue.
    EXPECT_FLOAT_EQ(m.colourRGB[0], 0x10 * units::kByteToUnit);
    EXPECT_FLOAT_EQ(m.colourRGB[2], 0x30 * units::kByteToUnit);
    m.SetTransparency(128);
    EXPECT_EQ(m.blendTable[100], (0x30 * 128 + 100 * 128) >> 8);
    EXPECT_FLOAT_EQ(m.opacity, 1.0f - 128 * units::kByteToUnit);
    m.SetTransparency(300);
    // Opacity takes the full 300 and is not clamped, 1 - 300/255 being about -0.18, whereas the
    // table takes only the low byte, 44.
    EXPECT_LT(m.opacity, 0.0f);
    EXPECT_EQ(m.blendTable[100], (0x30 * (256 - 44) + 100 * 44) >> 8);  // 300 & 255
}

TEST(Material, OpenGLMaterialNeverBuildsATable) {
    Material m(1);
    m.SetColour(0x123456);
    m.SetTransparency(40);
    m.RebuildBlendTable();
    EXPECT_EQ(m.blendTable, nullptr);
    EXPECT_FLOAT_EQ(m.colourRGB[1], 0x34 * units::kByteToUnit);
    Material* made = Material::New(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->blendTable, nullptr);
    delete made;
    made = Material::New(0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->blendTable, nullptr);
    delete made;
}

TEST(Material, TintsFollowTheirColours) {
    Material m(0);
    m.SetColour1(0xFF8000);
    m.SetColour2(0x0000FF);
    EXPECT_FLOAT_EQ(m.colour1RGB[0], 1.0f);
    EXPECT_NEAR(m.colour1RGB[1], 0.50196f, 1e-5);
    EXPECT_EQ(m.colour1RGB[2], 0.0f);
    EXPECT_EQ(m.colour2RGB[0], 0.0f);
    EXPECT_FLOAT_EQ(m.colour2RGB[2], 1.0f);
    EXPECT_EQ(m.colour, 0xFFFFFF);  // the tints leave the flat colour and its table
    EXPECT_EQ(m.blendTable[0], 254);
}

// Materials hold textures, so a reset must delete them first; a texture
// deleted first would be released after its end (the sanitizer build sees it).
TEST(SessionResources, ResetDeletesMaterialsThenTextures) {
    for (bool gl : {false, true}) {
        Session s(gl);
        auto* t = new Texture(s.openGL);
        auto* u = new Texture(s.openGL);
        ASSERT_TRUE(s.textures.Append(t));
        ASSERT_TRUE(s.textures.Append(u));
        for (int i = 0; i < 3; i++) {
            auto* m = Material::New(s.openGL);
            ASSERT_NE(m, nullptr);
            m->SetTexture(t);
            m->SetTextureBis(u);
            ASSERT_TRUE(s.materials.Append(m));
        }
        EXPECT_EQ(t->referenceCount, 3);
        s.Reset();
        EXPECT_FALSE(NamedObject::IsLive(t));
        EXPECT_FALSE(NamedObject::IsLive(u));
        EXPECT_EQ(s.materials.count, 0);
        EXPECT_EQ(s.textures.count, 0);
        EXPECT_EQ(s.textures.items, nullptr);
        // Still usable after a reset; the destructor deletes what is left.
        auto* m = Material::New(s.openGL);
        m->SetTexture(new Texture(s.openGL));
        // The material's link does not own the new texture, so it has to go into the session's
        // array to be deleted.
        s.textures.Append(m->texture);
        s.materials.Append(m);
    }
}

}  // namespace
