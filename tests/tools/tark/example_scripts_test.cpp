// The call scripts of examples/ run as a user runs them, with either
// renderer; their expects must hold and their pictures show what they did.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/image_files_support.h"
#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

class ExampleScripts : public testing::TestWithParam<bool> {
protected:
    std::string options() const {
        return std::string(GetParam() ? "--software " : "") +
               "--env FirstPack=" + testing_support::SourceDir() + "/examples/yard";
    }
};

TEST_P(ExampleScripts, MoveTurnsMeasuresAndDrawsTheYard) {
    std::ifstream in(testing_support::SourceDir() + "/examples/yard/move.tark");
    ASSERT_TRUE(in);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The picture goes to this test's own file.
    const std::string png =
        image_files::tempPath(std::string(GetParam() ? "soft_" : "gl_") + "move.png");
    std::remove(png.c_str());
    const std::size_t at = text.find("\"move.png\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "\"" + png + "\"");

    const std::string path =
        image_files::tempPath(std::string(GetParam() ? "soft_" : "gl_") + "move.tark");
    std::ofstream(path) << text;
    const tark_run::Outcome o = tark_run::tark(options() + " run " + path);
    ASSERT_EQ(o.status, 0) << o.out;
    // What it prints: the crates' new distance, the gem's distance from the
    // camera and the camera's aim.
    EXPECT_EQ(o.out, "350\n702\n[-3830 -1341 0]\n");

    int width = 0, height = 0;
    const image_files::Bytes rgb = image_files::readPng(png, &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    auto at3 = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; };
    // The camera aims at the gem: red in the middle of the picture.
    for (auto [x, y] : {std::pair{320, 240}, {300, 230}, {340, 250}}) {
        const std::uint8_t* c = at3(x, y);
        EXPECT_TRUE(c[0] > 200 && c[0] > c[1] + 100 && c[0] > c[2] + 100)
            << x << "," << y << " " << int{c[0]} << " " << int{c[1]} << " " << int{c[2]};
    }
    // The sky above it, and the ground below.
    const std::uint8_t* sky = at3(320, 20);
    EXPECT_EQ(sky[0] << 16 | sky[1] << 8 | sky[2], 0x6C8CB4);
    const std::uint8_t* ground = at3(450, 420);
    EXPECT_TRUE(ground[1] >= ground[0] && ground[1] > ground[2]);
    std::remove(png.c_str());
    std::remove(path.c_str());
}

// The README's first script: what it prints is what the README says.
TEST_P(ExampleScripts, FirstScriptMovesPicksAndSavesTheYard) {
    const tark_run::Outcome o = tark_run::tark(
        options() + " run " + testing_support::SourceDir() + "/examples/yard/first.tark");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "[0 272 -54]\n\"pyramid\"\n\"ground\"\n\"crate_right\"\n");
}

INSTANTIATE_TEST_SUITE_P(Renderers, ExampleScripts, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Software" : "OpenGL";
                         });

}  // namespace
