// Texture images from host bitmaps and from the service other modules call,
// read back from the texture objects and from the software copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "draw2d_support.h"
#include "host/cpu_features.h"
#include "render/natives/upload_natives.h"
#include "support/refusal_support.h"
#include "surface/natives/host_records.h"

namespace {

using draw2d_test::Draw2dTest;
using draw2d_test::Image;
using tark::Root;
using tark::Val;
using tark::Word;

// RGB of a texture pixel, as 0xRRGGBB, and its alpha.
std::uint32_t rgbOf(const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; }

// Fixture for uploads into one OpenGL session with one texture. Tests draw into a host bitmap,
// hand it to a native by name through upload(), and then check both the fields of the Texture
// object and the image read back from GL. giveSize() reaches the texture by the other way in, the
// service, which takes sizes as they are.
class BitmapUpload : public Draw2dTest {
protected:
    void SetUp() override {
        Draw2dTest::SetUp();
        s3d = newSession(true);
        texture = addTexture(s3d, &handle);
        // Mipmaps would rescale sides that are no powers of two in level 0.
        texture->filter = 0;
    }
    void TearDown() override {
        // The root is emptied before the base class tears down, so nothing held by this fixture
        // outlives what the base releases.
        s3d = Root();
        Draw2dTest::TearDown();
    }
    // Passes session, texture and bitmap in the order the upload natives take them. The tests read
    // Val(0) as an upload that was done and nil as one that was refused.
    Val upload(const char* native, const Root& bitmap) {
        return answer(native, {Val::word(s3d.word()), Val::word(handle), Val::word(bitmap.word())});
    }
    // Writes 0xRRGGBB into a 24-bit bitmap pixel.
    void setRgb(const Root& b, int x, int y, std::uint32_t rgb) {
        // Bitmap pixels lie in memory as blue, green, red: 0x102030 is stored as the bytes 30 20
        // 10. The texture wants red first, so an upload that forgot to swap would show in every
        // colour that is not symmetric.
        std::uint8_t* p = pixel(b, x, y);
        p[0] = static_cast<std::uint8_t>(rgb);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
    // Gives the texture a size without conforming, through the service.
    void giveSize(int w, int h) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3, 7);
        // The service takes its two handles from the machine's stack, session below texture, and
        // leaves one result there, the texture's handle when it worked. That result has to be
        // popped or the stack grows with each call. An ASSERT that fails in here only leaves this
        // helper; the calling test runs on.
        machine().push(s3d.word());
        machine().push(handle);
        ASSERT_EQ(machine().services()->TextureUpdateService(&machine(), rgb.data(), w, h), 0);
        ASSERT_EQ(machine().pop(), handle);
        ASSERT_EQ(texture->width, w);
    }

    Root s3d;
    Word handle = 0;
    // Points at the object behind handle, so that tests can set and read its fields directly. The
    // fixture does not delete it.
    Texture* texture = nullptr;
};

TEST_F(BitmapUpload, TwentyFourBitPixelsAreFlippedReorderedAndKeyed) {
    Root b = bitmap24(4, 2);
    // Indexed [y][x] with y counted from the top of the bitmap. The colours include black and each
    // pure primary, so swapped channels and a wrongly applied black key would both be seen.
    const std::uint32_t colours[2][4] = {{0x102030, 0x000000, 0x405060, 0xFF0000},
                                         {0x00FF00, 0x0000FF, 0x010203, 0xFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) setRgb(b, x, y, colours[y][x]);
    // The key is set by hand to the colour at (2, 0). Black at (1, 0) must then stay opaque,
    // unlike in a texture whose key was never set.
    texture->keyRed = 0x40, texture->keyGreen = 0x50, texture->keyBlue = 0x60;
    texture->changed = 0;
    ASSERT_EQ(upload("M3updateTexture16", b), Val(0));

    Image image = textureImage(texture);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p =
                image.at(x, 1 - y);  // row 0 of the texture is the bitmap's bottom row
            EXPECT_EQ(rgbOf(p), colours[y][x]) << x << "," << y;
            EXPECT_EQ(p[3], colours[y][x] == 0x405060 ? 0 : 255)
                << x << "," << y;  // only the key colour
        }
    EXPECT_EQ(texture->keyOn, 0);  // the key applied without keying the texture
    EXPECT_EQ(texture->loaded, 1);
    EXPECT_EQ(texture->pending, 0);
    EXPECT_EQ(texture->changed, 1);  // it was not loaded before
    EXPECT_EQ(texture->working, nullptr);
    // The session has a flag of its own besides the texture's, and the upload must raise both.
    EXPECT_EQ(testing_support::SessionOf(machine(), s3d)->texturesChanged, 1);
}

TEST_F(BitmapUpload, NeverKeyedTexturesLoseTheirBlackPixels) {
    Root b = bitmap24(2, 2);
    // One step of blue away from black. It stays opaque, which shows that the key is compared
    // exactly, without tolerance. The other three pixels are left as the bitmap was made, and
    // count as black.
    setRgb(b, 0, 0, 0x000001);
    ASSERT_EQ(upload("M3importTexture16", b), Val(0));
    Image image = textureImage(texture);
    EXPECT_EQ(image.at(0, 1)[3], 255);
    EXPECT_EQ(image.at(1, 1)[3], 0);
    EXPECT_EQ(image.at(1, 0)[3], 0);
}

// In an 8-bit bitmap transparency goes by index 0, and the colour of that palette entry becomes
// the texture's key with keying turned on. This differs from the 24-bit path, which applies a key
// but leaves keyOn at 0.
TEST_F(BitmapUpload, EightBitIndexZeroIsTransparentAndGivesTheKey) {
    std::vector<std::uint8_t> palette(768, 0);
    for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<std::uint8_t>(i);  // red ramp
    palette[0] = palette[1] = palette[2] = 255;                                   // entry 0 white
    // Palette entries are three bytes, red first, so this is the green byte of entry 5. With red 5
    // from the ramp the entry reads 0x057700, a colour that reveals swapped channels.
    palette[3 * 5 + 1] = 0x77;
    // 16 by 16 is within the rule for 8-bit sizes, so the image is not rescaled and single pixels
    // can be compared. Index 200 in bitmap row 15 comes back as red 0xC8 in texture row 0.
    Root b = bitmap8(16, 16, palette);
    *pixel(b, 0, 0) = 5;
    *pixel(b, 1, 0) = 0;
    *pixel(b, 2, 15) = 200;
    texture->changed = 0;
    ASSERT_EQ(upload("M3updateTexture", b), Val(0));
    Image image = textureImage(texture);
    ASSERT_EQ(image.width, 16);
    EXPECT_EQ(rgbOf(image.at(0, 15)), 0x057700u);
    EXPECT_EQ(image.at(0, 15)[3], 255);
    EXPECT_EQ(rgbOf(image.at(1, 15)), 0xFFFFFFu);  // entry 0's colour, yet transparent
    EXPECT_EQ(image.at(1, 15)[3], 0);
    EXPECT_EQ(rgbOf(image.at(2, 0)), 0xC80000u);
    EXPECT_EQ(texture->keyOn, 1);
    EXPECT_EQ(texture->keyRed, 255);
    EXPECT_EQ(texture->keyGreen, 255);
    EXPECT_EQ(texture->keyBlue, 255);
    EXPECT_EQ(texture->changed, 1);

    // Again, nothing the frame groups by has changed.
    texture->changed = 0;
    // The same bitmap through another native: the texture is already loaded and already has this
    // key, so changed has to stay 0.
    ASSERT_EQ(upload("M3blitTexture", b), Val(0));
    EXPECT_EQ(texture->changed, 0);
}

TEST_F(BitmapUpload, RowsFollowTheStrideWithoutSkew) {
    // The size is already the texture's, so neither upload is conformed.
    Root b24 = bitmap24(5, 3);
    // Five pixels take 15 bytes, padded to 16. Code that took rows as packed would slip one byte
    // further with each row, which the different colour of each pixel brings out: (0, 0) is
    // 0x100110 and (4, 2) is 0x300150.
    ASSERT_EQ(info(b24).stride, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            setRgb(b24, x, y, 0x100000u * (y + 1) + 0x10u * (x + 1) + 0x0100);
    giveSize(5, 3);
    ASSERT_EQ(upload("M3updateTexture16", b24), Val(0));
    Image image = textureImage(texture);
    ASSERT_EQ(image.width, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(rgbOf(image.at(x, 2 - y)), 0x100000u * (y + 1) + 0x10u * (x + 1) + 0x0100);

    std::vector<std::uint8_t> palette(768);
    // The three channels of entry i all equal i, so the red byte read back is the index itself.
    // The indices written below run from 1 to 26 and so keep clear of the transparent index 0.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i / 3);  // grey ramp
    Root b8 = bitmap8(6, 3, palette);
    ASSERT_EQ(info(b8).stride, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) *pixel(b8, x, y) = static_cast<std::uint8_t>(10 * y + x + 1);
    // The texture is still 5 by 3 from the first half; without this call the 6 by 3 bitmap would
    // count as a new size and be conformed.
    giveSize(6, 3);
    ASSERT_EQ(upload("M3updateTexture", b8), Val(0));
    image = textureImage(texture);
    ASSERT_EQ(image.width, 6);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(image.at(x, 2 - y)[0], 10 * y + x + 1) << x << "," << y;
}

TEST_F(BitmapUpload, NewSizesOutsideTheRuleAreConformedOnEveryUpload) {
    // Size of the bitmap, then the size the texture must end with. The two sides are settled
    // together: 60 becomes 128 beside 100 but 256 beside 300, and a height of 4 is kept beside 2
    // but becomes 32 beside 3.
    struct Case {
        const char* native;
        int w, h;
        int bits;
        int expectW, expectH;
    } cases[] = {
        {"M3updateTexture", 100, 60, 8, 128, 128},
        {"M3updateTexture", 300, 60, 8, 512, 256},
        {"M3updateTexture", 8, 8, 8, 32, 32},  // 8-bit sides start at 16
        {"M3updateTexture", 16, 1024, 8, 16, 1024},
        {"M3updateTexture16", 2, 4, 24, 2, 4},  // 24-bit sides start at 2
        {"M3updateTexture16", 3, 4, 24, 32, 32},
    };
    std::vector<std::uint8_t> palette(768, 90);
    for (const Case& c : cases) {
        Root b = c.bits == 8 ? bitmap8(c.w, c.h, palette) : bitmap24(c.w, c.h);
        // In the second round the texture already has the conformed size, say 128 by 128, while
        // the bitmap is still 100 by 60. The upload must conform again rather than treat the
        // stored size as the bitmap's.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(upload(c.native, b), Val(0)) << c.native;
            EXPECT_EQ(texture->width, c.expectW) << c.w << "x" << c.h << " round " << round;
            EXPECT_EQ(texture->height, c.expectH) << c.w << "x" << c.h;
            Image image = textureImage(texture);
            EXPECT_EQ(image.width, c.expectW);
            EXPECT_EQ(image.height, c.expectH);
        }
    }
}

TEST_F(BitmapUpload, TheTextureObjectKeepsItsNameAndNewNamesAreDefined) {
    Root b = bitmap24(256, 256);
    setRgb(b, 3, 255, 0xABCDEF);
    ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
    const std::uint32_t name = texture->glName;
    EXPECT_EQ(texture->uploaded, 1);
    setRgb(b, 3, 255, 0x123456);
    ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
    EXPECT_EQ(texture->glName, name);
    EXPECT_EQ(rgbOf(textureImage(texture).at(3, 0)), 0x123456u);  // updated in place

    // The texture's size matches, but its name is new: the image must be
    // defined, not updated into nothing.
    Word other = 0;
    Texture* fresh = addTexture(s3d, &other);
    // Only the fields claim 256 by 256; the GL object has no image yet. A choice between defining
    // and updating made from these fields alone would go wrong here.
    fresh->width = fresh->height = 256;
    ASSERT_EQ(
        answer("M3updateTexture16", {Val::word(s3d.word()), Val::word(other), Val::word(b.word())}),
        Val(0));
    Image image = textureImage(fresh);
    ASSERT_EQ(image.width, 256);
    EXPECT_EQ(rgbOf(image.at(3, 0)), 0x123456u);

    // Another path left an image of another size in the object.
    texture->width = texture->height = 128;
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    std::vector<std::uint8_t> small(64 * 64 * 4, 0);
    // Puts a 64 by 64 image into the object while the fields say 128 by 128. Updating a 128 by 128
    // area of it is a GL error that leaves the old image, so the upload has to define the image
    // anew. The internal format 4 is the old way to ask for four components.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, small.data());
    Root half = bitmap24(128, 128);
    setRgb(half, 1, 127, 0x445566);
    ASSERT_EQ(upload("M3updateTexture16", half), Val(0));
    image = textureImage(texture);
    ASSERT_EQ(image.width, 128);
    EXPECT_EQ(rgbOf(image.at(1, 0)), 0x445566u);
}

TEST_F(BitmapUpload, WithoutACurrentContextTheMainOneIsMadeCurrent) {
    Root b = bitmap24(4, 4);
    setRgb(b, 0, 3, 0x336699);
    // Releases the current context. GL calls have no effect without one, so the upload must make a
    // context current before it touches the texture, and the read back below relies on that
    // context too.
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
    EXPECT_NE(wgl::getCurrentContext(), 0u);
    EXPECT_EQ(texture->uploaded, 1);
    EXPECT_EQ(rgbOf(textureImage(texture).at(0, 0)), 0x336699u);
}

TEST_F(BitmapUpload, FiltersAreSetOnTheObject) {
    Root b = bitmap24(4, 4);
    // Filter 0 goes first because it must leave no level 1. The same texture serves all rounds,
    // and a level defined for a later filter could still be found in the object.
    for (int filter : {0, 1, 2, 3}) {
        texture->filter = filter;
        ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
        glBindTexture(GL_TEXTURE_2D, texture->glName);
        GLint mag = 0, min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        // Indexed by the filter number. Magnification has no mipmap variants in GL, so filters 1
        // to 3 share GL_LINEAR there and differ only in this table.
        const GLint mins[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                              GL_LINEAR_MIPMAP_LINEAR};
        EXPECT_EQ(mag, filter == 0 ? GL_NEAREST : GL_LINEAR) << filter;
        EXPECT_EQ(min, mins[filter]) << filter;
        GLint level1 = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
        // Level 1 of a 4 by 4 image is 2 wide; a level that was never defined reports width 0.
        EXPECT_EQ(level1, filter == 0 ? 0 : 2) << "mipmaps for filter " << filter;
    }
}

TEST_F(BitmapUpload, RefusedArgumentsChangeNothing) {
    Root b24 = bitmap24(4, 4);
    std::vector<std::uint8_t> palette(768, 1);
    Root b8 = bitmap8(16, 16, palette);
    Root window(machine(), machine().newWindow(8, 8));
    // A live texture handle of a live session, but not of the session passed with it. It must be
    // refused for that mismatch alone.
    Root otherSession = newSession(true);
    Word foreign = 0;
    addTexture(otherSession, &foreign);
    Word released = 0;
    addTexture(s3d, &released);
    // Clearing word 0 of the handle's block turns it into a released handle, while the word naming
    // the block stays as it was.
    machine().store(tark::HandleOf(released), 0, 0);

    using namespace refusal_rows;
    const Val session = Val::word(s3d.word()), tex = Val::word(handle);
    // Each Refused holds the right value for its place and the named wrong ones to try there. The
    // second row gives session and texture as plain values, so only its bitmap varies.
    const Row<NoPlace> rows[] = {
        {"M3updateTexture16",
         {Refused{
              session,
              {{"nil session", Val()}, {"a session that is no session", Val::tuple({1, 2, 3, 4})}}},
          Refused{tex,
                  {{"nil texture", Val()},
                   {"another session's texture", Val::word(foreign)},
                   {"a released texture", Val::word(released)}}},
          Refused{Val::word(b24.word()),
                  {{"8-bit into the 24-bit native", Val::word(b8.word())},
                   {"a window", Val::word(window.word())},
                   {"an integer", Val(11)}}}}},
        {"M3updateTexture",
         {session, tex,
          Refused{
              Val::word(b8.word()),
              {{"nil bitmap", Val()}, {"24-bit into the 8-bit native", Val::word(b24.word())}}}}},
    };
    for (const Row<NoPlace>& row : rows) {
        eachRefusal(row.name, row.args, [&](const std::vector<Val>& args, const std::string& what) {
            texture->changed = 0;
            EXPECT_TRUE(answer(row.name, args).isNil()) << what;
            // No upload has succeeded yet in this test, so loaded must still be 0 after each
            // refusal.
            EXPECT_EQ(texture->loaded, 0) << what;
            EXPECT_EQ(texture->changed, 0) << what;
        });
    }

    // Records that do not hold together are refused before a byte is read.
    Word* record =
        machine().blockWords(tark::HandleOf(machine().fetch(tark::HandleOf(b24.word()), 2)));
    const Word stride = record[BitmapRecord::kStride], pixels = record[BitmapRecord::kPixels];
    // One word of the bitmap's record and the bad value put into it. A row of four pixels needs 12
    // bytes, so a stride of 11 is one too short. 12 bytes times 0x7FFFFFFF rows overflows 32 bits,
    // and must be refused all the same.
    struct Damage {
        const char* name;
        int word;
        Word value;
    } damages[] = {
        {"stride shorter than a row", BitmapRecord::kStride, 11},
        {"no pixel buffer (destroyed)", BitmapRecord::kPixels, 0},
        {"bits per pixel 16", BitmapRecord::kBits, 16},
        {"width 0", BitmapRecord::kWidth, 0},
        {"height past the buffer limit", BitmapRecord::kHeight, 0x7FFFFFFF},
    };
    for (const Damage& d : damages) {
        // Each damage is undone before the next, so every refusal has a single cause and the
        // record is whole again for the upload that must succeed.
        const Word saved = record[d.word];
        record[d.word] = d.value;
        EXPECT_TRUE(upload("M3updateTexture16", b24).isNil()) << d.name;
        record[d.word] = saved;
    }
    EXPECT_EQ(record[BitmapRecord::kStride], stride);
    EXPECT_EQ(record[BitmapRecord::kPixels], pixels);
    // Wider than any texture side.
    Root wide = bitmap24(kMaxImageSide + 1, 1);
    EXPECT_TRUE(upload("M3updateTexture16", wide).isNil());
    EXPECT_EQ(texture->loaded, 0);
    EXPECT_EQ(upload("M3updateTexture16", b24), Val(0));  // and the intact one works

    // After the session is destroyed its handle is still at hand, and the same upload that just
    // worked is refused.
    ASSERT_EQ(answer("M3destroy", {Val::word(s3d.word())}), Val(0));
    EXPECT_TRUE(upload("M3updateTexture16", b24).isNil());
}

// The same helpers over a software session. SetUp calls the grandparent's version on purpose: the
// direct parent's would create an OpenGL session and its texture first. TearDown is inherited.
class SoftwareBitmapUpload : public BitmapUpload {
protected:
    void SetUp() override {
        Draw2dTest::SetUp();
        s3d = newSession(false);  // M3create: a software session
        ASSERT_EQ(testing_support::SessionOf(machine(), s3d)->openGL, 0);
        texture = addTexture(s3d, &handle);
    }
};

TEST_F(SoftwareBitmapUpload, SoftwareSessionsGetTheirRgbCopy) {
    Root b = bitmap24(32, 32);
    setRgb(b, 0, 31, 0x112233);
    setRgb(b, 31, 0, 0x445566);
    ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
    ASSERT_NE(texture->softPixels, nullptr);
    EXPECT_EQ(texture->working, nullptr);
    // No GL object is made here; the copy in softPixels is the whole result.
    EXPECT_EQ(texture->uploaded, 0);
    EXPECT_EQ(rgbOf(texture->softPixels), 0x112233u);  // bottom row first
    // Three bytes a pixel without padding: the bitmap's top right corner is pixel 31 * 32 + 31 =
    // 1023, the last one of the copy.
    EXPECT_EQ(rgbOf(texture->softPixels + 3 * (31 * 32 + 31)), 0x445566u);

    // Every size goes through the software rule: 16 is not one of its sides.
    std::vector<std::uint8_t> palette(768, 40);
    Root b8 = bitmap8(16, 16, palette);
    ASSERT_EQ(upload("M3updateTexture", b8), Val(0));
    EXPECT_EQ(texture->width, 32);
    EXPECT_EQ(texture->height, 32);
    EXPECT_EQ(texture->softPixels[0], 40);
}

TEST_F(BitmapUpload, TheServiceWorksLikeANativeOfAnotherModule) {
    const int w = 3, h = 2;
    // Unlike bitmaps, the service takes packed rows, red first, top row first. The first pixel 1,
    // 2, 3 therefore lands in texture row 1, and the last, 16, 17, 18, reads as 0x101112 in row 0.
    const std::uint8_t rgb[w * h * 3] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                         10, 11, 12, 13, 14, 15, 16, 17, 18};
    auto service = machine().services()->TextureUpdateService;
    const int depth = machine().depth();
    machine().push(s3d.word());
    machine().push(handle);
    ASSERT_EQ(service(&machine(), rgb, w, h), 0);
    EXPECT_EQ(machine().depth(), depth + 1);
    EXPECT_EQ(machine().pop(), handle);
    Image image = textureImage(texture);
    ASSERT_EQ(image.width, 3);  // no size rule
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(rgbOf(image.at(0, 1)), 0x010203u);  // the top row is the last
    EXPECT_EQ(rgbOf(image.at(2, 0)), 0x101112u);
    EXPECT_EQ(image.at(2, 0)[3], 255);
    EXPECT_EQ(texture->loaded, 1);

    // The service returns 0 for refusals as well; what tells them apart is the nil left on the
    // stack in place of the handle. Both arguments must be consumed even then, and the 3 by 2
    // texture from above must survive. The buffer holds just 18 bytes, so the large sizes have to
    // be turned down before any pixel is read.
    struct Case {
        const char* name;
        Val session, tex;
        const std::uint8_t* pixels;
        int w, h;
    } cases[] = {
        {"nil session", Val(), Val::word(handle), rgb, w, h},
        {"nil texture", Val::word(s3d.word()), Val(), rgb, w, h},
        {"no pixels", Val::word(s3d.word()), Val::word(handle), nullptr, w, h},
        {"width 0", Val::word(s3d.word()), Val::word(handle), rgb, 0, h},
        {"negative height", Val::word(s3d.word()), Val::word(handle), rgb, w, -2},
        {"bytes past 32 bits", Val::word(s3d.word()), Val::word(handle), rgb, 65536, 65536},
        {"a side past the largest", Val::word(s3d.word()), Val::word(handle), rgb,
         kMaxImageSide + 1, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(machine().pushVal(c.session), 0);
        ASSERT_EQ(machine().pushVal(c.tex), 0);
        ASSERT_EQ(service(&machine(), c.pixels, c.w, c.h), 0) << c.name;
        EXPECT_EQ(machine().depth(), depth + 1) << c.name;
        EXPECT_EQ(machine().pop(), tark::NIL_VALUE) << c.name;
        EXPECT_EQ(texture->width, 3) << c.name;
    }
}

TEST(UploadConversion, TwoPixelStepsGiveTheSameBytes) {
    std::mt19937 random(1234);
    int keyed = 0;
    // Widths from 0 to 69 cover the empty row, the single pixel, and both even and odd counts,
    // where the last pixel has no partner.
    for (int width = 0; width < 70; ++width) {
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * 3);
        for (auto& byte : bgr)
            byte = static_cast<std::uint8_t>(random() % 2);  // small values: keys match often
        const std::uint8_t key[3] = {static_cast<std::uint8_t>(random() % 2),
                                     static_cast<std::uint8_t>(random() % 2),
                                     static_cast<std::uint8_t>(random() % 2)};
        std::vector<std::uint8_t> scalar(width * 4 + 8, 0xCC), packed(width * 4 + 8, 0xCC);
        ConvertBgrRow(bgr.data(), scalar.data(), width, key);
        ConvertBgrRowSse2(bgr.data(), packed.data(), width, key);
        EXPECT_EQ(scalar, packed) << "width "
                                  << width;  // including the untouched bytes after the row
        for (int x = 0; x < width; ++x) {
            // Pins the plain conversion to the input, since two converters that agree could still
            // share a mistake.
            EXPECT_EQ(scalar[4 * x], bgr[3 * x + 2]);
            keyed += scalar[4 * x + 3] == 0;
        }
    }
    // The widths add up to 2415 pixels, and one in eight should match a key of three random bits,
    // about 300. The fixed seed repeats the same data on each run.
    EXPECT_GT(keyed, 100);  // the key cases were met
}

TEST_F(BitmapUpload, BothConversionsGiveTheSameTexture) {
    Root b = bitmap24(33, 16);  // an odd width exercises the last single pixel
    std::mt19937 random(99);
    // About half of the pixels are black, the key of a texture that was never keyed, so
    // transparent and opaque pixels mix within the pairs.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 33; ++x) setRgb(b, x, y, random() % 2 ? 0 : random() & 0xFFFFFF);
    giveSize(33, 16);
    const std::uint8_t saved = gSse2Available;
    std::vector<std::uint8_t> images[2];
    for (int sse2 = 0; sse2 < 2; ++sse2) {
        // The upload picks its row converter by this flag: round 0 takes the plain one, round 1
        // the SSE2 one.
        gSse2Available = static_cast<std::uint8_t>(sse2);
        ASSERT_EQ(upload("M3updateTexture16", b), Val(0));
        images[sse2] = textureImage(texture).rgba;
    }
    gSse2Available = saved;
    // Checked first, because two empty images would also compare equal.
    ASSERT_EQ(images[0].size(), 33u * 16 * 4);
    EXPECT_EQ(images[0], images[1]);
}

}  // namespace
