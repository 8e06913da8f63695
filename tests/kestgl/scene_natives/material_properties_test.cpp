// Material properties through the natives: byte orders, units, ranges, the
// change marks, the flags the frame can draw and the textures of the layers.
#include <cmath>

#include "materials_support.h"
#include "support/refusal_support.h"

namespace materials_test {
namespace {

// Calls the material natives from script values and checks both sides of each: what the script is
// answered and what the Material behind the handle then holds. SetUp creates one material, m_, in
// the fixture's software session, and most tests work on it. Before a call whose change marks
// matter, clearMarks resets the mark on the session and the one on the material, and marked or
// unmarked then reads them back. The tests cover colours, refused values, transparency and type
// words first, then the textures of the two layers and the use counts.
class MaterialProperties : public MaterialsFixture {
protected:
    // The base class goes first, because material() creates its object through a native in the
    // base's session.
    void SetUp() override {
        MaterialsFixture::SetUp();
        m_ = material("m");
    }
    // The root is emptied before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override {
        m_ = Root();
        MaterialsFixture::TearDown();
    }
    // Must run right before the native under test: an earlier setter leaves both marks at 1, and
    // marked() would then pass whatever the next call did.
    void clearMarks() {
        session()->materialsChanged = 0;
        mat(m_)->changed = 0;
    }
    bool marked() { return session()->materialsChanged == 1 && mat(m_)->changed == 1; }
    // Not the opposite of marked(): when just one of the two marks is set, both functions answer
    // false, so a half-marked state fails either check.
    bool unmarked() { return session()->materialsChanged == 0 && mat(m_)->changed == 0; }
    // Compares three components only. A fourth, where the array has one, is left to the caller.
    static void expectRgb(const float* c, float r, float g, float b, const std::string& what) {
        EXPECT_FLOAT_EQ(c[0], r) << what;
        EXPECT_FLOAT_EQ(c[1], g) << what;
        EXPECT_FLOAT_EQ(c[2], b) << what;
    }
    Root m_;
};

// Each colour native's byte order: what the script gives, what is stored,
// and what the getter answers.
TEST_F(MaterialProperties, ColourByteOrders) {
    // A colour byte becomes a float through this factor, about 1/255, so 255 gives about 1 and 128
    // about 0.502. expectRgb compares with float tolerance, which absorbs the rounding.
    constexpr float kOne = 255 * 0.003921569f, kMid = 128 * 0.003921569f;
    struct Case {
        const char* what;
        const char* setter;
        const char* getter;
        Val index;  // nil: the native takes no index
        int given;
        int stored;  // the packed field, 0xRRGGBB
        const float* floats;
        // A pointer to member lets one loop read a different packed field per row. It is null for
        // ambient, diffuse and specular, whose rows check the floats alone and leave stored at 0.
        int Material::*packed;
        float expect[3];
        int answer;
    };
    Material* m = mat(m_);
    // Two byte orders meet here. Flat, colour 1 and colour 2 take red in the low byte: 0x7F0080FF
    // loses its top byte, gives red FF, green 80, blue 00, is stored as 0xFF8000 and answered as
    // 0x0080FF. Ambient, diffuse and specular take 0xRRGGBB, so 0xFF0000 is red there. The float
    // pointers aim into the material itself, so they show what each setter wrote.
    const Case cases[] = {
        {"flat red",
         "M3setMaterialFlat",
         "M3getMaterialFlat",
         Val(),
         0x0000FF,
         0xFF0000,
         m->colourRGB,
         &Material::colour,
         {kOne, 0, 0},
         0x0000FF},
        {"flat mixed, high byte dropped",
         "M3setMaterialFlat",
         "M3getMaterialFlat",
         Val(),
         0x7F0080FF,
         0xFF8000,
         m->colourRGB,
         &Material::colour,
         {kOne, kMid, 0},
         0x0080FF},
        {"colour 1 red",
         "M3setMaterialColor",
         "M3getMaterialColor",
         Val(1),
         0x0000FF,
         0xFF0000,
         m->colour1RGB,
         &Material::colour1,
         {kOne, 0, 0},
         0x0000FF},
        {"colour 2 blue",
         "M3setMaterialColor",
         "M3getMaterialColor",
         Val(2),
         0xFF0000,
         0x0000FF,
         m->colour2RGB,
         &Material::colour2,
         {0, 0, kOne},
         0xFF0000},
        {"ambient red",
         "M3setMaterialAmbient",
         "M3getMaterialAmbient",
         Val(),
         0xFF0000,
         0,
         m->ambient,
         nullptr,
         {kOne, 0, 0},
         0xFF0000},
        {"diffuse green-blue",
         "M3setMaterialDiffuse",
         "M3getMaterialDiffuse",
         Val(),
         0x0080FF,
         0,
         m->diffuse,
         nullptr,
         {0, kMid, kOne},
         0x0080FF},
        {"specular, high byte dropped",
         "M3setMaterialSpecular",
         "M3getMaterialSpecular",
         Val(),
         0x55FF0000,
         0,
         m->specular,
         nullptr,
         {kOne, 0, 0},
         0xFF0000},
    };
    // An unusual alpha, so that a setter writing a fourth component would show in the check after
    // the loop.
    m->ambient[3] = 0.25f;
    for (const Case& c : cases) {
        clearMarks();
        std::vector<Val> set = {S(), H(m_)}, get = {S(), H(m_)};
        // Setter and getter share the session, the material and the optional index; the setter's
        // colour has to come last, after the index.
        if (!c.index.isNil()) {
            set.push_back(c.index);
            get.push_back(c.index);
        }
        set.push_back(c.given);
        EXPECT_EQ(answer(c.setter, set), Val(0)) << c.what;
        EXPECT_TRUE(marked()) << c.what;
        if (c.packed) {
            EXPECT_EQ(m->*c.packed, c.stored) << c.what;
        }
        expectRgb(c.floats, c.expect[0], c.expect[1], c.expect[2], c.what);
        EXPECT_EQ(answer(c.getter, get), Val(c.answer)) << c.what;
    }
    // Alpha stays as it was.
    EXPECT_EQ(m->ambient[3], 0.25f);
    EXPECT_EQ(m->specular[3], 1.0f);
}

// The text writes red as ff0000, while the getter puts red in the low byte, hence 0x0000FF.
TEST_F(MaterialProperties, ColourOneOfTheM3dTextAnswersInScriptOrder) {
    ASSERT_EQ(answer("M3loadString", {S(), "material text {\nfacecolor1 ff0000\n}\n", Val()}),
              Val(0));
    Root text = call("M3getMat", {S(), "text"}).value;
    EXPECT_EQ(answer("M3getMaterialColor", {S(), H(text), 1}), Val(0x0000FF));
}

TEST_F(MaterialProperties, RefusedValuesChangeNothing) {
    Material* m = mat(m_);
    // A colour set directly on the object, so that a refused flat colour that was stored anyway
    // would be noticed at the end.
    m->SetColour(0x123456);
    using namespace refusal_rows;
    const Val nil = Val();
    const Val s = S(), h = H(m_);
    // The limits are not the same for each native. The factor refuses -1, though
    // MultitextureFactor shows -65536 accepted, and the type refuses 513, though
    // TypeWordsAreStoredAsGiven shows 512 and -7 accepted.
    const Row<NoPlace> rows[] = {
        {"M3setMaterialFlat", {s, h, Refused{0xFF, valuesOf({nil, -1, "red"})}}},
        {"M3setMaterialTransparency", {s, h, Refused{9, valuesOf({256, -1, nil})}}},
        {"M3setMaterialColor",
         {s, h, Refused{1, valuesOf({3, 0, -1})}, Refused{0xFF, valuesOf({-1, nil})}}},
        {"M3setMaterialMultitex", {s, h, Refused{9, valuesOf({-1, nil})}}},
        {"M3setMaterialAmbient", {s, h, Refused{9, valuesOf({-1})}}},
        {"M3setMaterialDiffuse", {s, h, Refused{9, valuesOf({nil})}}},
        {"M3setMaterialSpecular", {s, h, Refused{9, valuesOf({-1})}}},
        {"M3setType", {s, h, Refused{2, valuesOf({513, nil})}}},
    };
    for (const Row<NoPlace>& r : rows) {
        eachRefusal(r.name, r.args, [&](const std::vector<Val>& args, const std::string& what) {
            // Cleared for each argument list, so one call that leaves a mark cannot blur the
            // result of the next.
            clearMarks();
            EXPECT_TRUE(answer(r.name, args).isNil()) << what;
            EXPECT_TRUE(unmarked()) << what;
        });
    }
    // Apart from the colour set above, these are the values the material has had since it was
    // created.
    EXPECT_EQ(m->colour, 0x123456);
    EXPECT_EQ(m->transparency, 1);
    EXPECT_EQ(m->colour1, 0xFFFFFF);
    EXPECT_EQ(m->secondLayerOpacity, 0.5f);
    EXPECT_EQ(m->flags, static_cast<std::uint32_t>(kLight));
    expectRgb(m->ambient, 1, 1, 1, "ambient");
    // The getter has the same index range as the setter, 1 and 2, and answers nil outside it.
    EXPECT_TRUE(answer("M3getMaterialColor", {S(), H(m_), 0}).isNil());
    EXPECT_TRUE(answer("M3getMaterialColor", {S(), H(m_), 3}).isNil());
    EXPECT_TRUE(answer("M3getMaterialColor", {S(), H(m_), Val()}).isNil());
}

TEST_F(MaterialProperties, TransparencyAndItsBlendTable) {
    Material* m = mat(m_);
    EXPECT_EQ(answer("M3setMaterialTransparency", {S(), H(m_), 255}), Val(0));
    EXPECT_EQ(m->transparency, 255);
    EXPECT_NEAR(m->opacity, 0.0f, 1e-6f);
    EXPECT_EQ(answer("M3getMaterialTransparency", {S(), H(m_)}), Val(255));
    EXPECT_EQ(m->flags & kTransp, 0u);  // the flag is the script's
    // The software blend table follows the colour and the transparency:
    // entry c * 256 + i = (colour byte * (256 - t) + i * t) >> 8.
    EXPECT_EQ(answer("M3setMaterialTransparency", {S(), H(m_), 64}), Val(0));
    // The colour changes after the transparency, so the table must be rebuilt by the colour setter
    // with the transparency of 64 still in force.
    EXPECT_EQ(answer("M3setMaterialFlat", {S(), H(m_), 0x0000C8}), Val(0));  // red 200
    // Row c is the byte's place in 0xRRGGBB, so row 2 is red. With red 200 and transparency 64:
    // 200 * 192 = 38400, and 38400 >> 8 = 150. Entry 100 adds 6400 and gives 175; in row 0 blue is
    // 0, so only 6400 >> 8 = 25 remains.
    EXPECT_EQ(m->blendTable[2 * 256 + 0], (200 * 192) >> 8);
    EXPECT_EQ(m->blendTable[2 * 256 + 100], (200 * 192 + 100 * 64) >> 8);
    EXPECT_EQ(m->blendTable[0 * 256 + 100], (100 * 64) >> 8);
}

TEST_F(MaterialProperties, MultitextureFactor) {
    Material* m = mat(m_);
    // The script's factor is fixed point with 65536 as 1.0, so 98304 is 1.5. Values below 0 and
    // above 1 are kept, not clamped. Each quotient is exact in a float, which is why plain
    // equality will do.
    struct Case {
        int given;
        float stored;
        int answer;
    } cases[] = {{32768, 0.5f, 32768}, {65536, 1.0f, 65536},    {0, 0.0f, 0},
                 {98304, 1.5f, 98304}, {-65536, -1.0f, -65536}, {1, 1.0f / 65536, 1}};
    for (const Case& c : cases) {
        clearMarks();
        EXPECT_EQ(answer("M3setMaterialMultitex", {S(), H(m_), c.given}), Val(0));
        EXPECT_TRUE(marked());
        EXPECT_EQ(m->secondLayerOpacity, c.stored) << c.given;
        EXPECT_EQ(answer("M3getMaterialMultitex", {S(), H(m_)}), Val(c.answer));
    }
}

TEST_F(MaterialProperties, TypeWordsAreStoredAsGiven) {
    // The word is not masked to the named flags: 512 lies above the largest of them, 256, and -7
    // comes back with its sign.
    for (int v : {512, 0, -7, kTextured | kTransp}) {
        clearMarks();
        EXPECT_EQ(answer("M3setType", {S(), H(m_), v}), Val(0)) << v;
        EXPECT_TRUE(marked());
        EXPECT_EQ(answer("M3getType", {S(), H(m_)}), Val(v));
    }
    // One above the largest accepted word. The type stays at the last value the loop stored.
    EXPECT_TRUE(answer("M3setType", {S(), H(m_), 513}).isNil());
    EXPECT_EQ(answer("M3getType", {S(), H(m_)}), Val(kTextured | kTransp));
}

TEST_F(MaterialProperties, RealTypeDropsLayersWithoutALoadedTexture) {
    Root loaded1 = unloadedTexture("one.png"), loaded2 = unloadedTexture("two.png");
    // Marked as loaded by hand, so the test needs no image files.
    tex(loaded1)->loaded = 1;
    tex(loaded2)->loaded = 1;
    Root empty1 = unloadedTexture("none1.png"), empty2 = unloadedTexture("none2.png");
    const int both = kTextured | kTexturedBis;
    struct Case {
        const char* what;
        int flags;
        const Root* first;
        const Root* second;
        int real;
    } cases[] = {
        {"both loaded", both | kLight, &loaded1, &loaded2, both | kLight},
        {"first not loaded", both | kGouraud, &empty1, &loaded2, kGouraud},
        {"no first texture", both, nullptr, &loaded2, 0},
        {"second not loaded", both | kEnv, &loaded1, &empty2, kTextured | kEnv},
        {"no second texture", both, &loaded1, nullptr, kTextured},
        {"second alone, loaded", kTexturedBis, nullptr, &loaded2, kTexturedBis},
        {"second alone, not loaded", kTexturedBis | kTransp, nullptr, &empty2, kTransp},
        {"untextured", kLight | kColour1, nullptr, nullptr, kLight | kColour1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(answer("M3setType", {S(), H(m_), c.flags}), Val(0));
        EXPECT_EQ(answer("M3chgMaterialTexture", {S(), H(m_), c.first ? H(*c.first) : Val()}),
                  Val(0));
        EXPECT_EQ(answer("M3chgMaterialTextureBIS", {S(), H(m_), c.second ? H(*c.second) : Val()}),
                  Val(0));
        EXPECT_EQ(answer("M3getRealType", {S(), H(m_)}), Val(c.real)) << c.what;
        // The real type is only an answer; the stored word keeps the layer flags that were dropped
        // from it.
        EXPECT_EQ(answer("M3getType", {S(), H(m_)}), Val(c.flags)) << c.what;
    }
}

TEST_F(MaterialProperties, LayerTexturesAreCountedAndLeaveTheFlags) {
    Root t = unloadedTexture("t.png");
    Root u = unloadedTexture("u.png");
    EXPECT_TRUE(answer("M3textureFromMaterial", {S(), H(m_)}).isNil());
    clearMarks();
    EXPECT_EQ(answer("M3chgMaterialTexture", {S(), H(m_), H(t)}), Val(0));
    EXPECT_TRUE(marked());
    EXPECT_EQ(answer("M3chgMaterialTextureBIS", {S(), H(m_), H(t)}), Val(0));
    // Giving textures does not switch the layers on: the flags are still those of a new material,
    // and the script has to set them with M3setType.
    EXPECT_EQ(mat(m_)->flags, static_cast<std::uint32_t>(kLight));
    EXPECT_EQ(call("M3textureFromMaterial", {S(), H(m_)}).word(), t.word());
    EXPECT_EQ(call("M3textureBISFromMaterial", {S(), H(m_)}).word(), t.word());
    // Both slots count; the shared count native reads any handle.
    EXPECT_EQ(answer("M3textureCount", {S(), H(t)}), Val(2));
    EXPECT_EQ(answer("M3materialCount", {S(), H(t)}), Val(2));
    // Replacing t by u in the second slot moves one count: t goes from 2 to 1 and u from 0 to 1.
    EXPECT_EQ(answer("M3chgMaterialTextureBIS", {S(), H(m_), H(u)}), Val(0));
    EXPECT_EQ(answer("M3textureCount", {S(), H(t)}), Val(1));
    EXPECT_EQ(answer("M3textureCount", {S(), H(u)}), Val(1));
    // Nil takes the texture away.
    EXPECT_EQ(answer("M3chgMaterialTexture", {S(), H(m_), Val()}), Val(0));
    EXPECT_TRUE(answer("M3textureFromMaterial", {S(), H(m_)}).isNil());
    EXPECT_EQ(answer("M3textureCount", {S(), H(t)}), Val(0));
    // A dead texture, or another session's, is refused and the slot stays.
    Root other = newSession();
    auto* foreign = new Texture(0);
    session(other)->textures.Append(foreign);
    // The handle is entered in the other session's texture table, so it is a live handle that
    // merely belongs elsewhere.
    Root foreignT(machine(), tark::BlockRef(newResourceHandle(&machine(), foreign,
                                                              table(other, kS3DTextures))));
    Root dead = unloadedTexture("dead.png");
    // Field 0 of a handle holds the object's pointer, as tex() reads it; zero there makes the
    // handle dead.
    machine().store(HandleOf(dead.word()), 0, 0);
    for (const Root* bad : {&foreignT, &dead}) {
        clearMarks();
        EXPECT_TRUE(answer("M3chgMaterialTextureBIS", {S(), H(m_), H(*bad)}).isNil());
        EXPECT_TRUE(unmarked());
        EXPECT_EQ(call("M3textureBISFromMaterial", {S(), H(m_)}).word(), u.word());
    }
    // A texture without a handle answers nil.
    auto* loose = new Texture(0);
    session()->textures.Append(loose);
    // Set on the object directly, since the native needs a handle to name the texture.
    mat(m_)->SetTexture(loose);
    EXPECT_TRUE(answer("M3textureFromMaterial", {S(), H(m_)}).isNil());
}

TEST_F(MaterialProperties, CountsOfFacesAndSprites) {
    // Two of the three faces use the material and the third has none, so the count starts at 2;
    // the sprite then makes it 3.
    Root t = topology({&m_, &m_, nullptr});
    EXPECT_EQ(answer("M3materialCount", {S(), H(m_)}), Val(2));
    Root sprite = call("M3createSprite", {S(), 100, 100, H(m_), 0}).value;
    EXPECT_EQ(answer("M3materialCount", {S(), H(m_)}), Val(3));
    // Nodes and topologies have counts too.
    EXPECT_EQ(answer("M3materialCount", {S(), H(t)}), Val(0));
    EXPECT_EQ(answer("M3textureCount", {S(), H(sprite)}), Val(0));
}

}  // namespace
}  // namespace materials_test
