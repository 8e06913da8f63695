// The sample yard drawn by both renderers through tark: the software picture
// shows the same things at the same places as the OpenGL one. Colours
// differ (lighting, filtering), so probes are compared by what they show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/image_files_support.h"
#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

int runTark(const std::string& args, std::string* output) {
    const tark_run::Outcome o = tark_run::tark(args);
    *output += o.out;
    return o.status;
}

struct SavedPicture {
    int width = 0, height = 0;
    image_files::Bytes rgb;

    // The mean colour of the 5 x 5 pixels around (x, y), so that a probe
    // reads a texture's look rather than one texel.
    void mean(int x, int y, int out[3]) const {
        int sum[3] = {0, 0, 0};
        for (int dy = -2; dy <= 2; dy++) {
            for (int dx = -2; dx <= 2; dx++) {
                const std::size_t i = (static_cast<std::size_t>(y + dy) * width + x + dx) * 3;
                for (int c = 0; c < 3; c++) sum[c] += rgb[i + c];
            }
        }
        for (int c = 0; c < 3; c++) out[c] = sum[c] / 25;
    }
};

// What a probe shows: the background, or the look of one of the objects.
std::string Look(const SavedPicture& p, int x, int y) {
    int c[3];
    p.mean(x, y, c);
    const int r = c[0], g = c[1], b = c[2];
    // The default background, 6C8CB4.
    if (std::abs(r - 0x6C) < 8 && std::abs(g - 0x8C) < 8 && std::abs(b - 0xB4) < 8) return "sky";
    if (r > g + 40 && r > b + 40) return "red";
    if (g > r + 20 && g > b + 30) return "green";
    if (b > r + 40) return "blue";
    if (r > 170 && g > 170 && b > 170) return "pale";
    return "other (" + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + ")";
}

TEST(SoftwareRender, TheYardShowsWhatTheOpenGLPictureShowsWhereItShowsIt) {
    const std::string yard = testing_support::SourceDir() + "/examples/yard/yard.m3d";
    const std::string gl = image_files::tempPath("layout_gl.png");
    const std::string soft = image_files::tempPath("layout_soft.png");
    std::string output;
    ASSERT_EQ(runTark("render " + yard + " --out " + gl, &output), 0) << output;
    ASSERT_EQ(runTark("--software render " + yard + " --out " + soft, &output), 0) << output;
    ASSERT_NE(output.find("drew the frame in software"), std::string::npos) << output;

    SavedPicture a, b;
    a.rgb = image_files::readPng(gl, &a.width, &a.height);
    b.rgb = image_files::readPng(soft, &b.width, &b.height);
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 480);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);

    struct Probe {
        int x, y;
        const char* what;
        const char* look;
    } probes[] = {
        {320, 40, "sky above", "sky"},
        {30, 100, "sky left", "sky"},
        {610, 150, "sky right", "sky"},
        {320, 230, "stone pyramid", "pale"},
        {440, 222, "gem", "red"},
        {155, 330, "left crate", "red"},
        {440, 275, "right crate", "red"},
        {255, 370, "glass pane", "blue"},
        {80, 430, "light ground square, near left", "pale"},
        {440, 380, "light ground square, near right", "pale"},
        {380, 330, "light ground square, middle", "pale"},
        {560, 300, "green ground square, right", "green"},
        {600, 420, "green ground square, near right", "green"},
        {20, 330, "green ground square, left", "green"},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Look(a, p.x, p.y), p.look) << "OpenGL, " << p.what;
        EXPECT_EQ(Look(b, p.x, p.y), p.look) << "software, " << p.what;
    }
}

}  // namespace
