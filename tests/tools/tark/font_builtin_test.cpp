// The call-script built-in @font, used by the text native on a bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/image_files_support.h"
#include "tark_run_support.h"

namespace {

using tark_run::script;

// Pixels of an RGB PNG that are not black, or -1 when it cannot be read.
long inkedPixels(const std::string& path) {
    int w = 0, h = 0;
    const image_files::Bytes rgb = image_files::readPng(path, &w, &h);
    if (rgb.empty()) return -1;
    long n = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] || rgb[i + 1] || rgb[i + 2];
    return n;
}

TEST(TarkFontBuiltin, FontsDrawTextOnBitmaps) {
    const std::string png = image_files::tempPath("tark_font_text.png");
    std::remove(png.c_str());
    tark_run::Outcome r = script(
        "f = @font(16)\n"
        "b = @bitmap(60 20)\n"
        "expect _SDRAWtext(b f 2 2 0 16777215 \"Tark\") == b\n"
        "@save(b \"" +
            png + "\")\n",
        "--software");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(inkedPixels(png), 20);
    std::remove(png.c_str());

    for (const char* bad : {"@font(0)\n", "@font(\"big\")\n", "@font(3 4)\n"}) {
        tark_run::Outcome b = script(bad, "");
        EXPECT_EQ(b.status, 2) << bad;
        EXPECT_NE(b.out.find("@font: "), std::string::npos) << b.out;
    }
}

}  // namespace
