// The call-script built-in @font, used by the text native on a bitmap.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun runTark(const std::string& text, const std::string& options) {
    const std::string path = testing::TempDir() + "tark_font_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".tark";
    std::ofstream(path) << text;
    const std::string cmd = std::string(TARK_TOOL) + " " + options + " run " + path + " 2>&1";
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Pixels of an RGB PNG that are not black, or -1 when it cannot be read.
long inkedPixels(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    pixels.resize(static_cast<std::size_t>(w) * h * 3);
    rows.resize(static_cast<std::size_t>(h));
    for (int i = 0; i < h; i++) rows[i] = &pixels[static_cast<std::size_t>(i) * w * 3];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    long n = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) n += pixels[i] || pixels[i + 1] || pixels[i + 2];
    return n;
}

TEST(TarkFontBuiltin, FontsDrawTextOnBitmaps) {
    const std::string png = testing::TempDir() + "tark_font_text.png";
    std::remove(png.c_str());
    ToolRun r = runTark("f = @font(16)\n"
                    "b = @bitmap(60 20)\n"
                    "expect _SDRAWtext(b f 2 2 0 16777215 \"Tark\") == b\n"
                    "@save(b \"" + png + "\")\n",
                    "--software");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(inkedPixels(png), 20);
    std::remove(png.c_str());

    for (const char* bad : {"@font(0)\n", "@font(\"big\")\n", "@font(3 4)\n"}) {
        ToolRun b = runTark(bad, "");
        EXPECT_EQ(b.status, 2) << bad;
        EXPECT_NE(b.out.find("@font: "), std::string::npos) << b.out;
    }
}

}  // namespace
