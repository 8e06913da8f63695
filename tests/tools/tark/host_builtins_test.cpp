// The call-script built-ins over the machine's bitmaps and windows.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ScriptRun {
    int status;
    std::string out;
};

ScriptRun runScript(const std::string& text, const std::string& options) {
    const std::string path = testing::TempDir() + "tark_builtins_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".tark";
    std::ofstream(path) << text;
    std::string cmd = std::string(TARK_TOOL) + " " + options + " run " + path + " 2>&1";
    ScriptRun r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The RGB pixel (x, y) of a PNG file, or -1.
long pngPixel(const std::string& path, int x, int y, int* width = nullptr) {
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
    if (width) *width = w;
    pixels.resize(static_cast<std::size_t>(w) * h * 3);
    rows.resize(static_cast<std::size_t>(h));
    for (int i = 0; i < h; i++) rows[i] = &pixels[static_cast<std::size_t>(i) * w * 3];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    const png_byte* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
    return p[0] << 16 | p[1] << 8 | p[2];
}

TEST(TarkHostBuiltins, SurfacesPresentedInAWindowAreSavedAsPng) {
    for (const char* options : {"", "--software"}) {
        SCOPED_TRACE(options);
        const std::string png = testing::TempDir() + "tark_builtins_frame.png";
        std::remove(png.c_str());
        ScriptRun r = runScript("w = @window(40 30)\n"
                          "s = _CRsurface(@channel() 16 8)\n"
                          "expect _GETsurfaceSize(s) == [16 8]\n"
                          "_FILLsurface(s 255)\n"
                          "expect _BLTsurface(w 10 5 s 0 0 16 8) == w\n"
                          "@save(w \"" + png + "\")\n",
                          options);
        ASSERT_EQ(r.status, 0) << r.out;
        int width = 0;
        EXPECT_EQ(pngPixel(png, 10, 5, &width), 0xFF0000);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(pngPixel(png, 25, 12), 0xFF0000);
        EXPECT_EQ(pngPixel(png, 9, 5), 0);
        EXPECT_EQ(pngPixel(png, 26, 12), 0);
        std::remove(png.c_str());
    }
}

TEST(TarkHostBuiltins, BitmapsAndBadArguments) {
    const std::string png = testing::TempDir() + "tark_builtins_bitmap.png";
    ScriptRun r = runScript("b = @bitmap(4 3)\n"
                      "s = _CRsurface(@channel() 4 3)\n"
                      "_FILLsurface(s 65280)\n"
                      "expect _Surface2Bitmap(b 0 0 s 0 0 4 3 -1) == b\n"
                      "@save(b \"" + png + "\")\n",
                      "--software");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pngPixel(png, 3, 2), 0x00FF00);
    std::remove(png.c_str());

    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"@bitmap(0 3)\n", "@bitmap: cannot make a bitmap of that size"},
        {"@bitmap(3)\n", "@bitmap: takes a width and a height"},
        {"@window(\"a\" 3)\n", "@window: takes a width and a height"},
        {"@save(1 \"x.png\")\n", "@save: not a bitmap or window object"},
        {"@save(@bitmap(2 2))\n", "@save: takes an object and a file name"},
    };
    for (const Case& c : cases) {
        ScriptRun bad = runScript(c.script, "");
        EXPECT_EQ(bad.status, 2) << c.script;
        EXPECT_NE(bad.out.find(c.message), std::string::npos) << bad.out;
    }
}

}  // namespace
