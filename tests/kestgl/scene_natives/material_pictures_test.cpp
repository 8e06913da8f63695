// Materials and textures changed through the natives, seen in the pictures
// both renderers draw: an OpenGL session into a surface, a software session
// into a host bitmap.
#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>

#include "kestgl/render/natives/render_support.h"
#include "render/gl/texture_objects.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "support/image_files_support.h"

namespace render_test {
namespace {

constexpr int kTextured = 1, kTransp = 4;
constexpr std::uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                        kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;

// A red square filling the 32 x 32 pixels in the middle of the view.
std::string redSquare() {
    return flatMaterial("paint", "ff0000") +
           shell("world", camera() + square("target", "paint", 0, 0, 200, 100));
}

struct Pixel {
    std::uint8_t r, g, b;
};

// Both renderers at once: the OpenGL session of RenderTest, and a software
// session drawn with M3scanline into a host bitmap of the same size.
class MaterialPictures : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        pack_ = std::filesystem::path(image_files::tempDir()) /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(pack_);
        machine().setEnvText("FirstPack", pack_.string());
        soft_ = newSession(false);
        bitmap_ = Root(machine(), machine().newBitmap(kSide, kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &bitmapInfo_));
    }
    void TearDown() override {
        machine().clearEnv("FirstPack");
        bitmap_ = Root();
        soft_ = Root();
        RenderTest::TearDown();
    }
    Val Soft() const { return Val::word(soft_.word()); }
    // Each session in turn, as the test's body sees it.
    template <class Body>
    void inBothRenderers(Body body) {
        for (bool gl : {true, false}) {
            SCOPED_TRACE(gl ? "OpenGL" : "software");
            body(gl ? S() : Soft(), gl);
        }
    }
    void loadInto(Val s, const std::string& text) {
        ASSERT_EQ(answer("M3loadString", {s, text, Val()}), Val(0)) << machine().logText();
    }
    Val nodeOf(Val s, const char* name) { return Val::word(call("M3getObj", {s, name}).word()); }
    Val materialOf(Val s, const char* name) {
        return Val::word(call("M3getMat", {s, name}).word());
    }
    // Draws the session from "eye" on black, and answers the pixel at
    // (x, y) from the top as 0xRRGGBB.
    std::uint32_t draw(Val s, bool gl, int x = 32, int y = 32) {
        if (gl) {
            render("MX3render", Val(), Val(), 0);
            return pixel(x, y);
        }
        answer("M3scanline", {s, Val::word(bitmap_.word()), nodeOf(s, "eye"), Val(), Val(), 0});
        const std::uint8_t* p = bitmapInfo_.pixels + y * bitmapInfo_.stride + 3 * x;
        return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }
    // A 32 x 32 PNG: the left half `left`, the right half `right`.
    void writeHalves(const std::string& file, std::uint32_t left, std::uint32_t right) {
        image_files::PngSpec png;
        png.width = png.height = 32;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                const std::uint32_t c = x < 16 ? left : right;
                png.rows.insert(png.rows.end(),
                                {static_cast<std::uint8_t>(c >> 16),
                                 static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
            }
        image_files::writePng((pack_ / file).string(), png);
    }

    std::filesystem::path pack_;
    Root soft_;
    Root bitmap_;
    tark::HostBitmapInfo bitmapInfo_;
};

TEST_F(MaterialPictures, TheFlatColourSetThroughTheNativeIsDrawn) {
    inBothRenderers([&](Val s, bool gl) {
        loadInto(s, redSquare());
        const Val paint = materialOf(s, "paint");
        EXPECT_EQ(draw(s, gl), kRed);
        // The script's order puts red in the low byte: 0xFF0000 is blue.
        EXPECT_EQ(answer("M3setMaterialFlat", {s, paint, 0xFF0000}), Val(0));
        EXPECT_EQ(draw(s, gl), kBlue);
        EXPECT_EQ(draw(s, gl, 2, 2), kBlack);
        EXPECT_EQ(answer("M3setMaterialFlat", {s, paint, 0x00FF00}), Val(0));
        EXPECT_EQ(draw(s, gl), kGreen);
    });
}

TEST_F(MaterialPictures, ATextureGivenAndFilledThroughTheNativesIsDrawn) {
    writeHalves("halves.png", kGreen, kBlue);
    inBothRenderers([&](Val s, bool gl) {
        loadInto(s, redSquare());
        const Val paint = materialOf(s, "paint");
        Root t = call("M3createTexture", {s, "halves.png"}).value;
        ASSERT_NE(t.word(), tark::NIL_VALUE);
        EXPECT_EQ(answer("M3setMaterialFlat", {s, paint, 0xFFFFFF}), Val(0));
        EXPECT_EQ(answer("M3chgMaterialTexture", {s, paint, H(t)}), Val(0));
        // Without its flag the layer is not drawn.
        EXPECT_EQ(draw(s, gl), kWhite);
        EXPECT_EQ(answer("M3setType", {s, paint, kTextured}), Val(0));
        EXPECT_EQ(draw(s, gl, 20, 32), kGreen);
        EXPECT_EQ(draw(s, gl, 44, 32), kBlue);
        // A texture chosen later, still without pixels, is filled by the
        // material's fill and drawn at once.
        writeHalves("other.png", kRed, kMagenta);
        auto* other = new Texture(gl ? 1 : 0);
        Session* session =
            reinterpret_cast<Session*>(machine().fetch(HandleOf(s.ref()), kS3DSession));
        other->SetName("other.png");
        other->SetFileName("other.png");
        session->textures.Append(other);
        const BlockHandle table = HandleOf(machine().fetch(HandleOf(s.ref()), kS3DTextures));
        Root otherH(machine(), tark::BlockRef(newResourceHandle(&machine(), other, table)));
        EXPECT_EQ(answer("M3chgMaterialTexture", {s, paint, H(otherH)}), Val(0));
        EXPECT_EQ(answer("M3getRealType", {s, paint}), Val(0));
        EXPECT_EQ(answer("M3fillMatObj", {s, nodeOf(s, "target")}), Val(0));
        EXPECT_EQ(answer("M3getRealType", {s, paint}), Val(kTextured));
        EXPECT_EQ(draw(s, gl, 20, 32), kRed);
        EXPECT_EQ(draw(s, gl, 44, 32), kMagenta);
    });
}

TEST_F(MaterialPictures, ASquareShowsItsOwnCopyOfASharedMaterial) {
    const std::string text = flatMaterial("paint", "ff0000") +
                             shell("world", camera() + square("left", "paint", -150, 0, 400, 100) +
                                                square("right", "paint", 150, 0, 400, 100));
    inBothRenderers([&](Val s, bool gl) {
        loadInto(s, text);
        EXPECT_EQ(draw(s, gl, 20, 32), kRed);
        EXPECT_EQ(draw(s, gl, 44, 32), kRed);
        const Val paint = materialOf(s, "paint");
        Root copy = call("M3copyObjMaterial", {s, nodeOf(s, "right"), paint}).value;
        ASSERT_NE(copy.word(), tark::NIL_VALUE);
        ASSERT_NE(copy.word(), paint.ref());
        // The copy has the name too, and is the one found by it now.
        EXPECT_EQ(materialOf(s, "paint"), H(copy));
        EXPECT_EQ(answer("M3setMaterialFlat", {s, H(copy), 0xFF0000}), Val(0));
        EXPECT_EQ(draw(s, gl, 20, 32), kRed);
        EXPECT_EQ(draw(s, gl, 44, 32), kBlue);
        // The right square takes the first material back.
        EXPECT_EQ(answer("M3chgObjMaterial", {s, nodeOf(s, "right"), H(copy), paint}), Val(0));
        EXPECT_EQ(draw(s, gl, 44, 32), kRed);
    });
}

TEST_F(MaterialPictures, AColourKeyMakesItsPixelsTransparentInOpenGL) {
    writeHalves("keyed.png", kMagenta, kGreen);
    loadInto(S(), redSquare());
    const Val paint = materialOf(S(), "paint");
    Root t = call("M3createTexture", {S(), "keyed.png"}).value;
    call("M3setMaterialFlat", {S(), paint, 0xFFFFFF});
    call("M3chgMaterialTexture", {S(), paint, H(t)});
    // Transparent with transparency 0: alpha-tested.
    call("M3setMaterialTransparency", {S(), paint, 0});
    call("M3setType", {S(), paint, kTextured | kTransp});
    EXPECT_EQ(draw(S(), true, 20, 32), kMagenta);
    EXPECT_EQ(answer("M3setTransparencyColor", {S(), H(t), 0xFF00FF}), Val(0));
    EXPECT_EQ(draw(S(), true, 20, 32), kBlack);
    EXPECT_EQ(draw(S(), true, 44, 32), kGreen);
    // The uploaded image now holds the key: alpha 0 on the left half.
    Texture* tx = object<Texture>(t);
    int w = 0, h = 0;
    RgbaPixels image = ReadBackTextureGL(*tx, &w, &h);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(w, 32);
    EXPECT_EQ(image[4 * (5 * 32 + 3) + 3], 0);
    EXPECT_EQ(image[4 * (5 * 32 + 20) + 3], 255);
    std::free(image);
}

TEST_F(MaterialPictures, AnOpenGLCopyOfATextureTakesItsImage) {
    writeHalves("shared.png", kGreen, kBlue);
    loadInto(S(), redSquare());
    const Val paint = materialOf(S(), "paint");
    Root spare = call("M3createMaterial", {S(), "spare"}).value;
    Root t = call("M3createTexture", {S(), "shared.png"}).value;
    call("M3chgMaterialTexture", {S(), paint, H(t)});
    call("M3chgMaterialTexture", {S(), H(spare), H(t)});
    call("M3setMaterialFlat", {S(), paint, 0xFFFFFF});
    call("M3setType", {S(), paint, kTextured});
    // The file goes; the copy comes from what OpenGL holds.
    std::filesystem::remove(pack_ / "shared.png");
    Root copy = call("M3copyMaterialTexture", {S(), paint}).value;
    ASSERT_NE(copy.word(), tark::NIL_VALUE);
    ASSERT_NE(copy.word(), t.word());
    Texture* c = object<Texture>(copy);
    EXPECT_EQ(c->loaded, 1);
    EXPECT_EQ(c->uploaded, 1);
    EXPECT_EQ(c->pending, 1);
    EXPECT_NE(c->glName, object<Texture>(t)->glName);
    EXPECT_EQ(answer("M3isTextureFilled", {S(), H(copy)}), Val(0));
    EXPECT_EQ(draw(S(), true, 20, 32), kGreen);
    EXPECT_EQ(draw(S(), true, 44, 32), kBlue);
    // The copy's filter change re-uploads what it shows.
    EXPECT_EQ(answer("M3textureSetType", {S(), H(copy), 2}), Val(0));
    BindTextureGL(*c);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(draw(S(), true, 44, 32), kBlue);
}

TEST_F(MaterialPictures, AFilterChangeReadsBackTheSizeTheObjectHolds) {
    writeHalves("small.png", kGreen, kBlue);
    Root t = call("M3createTexture", {S(), "small.png"}).value;
    Texture* tx = object<Texture>(t);
    ASSERT_EQ(tx->uploaded, 1);
    // The texture's sizes no longer match its object, as after a load that
    // was not uploaded yet.
    tx->width = tx->height = 512;
    EXPECT_EQ(answer("M3textureSetType", {S(), H(t), 2}), Val(0));
    BindTextureGL(*tx);
    GLint w = 0, minFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(tx->working, nullptr);
    // A software texture has no object to read.
    Root soft = call("M3createTexture", {Soft(), "small.png"}).value;
    EXPECT_EQ(answer("M3textureSetType", {Soft(), H(soft), 2}), Val(0));
    EXPECT_EQ(object<Texture>(soft)->filter, 2);
    EXPECT_EQ(object<Texture>(soft)->uploaded, 0);
}

TEST_F(MaterialPictures, ASpriteMadeThroughTheNativesTakesItsMaterial) {
    loadInto(S(), redSquare());
    Root sprite = call("M3createSprite", {S(), 100, 100, materialOf(S(), "paint"), 0}).value;
    ASSERT_NE(sprite.word(), tark::NIL_VALUE);
    ASSERT_EQ(answer("M3link", {S(), H(sprite), Val::word(node("world").word())}), Val(0));
    auto* sp = object<SpriteNode>(sprite);
    sp->transform.position.SetCoord(0.0f, 0.0f, -1.5f);  // in front of the square
    sp->transform.dirty = 1;
    Root own = call("M3createMaterial", {S(), "own"}).value;
    call("M3setType", {S(), H(own), 0});
    call("M3setMaterialFlat", {S(), H(own), 0xFF0000});
    EXPECT_EQ(draw(S(), true), kRed);
    EXPECT_EQ(answer("M3setSprite", {S(), H(sprite), 100, 100, H(own), 0}), Val(0));
    EXPECT_EQ(draw(S(), true), kBlue);
    EXPECT_EQ(draw(S(), true, 18, 18), kRed);  // the square around the sprite
}

}  // namespace
}  // namespace render_test
