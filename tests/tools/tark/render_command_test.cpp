// tark render: the sample scene drawn into a PNG by either renderer, read
// back at a few points whose colours the scene decides.
#include <gtest/gtest.h>

#include <string>

#include "support/image_files_support.h"
#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

using tark_run::Outcome;
using tark_run::tark;

// Set during static initialization, so SourceDir() has to work before main starts.
const std::string kYard = testing_support::SourceDir() + "/examples/yard/yard.m3d";

// Here at() does no range check: a test must first assert the picture's size and then probe inside
// it. The channels are ints, so sums such as g + 40 cannot wrap around at 255.
struct Picture {
    int width = 0, height = 0;
    image_files::Bytes rgb;
    struct Rgb {
        int r, g, b;
    };
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture readPicture(const std::string& path) {
    Picture p;
    p.rgb = image_files::readPng(path, &p.width, &p.height);
    return p;
}

// The parameter is true for the software renderer and false for OpenGL.
class RenderCommand : public testing::TestWithParam<bool> {
protected:
    // The trailing space lets a test put the command right behind the option.
    std::string options() const { return GetParam() ? "--software " : ""; }
    std::string out(const char* name) const {
        // The prefix gives each renderer its own file, so the two variants of a test cannot
        // overwrite each other's picture when they run at the same time.
        return image_files::tempPath(std::string(GetParam() ? "soft_" : "gl_") + name);
    }
};

TEST_P(RenderCommand, DrawsTheSampleSceneFromItsCamera) {
    const std::string png = out("yard.png");
    std::remove(png.c_str());
    const Outcome o = tark(options() + "render " + kYard + " --out " + png);
    ASSERT_EQ(o.status, 0) << o.out;
    // The software frame goes into a host bitmap, saved as it is.
    for (const char* step :
         {"loaded the module (", "loaded yard.m3d (", "camera \"eye\"",
          GetParam() ? "drew the frame in software (" : "drew the frame with OpenGL (",
          GetParam() ? "wrote " : "shown in a window (", "wrote "}) {
        // Only the presence of each step is checked, not the order. The software run has no window
        // step; its place in the list is taken by a second "wrote ", which keeps one list for both
        // renderers.
        EXPECT_NE(o.out.find(step), std::string::npos) << step << "\n" << o.out;
    }

    const Picture p = readPicture(png);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // The sky is the background, 6C8CB4 by default.
    for (int x : {5, 320, 634}) {
        const Picture::Rgb sky = p.at(x, 5);
        // The channels are packed into one number, so a mismatch shows the whole colour at once.
        // The match is exact: the background must arrive unchanged from either renderer.
        EXPECT_EQ(sky.r << 16 | sky.g << 8 | sky.b, 0x6C8CB4) << x;
    }
    // The checkered ground, green in both its shades.
    for (auto [x, y] : {std::pair{320, 470}, {150, 250}}) {
        const Picture::Rgb c = p.at(x, y);
        // Green may equal red but must exceed blue, which lets a pale yellowish square pass as
        // well as a plainly green one.
        EXPECT_TRUE(c.g >= c.r && c.g > c.b)
            << x << "," << y << " " << c.r << " " << c.g << " " << c.b;
    }
    // The red gem on the right crate, the left crate's bricks, and the
    // blue glass pane in front of the ground.
    const Picture::Rgb gem = p.at(440, 218), brick = p.at(150, 330), glass = p.at(250, 380);
    // The object colours are compared loosely, since lighting and filtering differ between the
    // renderers.
    EXPECT_TRUE(gem.r > 200 && gem.g < 100 && gem.b < 100) << gem.r << " " << gem.g << " " << gem.b;
    EXPECT_TRUE(brick.r > brick.g + 40 && brick.r > brick.b + 40)
        << brick.r << " " << brick.g << " " << brick.b;
    EXPECT_TRUE(glass.b > glass.r + 40) << glass.r << " " << glass.g << " " << glass.b;
}

// The size differs from the 640 x 480 drawn without --size, so an ignored option fails. The three
// bytes of 102030 differ from one another, so swapped channels would show too. The camera eye is
// the one the run without --camera also reports.
TEST_P(RenderCommand, TakesTheBackgroundSizeAndCameraAsked) {
    const std::string png = out("small.png");
    const Outcome o = tark(options() + "render " + kYard + " --out " + png +
                           " --size 320x240 --camera eye --background 102030");
    ASSERT_EQ(o.status, 0) << o.out;
    const Picture p = readPicture(png);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    const Picture::Rgb c = p.at(2, 2);
    EXPECT_EQ(c.r << 16 | c.g << 8 | c.b, 0x102030);
}

TEST_P(RenderCommand, RefusesWhatItCannotDraw) {
    // Status 2 answers a command line that is incomplete or malformed; status 1 answers a
    // well-formed one whose scene file or camera does not exist.
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"render " + kYard, 2, "--out FILE.png are needed"},
        {"render " + kYard + " --out x.png --size 0x10", 2, "--size takes"},
        {"render " + kYard + " --out x.png --background red", 2, "--background takes"},
        {"render /nowhere/none.m3d --out x.png", 1, "no scene file"},
        {"render " + kYard + " --out " + out("x.png") + " --camera sun", 1,
         "no camera of that name"},
    };
    for (const Case& c : cases) {
        const Outcome o = tark(options() + c.args);
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
        EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args << "\n" << o.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderCommand, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             // The name ends the test's full name, so it must be unique and hold
                             // only letters, digits or underscores.
                             return i.param ? "Software" : "OpenGL";
                         });

}  // namespace
