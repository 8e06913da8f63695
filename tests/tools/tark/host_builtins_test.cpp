// The call-script built-ins over the machine's bitmaps and windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/image_files_support.h"
#include "tark_run_support.h"

namespace {

using tark_run::script;
using ScriptRun = tark_run::Outcome;

// A saved picture read back for probing. The bytes are packed three to a pixel with no padding
// between rows, which is what the index in at() relies on.
struct Png {
    int width = 0, height = 0;
    image_files::Bytes rgb;

    explicit Png(const std::string& path) { rgb = image_files::readPng(path, &width, &height); }
    // The RGB pixel (x, y) as 0xRRGGBB, or -1 outside the picture.
    long at(int x, int y) const {
        // Without this check, x == width would quietly read the first pixel of the next row. The
        // -1 equals no colour, so a probe of a picture that is too small fails its expectation
        // instead of reading past the bytes.
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        // In a picture 40 wide, pixel (10, 5) starts at byte (5 * 40 + 10) * 3 = 630. The cast
        // makes the whole product a size_t rather than an int.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

// The same script runs without --software and with it, and both runs must give the same pixels.
// The trace names the options in a failure message, where the plain one shows as an empty string.
TEST(TarkHostBuiltins, SurfacesPresentedInAWindowAreSavedAsPng) {
    for (const char* options : {"", "--software"}) {
        SCOPED_TRACE(options);
        const std::string png = image_files::tempPath("tark_builtins_frame.png");
        // A picture left by an earlier run, or by the previous turn of this loop, must not pass
        // for the one this run saves.
        std::remove(png.c_str());
        ScriptRun r = script(
            "w = @window(40 30)\n"
            "s = _CRsurface(@channel() 16 8)\n"
            "expect _GETsurfaceSize(s) == [16 8]\n"
            "_FILLsurface(s 255)\n"
            "expect _BLTsurface(w 10 5 s 0 0 16 8) == w\n"
            "@save(w \"" +
                png + "\")\n",
            options);
        ASSERT_EQ(r.status, 0) << r.out;
        const Png saved(png);
        EXPECT_EQ(saved.width, 40);
        // The fill value 255 comes out as 0xFF0000, so natives take red in the lowest byte while
        // Png::at puts it in the highest. The 16 x 8 surface placed at (10, 5) covers x 10 to 25
        // and y 5 to 12; the probes take its first and last pixels, then the neighbours just left
        // and right of them, which must stay black.
        EXPECT_EQ(saved.at(10, 5), 0xFF0000);
        EXPECT_EQ(saved.at(25, 12), 0xFF0000);
        EXPECT_EQ(saved.at(9, 5), 0);
        EXPECT_EQ(saved.at(26, 12), 0);
        std::remove(png.c_str());
    }
}

TEST(TarkHostBuiltins, BitmapsAndBadArguments) {
    const std::string png = image_files::tempPath("tark_builtins_bitmap.png");
    ScriptRun r = script(
        "b = @bitmap(4 3)\n"
        "s = _CRsurface(@channel() 4 3)\n"
        "_FILLsurface(s 65280)\n"
        "expect _Surface2Bitmap(b 0 0 s 0 0 4 3 -1) == b\n"
        "@save(b \"" +
            png + "\")\n",
        "--software");
    ASSERT_EQ(r.status, 0) << r.out;
    // Pixel (3, 2) is the last of the 4 x 3 bitmap, so the copy has to reach the far corner. The
    // fill 65280 is 0x00FF00: green is the middle byte in either byte order and needs no swapping
    // here.
    EXPECT_EQ(Png(png).at(3, 2), 0x00FF00);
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
        {"@write(5 \"x.m3d\")\n", "@write: the text to write is not a string"},
        {"@write(\"text\")\n", "@write: takes a text and a file name"},
        {"@write(\"text\" 5)\n", "@write: the file name is not a string"},
        {"@write(\"text\" \"\")\n", "@write: the file name is empty"},
        {"@write(\"text\" \"/nonexistent/dir/x.m3d\")\n",
         "@write: cannot write /nonexistent/dir/x.m3d: No such file or directory"},
        {"@nothing()\n", "unknown built-in @nothing"},
    };
    // Each faulty line gets a run of its own, so that its status and message cannot come from
    // another case. The message is searched for within the output, so text around it does not
    // matter.
    for (const Case& c : cases) {
        ScriptRun bad = script(c.script);
        EXPECT_EQ(bad.status, 2) << c.script;
        EXPECT_NE(bad.out.find(c.message), std::string::npos) << bad.out;
    }
}

// A scene built by natives and saved with @write reads back with M3load in
// another run, the materials first.
TEST(TarkHostBuiltins, WriteMakesFilesThatAFreshRunLoads) {
    // The files go straight into this folder under fixed names because the second run mounts it as
    // FirstPack and loads them by bare file name.
    const std::string folder = image_files::tempDir();
    const std::string paint = folder + "/paint.m3d", holder = folder + "/holder.m3d";
    std::remove(paint.c_str());
    std::remove(holder.c_str());
    ScriptRun r = script(
        "s = MX3createSession(@channel())\n"
        "m = M3createMaterial(s \"paint\")\n"
        "t = M3createTopo(s)\n"
        "expect M3topoAddVertices(s t [[0 0 0] [[100 0 0] [[0 100 0] nil]]]) == 2\n"
        "expect M3topoAddFace(s t [0 1 2] [[0 0] [255 0] [0 255]] nil m) == 0\n"
        "tri = M3createMesh(s t)\n"
        "expect M3renameObj(s tri \"tri\") == 0\n"
        "h = M3createShell(s)\n"
        "expect M3renameObj(s h \"holder\") == 0\n"
        "expect M3link(s tri h) == 0\n"
        "expect M3setObjVec(s tri [0 0 500]) == 0\n"
        "expect @write(M3saveMat(s m) \"" +
        paint +
        "\") == nil\n"
        "@write(\"a first text, longer than the save\" \"" +
        holder +
        "\")\n"
        "@write(M3save(s h 0) \"" +
        holder + "\")\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // The write inside an expect prints nothing; the two bare @write lines each print their nil
    // result.
    EXPECT_EQ(r.out, "nil\nnil\n");
    // The second write replaced the first.
    const image_files::Bytes saved = image_files::readFile(holder);
    const std::string text(saved.begin(), saved.end());
    // A search with rfind from position 0 can match only at the start, so the result 0 means that
    // the text begins with the shell. The mesh is found further on because saving the holder also
    // saves the child linked to it.
    EXPECT_EQ(text.rfind("shell holder {\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nmesh tri {\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a first text"), std::string::npos) << text;

    // Nothing of the first session survives into this run, so the parent, position, vertices and
    // face material checked here must all come from the two files. The material is loaded before
    // the mesh whose face names it.
    r = script(
        "v = MX3createSession(@channel())\n"
        "expect M3load(v \"paint.m3d\" nil) == 0\n"
        "expect M3load(v \"holder.m3d\" nil) == 0\n"
        "tri = M3getObj(v \"tri\")\n"
        "expect M3objName(v M3getFather(v tri)) == \"holder\"\n"
        "expect M3getObjVec(v tri) == [0 0 500]\n"
        "expect M3listOfVertices(v M3meshGetTopology(v tri)) == [[0 0 0] [[100 0 0] [[0 100 0] "
        "nil]]]\n"
        "expect M3materialName(v M3getFaceMaterial(v M3meshGetTopology(v tri) 0)) == \"paint\"\n",
        "--env FirstPack=" + folder);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    std::remove(paint.c_str());
    std::remove(holder.c_str());
}

}  // namespace

namespace {

// Until the module plays something, the file is a valid WAV with no samples.
TEST(TarkHostBuiltins, SoundOutWritesAWavFileAndSleepLetsTimePass) {
    const std::string wav = image_files::tempPath("tark_sound_out.wav");
    std::remove(wav.c_str());
    ScriptRun r = script("expect @sleep(30) == 0\n", "--sound-out " + wav);
    ASSERT_EQ(r.status, 0) << r.out;
    std::FILE* f = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A plain WAV header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
    // the head of the data chunk. That puts "data" at offset 36, and an end of file right after
    // the header means no samples.
    char head[44] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 8), "WAVEfmt ");
    EXPECT_EQ(std::string(head + 36, 4), "data");
    std::remove(wav.c_str());

    // A negative time is refused with status 2, as the bad arguments of other built-ins are.
    r = script("@sleep(-1)\n");
    EXPECT_EQ(r.status, 2) << r.out;
    // This calls tark directly because the command is natives, not a script to run.
    r = tark_run::tark("--sound-out /nonexistent/dir/out.wav natives");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write /nonexistent/dir/out.wav"), std::string::npos) << r.out;
}

}  // namespace
