// Texture::Load over the image formats: the reader is chosen by content,
// and a failed load leaves no image behind.
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "image/image_reader.h"
#include "scene/texture.h"
#include "support/image_files_support.h"
#include "support/opened_file_support.h"

namespace {

using testing_support::OpenedFile;

using image_files::Bytes;
using image_files::Rgba;
using image_files::tempPath;
using image_files::writeTemp;

Rgba at(const Texture& t, int x, int y) { return image_files::rgbaAt(t.source, t.width, x, y); }

image_files::PngSpec png(int w, int h, int colourType, int depth, Bytes rows) {
    image_files::PngSpec s;
    s.width = w, s.height = h, s.colourType = colourType, s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

TEST(TextureLoad, ReadersAreChosenByContentNotName) {
    Bytes rgb(8 * 8 * 3, 180);
    image_files::writeJpeg(tempPath("really_a_jpeg.bmp"), 8, 8, 3, rgb);
    image_files::writePng(tempPath("really_a_png.jpg"),
                          png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4}));
    const std::string bmp =
        writeTemp("really_a_bmp.png",
                  image_files::bmpBytes(2, 2, 24, image_files::padRows(Bytes(12, 60), 2, 2, 3)));
    for (const std::string& path :
         {tempPath("really_a_jpeg.bmp"), tempPath("really_a_png.jpg"), bmp}) {
        SCOPED_TRACE(path);
        Texture t(0);
        ASSERT_TRUE(t.Load(OpenedFile(path)));
        EXPECT_EQ(t.loaded, 1);
        EXPECT_EQ(t.width, 32);  // brought to the smallest accepted size
        EXPECT_EQ(t.height, 32);
        ASSERT_NE(t.source, nullptr);
    }
    Texture t(0);
    ASSERT_TRUE(t.Load(OpenedFile(tempPath("really_a_jpeg.bmp"))));
    EXPECT_NEAR(at(t, 31, 31).r, 180, 3);
}

TEST(TextureLoad, FailureLeavesNoImageBehind) {
    const std::string good =
        writeTemp("good24.bmp", image_files::bmpBytes(64, 64, 24, Bytes(64 * 64 * 3, 33)));
    Texture t(0);
    ASSERT_TRUE(t.Load(OpenedFile(good)));
    ASSERT_TRUE(t.ApplyEffects());
    t.Upload();
    ASSERT_NE(t.softPixels, nullptr);
    ASSERT_TRUE(t.Load(OpenedFile(good)));  // an image and a software copy
    // A JPEG whose size is read before it fails, then a bad BMP.
    image_files::writeJpeg(tempPath("wide2.jpg"), 16385, 1, 1, Bytes(16385, 50));
    EXPECT_FALSE(t.Load(OpenedFile(tempPath("wide2.jpg"))));
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.working, nullptr);
    EXPECT_EQ(t.softPixels, nullptr);
    EXPECT_FALSE(t.ApplyEffects());
    // And it loads again afterwards.
    EXPECT_TRUE(t.Load(OpenedFile(good)));
    EXPECT_EQ(at(t, 5, 5), (Rgba{33, 33, 33, 255}));
}

// What the package opened nothing for is no image: every reader refuses it,
// and a texture that held an image is left with none. (Which files open is
// the package's rule: tests/kestgl/host/package_file_test.cpp.)
TEST(TextureLoad, NothingOpenLoadsNothing) {
    const std::string good =
        writeTemp("good8.bmp", image_files::bmpBytes(8, 8, 24, Bytes(8 * 8 * 3, 90)));
    for (const ImageFormat& format : kImageFormats) {
        DecodedImage image;
        EXPECT_FALSE(format.load(PackageFile(), SizeRule::Software, &image)) << format.name;
    }
    Texture t(0);
    ASSERT_TRUE(t.Load(OpenedFile(good)));
    EXPECT_FALSE(t.Load(PackageFile()));
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.source, nullptr);
    EXPECT_EQ(t.width, 0);
}

}  // namespace
