/*
 * Takes a Texture from raw pixels to something drawable and checks what each stage leaves behind.
 * An image starts in source, ApplyEffects consumes it and leaves the result in working, and Upload
 * turns that into a GL object or, in a software session, into RGB bytes in softPixels. The stages
 * have to run in that order, because Upload without a working image discards the earlier result.
 * The constructor argument picks the session kind, 1 for OpenGL and 0 for software, and with it
 * the rule for accepted sizes. GL results are read back from the bound texture, and the last tests
 * cover uploads with no current context.
 */
#include "scene/texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl_context_support.h"
#include "render/gl/texture_objects.h"
#include "scene/object_type.h"
#include "support/image_files_support.h"
#include "support/module_support.h"
#include "support/opened_file_support.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"

namespace {

using testing_support::OpenedFile;

// Pixel (x, y) = (x, y, x + y, 200): every pixel tells where it came from.
RgbaPixels gradient(int w, int h) {
    // Allocated with malloc because the buffer is handed over to a Texture, whose source is
    // released with std::free.
    auto* p = static_cast<RgbaPixels>(std::malloc(static_cast<std::size_t>(w) * h * 4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint8_t* q = p + 4 * (y * w + x);
            // Coordinates past 255 wrap: column 300 is stored as 44. Checks on wide images have to
            // apply the same cast.
            q[0] = static_cast<std::uint8_t>(x), q[1] = static_cast<std::uint8_t>(y);
            q[2] = static_cast<std::uint8_t>(x + y), q[3] = 200;
        }
    return p;
}

// Takes the place of Load: the old image is freed, the new one is owned by the texture, and size
// and loaded flag are set to match it.
void giveSource(Texture& t, int w, int h) {
    std::free(t.source);
    t.source = gradient(w, h);
    t.width = w;
    t.height = h;
    t.loaded = 1;
}

TEST(Texture, NewTextureStartsEmpty) {
    Texture t(0);
    EXPECT_EQ(t.type, kObjTexture);
    EXPECT_EQ(t.filter, -1);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.working, nullptr);
    EXPECT_EQ(t.uploaded, 0);
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.changed, 1);
    EXPECT_EQ(t.pending, 1);
    EXPECT_EQ(t.keyOn, 0);
    // Lowered by hand, as it starts at 1 and would otherwise hide whether the setter raises it.
    t.pending = 0;
    t.SetFileName("a.png");
    EXPECT_EQ(t.fileName, "a.png");
    EXPECT_EQ(t.pending, 1);
    t.pending = 0;
    t.AssignFileName(std::string("%X%b.png"));
    EXPECT_EQ(t.fileName, "%X%b.png");
    EXPECT_EQ(t.pending, 1);
}

struct SizeCase {
    bool openGL;
    int w, h;
    int expectW, expectH;
};

// GoogleTest prints parameters through this operator, so a failing case reads "gl 100x60" and not
// as raw bytes.
std::ostream& operator<<(std::ostream& o, const SizeCase& c) {
    return o << (c.openGL ? "gl " : "soft ") << c.w << "x" << c.h;
}

class SizeRule : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeRule, ConformsSourceAndSamplesNearest) {
    const SizeCase& c = GetParam();
    Texture t(c.openGL ? 1 : 0);
    giveSource(t, c.w, c.h);
    ASSERT_TRUE(t.ConformSourceSize());
    ASSERT_EQ(t.width, c.expectW);
    ASSERT_EQ(t.height, c.expectH);
    // The predicate and the resize must agree: a size is accepted exactly when conforming leaves
    // it unchanged.
    EXPECT_EQ(TextureSizeAccepted(c.w, c.h, c.openGL), c.w == c.expectW && c.h == c.expectH);
    // Every destination pixel is source pixel (x * w / W, y * h / H).
    for (int y = 0; y < t.height; y += 7)
        for (int x = 0; x < t.width; x += 5) {
            const std::uint8_t* p = t.source + 4 * (y * t.width + x);
            // Integer division picks the nearest source pixel at or before the exact position:
            // from 100 to 128 columns, x = 5 gives 500 / 128 = 3.
            const int sx = x * c.w / t.width, sy = y * c.h / t.height;
            // The cast repeats the wrap of the gradient: from 2000 to 512 columns, x = 100 samples
            // column 390, stored as 134.
            ASSERT_EQ(p[0], static_cast<std::uint8_t>(sx)) << x << "," << y;
            ASSERT_EQ(p[1], static_cast<std::uint8_t>(sy)) << x << "," << y;
            ASSERT_EQ(p[3], 200);
        }
    EXPECT_EQ(t.loaded, 1);
}

// In the rows that change, the longer side goes up to a power of two within 32 to 512, and the
// shorter becomes equal to it up to a ratio of 2, or half of it beyond. So 300x150 gives 512x512
// but 300x149 gives 512x256. Sizes kept as they are differ by session: OpenGL takes 32x512 but not
// 1024x1024, software the reverse.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeRule,
    ::testing::Values(SizeCase{true, 256, 256, 256, 256}, SizeCase{true, 32, 512, 32, 512},
                      SizeCase{true, 512, 32, 512, 32}, SizeCase{false, 32, 512, 256, 512},
                      SizeCase{false, 512, 32, 512, 256}, SizeCase{true, 100, 60, 128, 128},
                      SizeCase{false, 100, 60, 128, 128}, SizeCase{true, 64, 16, 64, 32},
                      SizeCase{false, 16, 64, 32, 64}, SizeCase{true, 16, 16, 32, 32},
                      SizeCase{false, 1, 1, 32, 32}, SizeCase{true, 1024, 1024, 512, 512},
                      SizeCase{false, 1024, 1024, 1024, 1024},
                      SizeCase{false, 1024, 512, 1024, 512}, SizeCase{true, 1024, 512, 512, 512},
                      SizeCase{false, 2000, 10, 512, 256}, SizeCase{false, 64, 128, 64, 128},
                      SizeCase{false, 64, 256, 128, 256}, SizeCase{true, 64, 256, 64, 256},
                      SizeCase{false, 32, 32, 32, 32}, SizeCase{true, 33, 33, 64, 64},
                      SizeCase{true, 300, 150, 512, 512}, SizeCase{true, 300, 149, 512, 256}));

TEST(Texture, ConformWorkingUsesTheSoftwareRule) {
    // An OpenGL texture on purpose: its source rule would keep 32x512, so the widening to 256
    // shows that the working image follows the other rule.
    Texture t(1);
    t.working = gradient(32, 512);
    t.width = 32;
    t.height = 512;
    ASSERT_TRUE(t.ConformWorkingSize());
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 512);
    // With no image there is nothing to conform: the call reports failure and loaded stays 0.
    Texture none(0);
    EXPECT_FALSE(none.ConformSourceSize());
    EXPECT_EQ(none.loaded, 0);
}

TEST(Texture, SoftwareUploadKeepsRgbAndDropsWorking) {
    Texture t(0);
    giveSource(t, 32, 64);
    ASSERT_TRUE(t.ApplyEffects());
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.pending, 0);
    t.Upload();
    EXPECT_EQ(t.working, nullptr);
    EXPECT_EQ(t.uploaded, 0);
    ASSERT_NE(t.softPixels, nullptr);
    // Three bytes per pixel here, the alpha being dropped. Pixel (7, 40) holds 7, 40 and their sum
    // 47.
    const std::uint8_t* p = t.softPixels + 3 * (40 * 32 + 7);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 40);
    EXPECT_EQ(p[2], 47);
    // A second upload without an image leaves no copy behind.
    t.Upload();
    EXPECT_EQ(t.softPixels, nullptr);
}

TEST(Texture, SetFilterAcceptsOnlyZeroToTwo) {
    Texture t(0);
    // Ends on 1, so that the refused values below are seen to leave the last accepted one, and -1
    // cannot bring back the initial state.
    for (int f : {0, 2, 1}) {
        t.SetFilter(f);
        EXPECT_EQ(t.filter, f);
    }
    t.SetFilter(3);
    t.SetFilter(-1);
    EXPECT_EQ(t.filter, 1);
}

// The helpers ask about whichever texture is bound, so a test binds its own, usually through
// BindTextureGL, before reading.
class TextureUpload : public GLContextTest {
protected:
    // Level 0 of the bound texture, and the size of a level (0 x 0 if none).
    static std::vector<std::uint8_t> level0(int w, int h) {
        // The size must be that of the real level: glGetTexImage writes the whole level without
        // knowing how long the buffer is.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static int levelWidth(int level) {
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    static GLint param(GLenum name) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    }
    static void prepare(Texture& t, int w, int h) {
        giveSource(t, w, h);
        // A failure here returns from this helper only, before the upload; the calling test goes
        // on.
        ASSERT_TRUE(t.ApplyEffects());
        t.Upload();
    }
};

TEST_F(TextureUpload, FiltersAndMipmapLevels) {
    struct Case {
        int filter;
        GLint mag, min;
        bool mipmaps;
    };
    const Case cases[] = {
        {-1, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, true},  // GL defaults left alone
        {0, GL_NEAREST, GL_NEAREST, false},
        {1, GL_LINEAR, GL_LINEAR, true},
        {2, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, true},
        {3, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true},  // set directly: SetFilter refuses 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Texture t(1);
        t.filter = c.filter;
        prepare(t, 64, 32);
        ASSERT_EQ(t.uploaded, 1);
        EXPECT_EQ(t.working, nullptr);
        EXPECT_TRUE(glIsTexture(t.glName));
        // Unbound first, so that the parameters read below can only come from what BindTextureGL
        // binds.
        glBindTexture(GL_TEXTURE_2D, 0);
        BindTextureGL(t);
        EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(levelWidth(0), 64);
        // Each level halves the one before: 64 gives 32 at level 1 and 1 at level 6. Without
        // mipmaps GL reports width 0 for both.
        EXPECT_EQ(levelWidth(1), c.mipmaps ? 32 : 0);
        EXPECT_EQ(levelWidth(6), c.mipmaps ? 1 : 0);
        const std::vector<std::uint8_t> img = level0(64, 32);
        const std::uint8_t* p = &img[4 * (20 * 64 + 50)];
        EXPECT_EQ(p[0], 50);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 70);
        EXPECT_EQ(p[3], 200);
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(env, GL_MODULATE);
    }
    // GL holds an error until it is read, so one check after the loop covers all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureUpload, KeyColourLeavesTransparentBlackTexels) {
    Texture t(1);
    t.SetName("%A0000FF10%key.png");  // key: red FF, tolerance 0x10
    giveSource(t, 32, 32);
    std::uint8_t* keyed = t.source + 4 * (3 * 32 + 4);
    // Each channel is 5 away from the key FF, 00, 00, within the tolerance of 16.
    keyed[0] = 250, keyed[1] = 5, keyed[2] = 5;
    ASSERT_TRUE(t.ApplyEffects());
    EXPECT_EQ(t.keyOn, 1);
    EXPECT_EQ(t.keyRed, 0xFF);
    EXPECT_EQ(t.keyTolerance, 0x10);
    t.Upload();
    BindTextureGL(t);
    const std::vector<std::uint8_t> img = level0(32, 32);
    const std::uint8_t* p = &img[4 * (3 * 32 + 4)];
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    // The neighbour (5, 3) has red 5, 250 away from the key, so it keeps its colour and its alpha
    // of 200.
    const std::uint8_t* q = &img[4 * (3 * 32 + 5)];
    EXPECT_EQ(q[0], 5);
    EXPECT_EQ(q[3], 200);
}

TEST_F(TextureUpload, SetFilterReuploadsTheSameImage) {
    Texture t(1);
    t.filter = 1;
    prepare(t, 32, 64);
    const GLuint first = t.glName;
    t.SetFilter(0);
    ASSERT_EQ(t.uploaded, 1);
    // GL may hand out the freed name again, and then it rightly names a texture; only a different
    // new name with the old one still alive is a leak.
    EXPECT_FALSE(first != t.glName && glIsTexture(first)) << "old object left behind";
    BindTextureGL(t);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // Filter 1 had built mipmaps; filter 0 must leave none of them on the object.
    EXPECT_EQ(levelWidth(1), 0);
    const std::vector<std::uint8_t> img = level0(32, 64);
    // Row 60 still holds green 60, although the first upload had already released source and
    // working.
    EXPECT_EQ(img[4 * (60 * 32 + 31) + 1], 60);
    EXPECT_EQ(t.working, nullptr);

    // A texture that is not loaded only stores the value.
    t.loaded = 0;
    t.SetFilter(2);
    BindTextureGL(t);
    EXPECT_EQ(t.filter, 2);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(TextureUpload, UploadWithoutImageDropsTheOldObject) {
    Texture t(1);
    prepare(t, 32, 32);
    const GLuint name = t.glName;
    ASSERT_TRUE(glIsTexture(name));
    // The first upload used up the working image, so this one has nothing to send and must give up
    // the object as well.
    t.Upload();
    EXPECT_EQ(t.uploaded, 0);
    EXPECT_FALSE(glIsTexture(name));
    glBindTexture(GL_TEXTURE_2D, 0);
    // In this kind of context, binding a deleted name would create a new, empty object under it.
    // The binding has to stay 0.
    t.glName = name;  // a stale name must not be bound
    BindTextureGL(t);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(TextureUpload, DeletingTheTextureDeletesItsObject) {
    GLuint name = 0;
    {
        Texture t(1);
        prepare(t, 32, 32);
        // Copied out, because the name is needed after the texture has gone at the end of the
        // block.
        name = t.glName;
        ASSERT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureUpload, WithoutAnyContextNothingIsUploaded) {
    Texture t(1);
    giveSource(t, 32, 32);
    ASSERT_TRUE(t.ApplyEffects());
    releaseCurrent();
    t.Upload();  // no current context and no main context
    EXPECT_EQ(t.uploaded, 0);
    ASSERT_NE(t.working, nullptr);  // kept for a later upload
    makeCurrent();
    // No second ApplyEffects is needed: the working image outlived the failed attempt.
    t.Upload();
    EXPECT_EQ(t.uploaded, 1);
    EXPECT_TRUE(glIsTexture(t.glName));
}

// The whole preparation a creator runs: a file of each format under a name
// with a filter prefix, loaded from the part after the prefix, filtered and
// uploaded into either kind of session.
TEST_F(TextureUpload, EachFormatLoadsFilteredIntoBothSessions) {
    const int side = 32;
    // Three distinct values, so that any exchange of channels shows. The image is flat, so the row
    // order of a format plays no part.
    const std::uint8_t red = 200, green = 40, blue = 10;
    image_files::Bytes rgb;
    for (int i = 0; i < side * side; i++) rgb.insert(rgb.end(), {red, green, blue});
    // BMP stores each pixel blue first.
    image_files::Bytes bgr;
    for (int i = 0; i < side * side; i++) bgr.insert(bgr.end(), {blue, green, red});
    image_files::PngSpec png;
    png.width = png.height = side;
    png.rows = rgb;
    image_files::writePng(image_files::tempPath("prep.png"), png);
    image_files::writeJpeg(image_files::tempPath("prep.jpg"), side, side, 3, rgb);
    image_files::writeFile(image_files::tempPath("prep.bmp"),
                           image_files::bmpBytes(side, side, 24, bgr));
    for (const char* file : {"prep.png", "prep.jpg", "prep.bmp"}) {
        for (std::uint8_t gl : {0, 1}) {
            SCOPED_TRACE(std::string(file) + (gl ? " gl" : " soft"));
            const std::string name = std::string("%X%") + file;
            Texture t(gl);
            t.filter = 1;
            t.SetName(name.c_str());
            t.SetFileName(name.c_str());
            // The texture keeps the prefixed name, from which the filter is taken, while the file
            // on disk lacks the prefix: substr(3) cuts off "%X%".
            ASSERT_TRUE(t.Load(OpenedFile(image_files::tempPath(name.substr(3)))));
            ASSERT_TRUE(t.ApplyEffects());
            t.Upload();
            ASSERT_EQ(t.width, side);
            ASSERT_EQ(t.height, side);
            std::vector<std::uint8_t> texel(4);
            if (gl) {
                ASSERT_EQ(t.uploaded, 1);
                BindTextureGL(t);
                const std::vector<std::uint8_t> img = level0(side, side);
                // Texel 100 is (4, 3) in rows of 32; it starts at byte 400 here and at byte 300 in
                // the RGB copy.
                texel.assign(img.begin() + 4 * 100, img.begin() + 4 * 101);
                EXPECT_EQ(texel[3], 255);
            } else {
                ASSERT_NE(t.softPixels, nullptr);
                texel.assign(t.softPixels + 3 * 100, t.softPixels + 3 * 101);
            }
            // X turned (R, G, B) into (G, B, R); JPEG is near, not exact.
            const int tolerance = std::string(file).ends_with(".jpg") ? 4 : 0;
            EXPECT_NEAR(texel[0], green, tolerance);
            EXPECT_NEAR(texel[1], blue, tolerance);
            EXPECT_NEAR(texel[2], red, tolerance);
            EXPECT_EQ(t.loaded, 1);
            EXPECT_EQ(t.pending, 0);
            EXPECT_EQ(t.source, nullptr);
            EXPECT_EQ(t.working, nullptr);
        }
    }
}

// With the module loaded there is a main context: an upload with none
// current makes it current rather than losing the image.
class MainContextUpload : public testing_support::ModuleTest {};

TEST_F(MainContextUpload, UploadWithNoContextUsesTheMainOne) {
    if (!gMainContext.glContext) GTEST_SKIP() << "no main OpenGL context on this machine";
    // Clears the current context, so that the upload has to find the main one by itself.
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    {
        Texture t(1);
        giveSource(t, 32, 32);
        ASSERT_TRUE(t.ApplyEffects());
        t.Upload();
        EXPECT_EQ(t.uploaded, 1);
        EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
        EXPECT_TRUE(glIsTexture(t.glName));
        // Cleared again before the block ends, so that the destructor too has to make the main
        // context current; the check after the block sees it.
        ASSERT_TRUE(wgl::makeCurrent(0, 0));
        // Its end deletes the object under the main context again.
    }
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
}

}  // namespace
