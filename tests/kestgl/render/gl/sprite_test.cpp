// Opaque sprites in the OpenGL frame: placement and roll, colour and key
// state, second layer and lighting, read back from OSMesa.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "frame_support.h"

namespace {

using frame_test::GLFrameFixture;

class GLSprites : public GLFrameFixture {
protected:
    // At depth 5 one unit is 24 / 5 = 4.8 pixels.
    SpriteNode* sprite(Material* m, float x = 0.0f, float halfWidth = 0.5f,
                       float halfHeight = 0.5f) {
        SpriteNode* s = build().node<SpriteNode>(scene_, {x, 0, -5});
        s->SetMaterial(m);
        s->halfWidth = halfWidth;
        s->halfHeight = halfHeight;
        return s;
    }
    // The cast cuts toward zero, so positions mirror about the centre: 3 units make 14.4 and land
    // 14 pixels to the right, -3 units land 14 pixels to the left.
    static int column(float x) { return kWidth / 2 + static_cast<int>(x * 4.8f); }
    // Red alone decides, so this serves sprites coloured 0xFF0000; a pure green or blue one would
    // count as not drawn.
    bool drawnAt(int x, int y) { return pixel(x, y)[0] > 128; }
};

TEST_F(GLSprites, ABarKeepsItsScreenAngleOrTurnsWithTheCameraRoll) {
    struct Case {
        const char* what;
        std::uint8_t followRoll;
        float angle, roll;
        float screenAngle;  // of the bar as drawn, degrees counter-clockwise
    };
    // The expected angle is the sprite's own less the roll when followRoll is set, and its own
    // unchanged when it is not: 60 under a roll of 30 gives 30 or stays 60.
    const Case cases[] = {
        {"no roll", 1, 0, 0, 0},
        {"camera rolled, sprite follows", 1, 0, 30, -30},
        {"camera rolled, sprite keeps its screen angle", 0, 0, 30, 0},
        {"own angle, no roll", 0, 60, 0, 60},
        {"own angle, camera rolled, kept", 0, 60, 30, 60},
        {"own angle less the roll", 1, 60, 30, 30},
        {"quarter roll", 1, 0, 90, -90},
    };
    // Half sides of 4 and 0.5 units are 19.2 and 2.4 pixels, so a probe 12 pixels from the centre
    // hits the bar along its axis and misses it clearly across.
    SpriteNode* bar = sprite(build().material(kMatColor1, 0xFF0000), 0, 4.0f, 0.5f);
    auto drawnToward = [&](float degrees) {
        const float a = degrees * 0.017453292f;
        return drawnAt(kWidth / 2 + static_cast<int>(std::lround(12 * std::cos(a))),
                       kHeight / 2 + static_cast<int>(std::lround(12 * std::sin(a))));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->followRoll = c.followRoll;
        bar->angle = c.angle;
        camera_->transform.angles.SetCoord(0, 0, c.roll);
        // The roll is written straight into the transform, so the flag is raised along with it;
        // the camera angle read after the frame shows that the roll arrived.
        camera_->transform.dirty = 1;
        render(0, 0, 0);
        EXPECT_NEAR(camera_->angles.z, c.roll, 1e-3f);
        EXPECT_TRUE(drawnAt(kWidth / 2, kHeight / 2));
        EXPECT_TRUE(drawnToward(c.screenAngle));
        EXPECT_TRUE(drawnToward(c.screenAngle + 180));
        EXPECT_FALSE(drawnToward(c.screenAngle + 90));
        // The mirrored direction must be empty: at 30 degrees it lies 12 * sin(60) = 10.4 pixels
        // off the axis. At 0 and 90 degrees the mirror falls on the bar itself, so the probe is
        // left out.
        if (std::fmod(c.screenAngle, 90.0f) != 0) {
            EXPECT_FALSE(drawnToward(-c.screenAngle));
        }
    }
}

TEST_F(GLSprites, ScaleAndRangeOfTheNode) {
    SpriteNode* s = sprite(build().material(kMatColor1, 0xFF0000));
    render(0, 0, 0);
    // Unscaled, the edge is 2.4 pixels out, short of the probe at 6; a scale of 3 moves it to 7.2.
    EXPECT_FALSE(drawnAt(kWidth / 2 + 6, kHeight / 2));
    s->transform.scale = 3.0f;
    s->transform.dirty = 1;
    render(0, 0, 0);
    EXPECT_TRUE(drawnAt(kWidth / 2 + 6, kHeight / 2));
    // The limit is compared as a square: at distance 5 the sprite has 25 against 1, so even its
    // centre goes blank.
    s->farRangeSquared = 1.0f;
    render(0, 0, 0);
    EXPECT_FALSE(drawnAt(kWidth / 2, kHeight / 2));
}

TEST_F(GLSprites, ColourSources) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool textured;
        std::array<int, 3> expected;
    };
    // Products are taken per channel: the texture's 200, 100, 50 times the green corners leaves 0,
    // 100, 0.
    const Case cases[] = {
        {"material colour", 0, false, {0, 0, 255}},
        {"colour 1", kMatColor1, false, {255, 0, 0}},
        {"corner colours", kMatColor1 | kMatColorVertex, false, {0, 255, 0}},
        {"texture, white", kMatTextured, true, {200, 100, 50}},
        {"texture times colour 1", kMatTextured | kMatColor1, true, {200, 0, 0}},
        {"texture times corner colours",
         kMatTextured | kMatColor1 | kMatColorVertex,
         true,
         {0, 100, 0}},
        // Drawn by the sorted pass instead, at the material's opacity 254/255.
        {"transparent: left to the sorted pass", kMatTransp, false, {0, 0, 254}},
    };
    Texture* t = build().flatTexture(200, 100, 50);
    // One material and sprite carry all the sources at once, each in its own colour: blue for the
    // material, red for colour 1, green at the corners. Only the flags change between cases, so
    // the pixel tells which source was used.
    Material* m = build().material(0, 0x0000FF);
    m->SetColour1(0xFF0000);
    m->SetTexture(t);
    SpriteNode* s = sprite(m);
    for (KVector3& c : s->colours1) c.SetCoord(0, 1, 0);
    sprite(nullptr, 3.0f);  // no material: skipped
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->flags = c.flags;
        render(0, 0, 0);
        expectRgbNear(centre(), c.expected, 2);
    }
}

TEST_F(GLSprites, AKeyedTextureIsAlphaTestedAgainAfterAnUntexturedSprite) {
    // Fully transparent texels: drawn only when the key state is off.
    Texture* clear = build().flatTexture(200, 100, 50, 0);
    Material* keyed = build().material(kMatTextured);
    keyed->SetTexture(clear);
    Material* plain = build().material(kMatColor1, 0x00FF00);
    // Attached in reverse, so the list runs first, middle, last.
    sprite(keyed, 3.0f);
    // Being drawn between the two keyed sprites, this one makes the last depend on its alpha test
    // being set up anew.
    sprite(plain, 0.0f);
    sprite(keyed, -3.0f);
    // Keyed goes first, so the second frame also shows that the alpha test does not outlast the
    // key.
    for (std::uint8_t key : {1, 0}) {
        SCOPED_TRACE(key ? "keyed" : "not keyed");
        clear->keyOn = key;
        render(0, 0, 0);
        expectRgbNear(pixel(column(-3), kHeight / 2),
                      key ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{200, 100, 50});
        expectRgbNear(centre(), {0, 255, 0});
        expectRgbNear(pixel(column(3), kHeight / 2),
                      key ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{200, 100, 50});
    }
}

TEST_F(GLSprites, WrapModesFollowTheInsideBytesOfEachTexture) {
    // Left half red, right half blue; coordinates 0.25 to 1.75 clamp to
    // blue past 1 or repeat back into red.
    Texture* halves = build().texture([](int i, int) {
        return i < 8 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                     : std::array<std::uint8_t, 4>{0, 0, 255, 255};
    });
    Material* m = build().material(kMatTextured);
    m->SetTexture(halves);
    SpriteNode* repeating = sprite(m, -2.5f, 2.0f, 0.5f);
    SpriteNode* clamped = sprite(m, 2.5f, 2.0f, 0.5f);
    for (SpriteNode* s : {repeating, clamped}) {
        // Both sprites get the same coordinates, so that only the byte written by hand below can
        // make them differ.
        const float u[4] = {0.25f, 1.75f, 1.75f, 0.25f};
        for (int k = 0; k < 4; k++) s->uv1[k].u = u[k];
        s->UpdateInside1();
    }
    // Clamped sprite: the wrap state of the pass must not leak across.
    clamped->u1Inside = 1;
    // Written after UpdateInside1, so the draw goes by these bytes and not by what that call left.
    repeating->u1Inside = 0;
    render(0, 0, 0);
    // Three quarters across each sprite the coordinate is 1.375.
    const int across = static_cast<int>(1.0f * 4.8f);
    // Repeated, 1.375 comes back as 0.375, in the red half; clamped, it stops at the right edge,
    // in the blue half.
    expectRgbNear(pixel(column(-2.5f) + across, kHeight / 2), {255, 0, 0});
    expectRgbNear(pixel(column(2.5f) + across, kHeight / 2), {0, 0, 255});
}

TEST_F(GLSprites, SecondLayerBlendsAtItsOpacity) {
    Texture* white = build().flatTexture(255, 255, 255);
    Texture* blue = build().flatTexture(0, 0, 255);
    Material* m = build().material(kMatTextured | kMatTexturedBis);
    m->SetTexture(white);
    m->SetTextureBis(blue);
    m->secondLayerOpacity = 0.5f;
    sprite(m);
    render(0, 0, 0);
    // White keeps half of its red and green, 255 * 0.5 = 127.5, while blue is full in both layers.
    expectRgbNear(centre(), {128, 128, 255}, 2);
    m->secondLayerOpacity = 0.25f;
    m->flags |= kMatColor2;
    m->SetColour2(0x00FF00);  // blue times green: black over a quarter
    render(0, 0, 0);
    // Three quarters of white are left in each channel: 255 * 0.75 = 191.25.
    expectRgbNear(centre(), {191, 191, 191}, 2);
    // Without the flag the second texture is not drawn.
    m->flags = kMatTextured;
    render(0, 0, 0);
    expectRgbNear(centre(), {255, 255, 255}, 1);
}

TEST_F(GLSprites, LitSpritesFaceTheViewer) {
    sprite(build().material(kMatLight | kMatColor1, 0xFFFFFF));
    // The two terms add up to 0.70, and 0.70 * 255 = 178.5; a normal turned away from the viewer
    // would lose part of the 0.45.
    session_->lightModelClassic = 1;
    render(0, 0, 0);
    // Default light 0.45 head-on plus ambient 0.25.
    expectRgbNear(centre(), {178, 178, 178}, 3);
    session_->lightModelClassic = 0;
    render(0, 0, 0);
    expectRgbNear(centre(), {255, 255, 255}, 1);
}

}  // namespace
