// The call scripts of examples/ run as a user runs them, with either
// renderer; their expects must hold and their pictures show what they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_files_support.h"
#include "support/paths_support.h"
#include "tark_run_support.h"

namespace {

// What a run of an example of the sample yard printed, and the picture it
// saved (empty when it saved none).
struct YardRun {
    tark_run::Outcome outcome;
    image_files::Bytes rgb;  // rows from the top
    int width = 0, height = 0;

    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

class ExampleScripts : public testing::TestWithParam<bool> {
protected:
    bool software() const { return GetParam(); }
    std::string options() const {
        return std::string(software() ? "--software " : "") +
               "--env FirstPack=" + testing_support::SourceDir() + "/examples/yard";
    }
    // The file a run's "FILE" goes to instead: this test's own.
    std::string ownFile(const std::string& file) const {
        return image_files::tempPath((software() ? "soft_" : "gl_") + file);
    }
    // Runs examples/yard/NAME.tark; the picture it saves as "NAME.png", and
    // the file it writes as `written`, go to this test's own files instead.
    YardRun run(const std::string& name, const std::string& written = "") const {
        std::ifstream in(testing_support::SourceDir() + "/examples/yard/" + name + ".tark");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string prefix = software() ? "soft_" : "gl_";
        const std::string png = ownFile(name + ".png");
        std::remove(png.c_str());
        const std::string saved = "\"" + name + ".png\"";
        const std::size_t at = text.find(saved);
        if (at != std::string::npos) text.replace(at, saved.size(), "\"" + png + "\"");
        if (!written.empty()) {
            const std::string quoted = "\"" + written + "\"";
            const std::size_t w = text.find(quoted);
            EXPECT_NE(w, std::string::npos) << written;
            if (w != std::string::npos) {
                std::remove(ownFile(written).c_str());
                text.replace(w, quoted.size(), "\"" + ownFile(written) + "\"");
            }
        }
        const std::string path = image_files::tempPath(prefix + name + ".tark");
        std::ofstream(path) << text;
        YardRun r;
        r.outcome = tark_run::tark(options() + " run " + path);
        if (at != std::string::npos) r.rgb = image_files::readPng(png, &r.width, &r.height);
        std::remove(png.c_str());
        std::remove(path.c_str());
        return r;
    }
};

TEST_P(ExampleScripts, MoveTurnsMeasuresAndDrawsTheYard) {
    const YardRun r = run("move");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.out;
    // What it prints: the crates' new distance, the gem's distance from the
    // camera and the camera's aim.
    EXPECT_EQ(r.outcome.out, "350\n702\n[-3830 -1341 0]\n");
    ASSERT_EQ(r.width, 640);
    ASSERT_EQ(r.height, 480);
    // The camera aims at the gem: red in the middle of the picture.
    for (auto [x, y] : {std::pair{320, 240}, {300, 230}, {340, 250}}) {
        const std::uint8_t* c = r.at(x, y);
        EXPECT_TRUE(c[0] > 200 && c[0] > c[1] + 100 && c[0] > c[2] + 100)
            << x << "," << y << " " << int{c[0]} << " " << int{c[1]} << " " << int{c[2]};
    }
    // The sky above it, and the ground below.
    const std::uint8_t* sky = r.at(320, 20);
    EXPECT_EQ(sky[0] << 16 | sky[1] << 8 | sky[2], 0x6C8CB4);
    const std::uint8_t* ground = r.at(450, 420);
    EXPECT_TRUE(ground[1] >= ground[0] && ground[1] > ground[2]);
}

// The README's first script: what it prints is what the README says, and
// the file it writes is a yard that another run loads from a package.
TEST_P(ExampleScripts, FirstScriptMovesPicksAndSavesTheYard) {
    const YardRun r = run("first", "yard-saved.m3d");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.out;
    EXPECT_EQ(r.outcome.out, "[0 272 -54]\n\"pyramid\"\n\"ground\"\n\"crate_right\"\n\"yard\"\n");

    const std::string saved = ownFile("yard-saved.m3d");
    std::string load =
        "s = MX3createSession(@channel())\n"
        "expect M3load(s \"yard.m3d\" nil) == 0\n"
        "v = MX3createSession(@channel())\n";
    for (const char* material : {"ground", "crate", "stone", "gem", "glass", "spark"}) {
        load += std::string("expect M3loadString(v M3saveMat(s M3getMat(s \"") + material +
                "\")) nil) == 0\n";
    }
    load += "@env(\"FirstPack\" \"" + image_files::tempDir() +
            "\")\n"
            "expect M3load(v \"" +
            saved.substr(saved.rfind('/') + 1) +
            "\" nil) == 0\n"
            "marker = M3getObj(v \"marker\")\n"
            "expect M3objName(v M3getFather(v marker)) == \"yard\"\n"
            "expect M3getObjVec(v marker) == [-250 150 300]\n"
            "expect M3listOfVertices(v M3meshGetTopology(v marker)) == "
            "[[-30 0 0] [[30 0 0] [[0 50 0] nil]]]\n"
            "expect M3objName(v M3getFather(v M3getObj(v \"gem\"))) == \"crate_right\"\n";
    const std::string path = ownFile("reload.tark");
    std::ofstream(path) << load;
    const tark_run::Outcome reload = tark_run::tark(options() + " run " + path);
    EXPECT_EQ(reload.status, 0) << reload.out;
    EXPECT_EQ(reload.out, "nil\n");
    std::remove(saved.c_str());
    std::remove(path.c_str());
}

// The sparks rise over the gem in OpenGL frames; software frames neither age
// nor draw them, and the emitter answers as many particles as it holds.
TEST_P(ExampleScripts, SparksGoAndAnswerTheirCount) {
    const YardRun r = run("sparks");
    ASSERT_EQ(r.outcome.status, 0) << r.outcome.out;
    EXPECT_EQ(r.outcome.out, software() ? "0\n" : "17\n");
    ASSERT_EQ(r.width, 640);
    ASSERT_EQ(r.height, 480);
    // Warm pixels in the sky over the gem, where only sparks are warm.
    int warm = 0;
    for (int y = 100; y < 200; y++) {
        for (int x = 360; x < 520; x++) warm += r.at(x, y)[0] > r.at(x, y)[2] + 30 ? 1 : 0;
    }
    if (software()) {
        EXPECT_EQ(warm, 0);
    } else {
        EXPECT_GT(warm, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, ExampleScripts, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Software" : "OpenGL";
                         });

// Every call script of examples/, in whatever folder, is one a test of this
// folder runs: a new example gets its test, here or beside it. A test names
// it as these do: its folder ("/examples/yard") and, ending a quoted text,
// its file name ("/walk.tark", "3d.tark") or, as ExampleScripts::run takes
// it, its bare name ("move").
TEST(ExampleScriptsAll, EachHasItsTest) {
    namespace fs = std::filesystem;
    const fs::path source = testing_support::SourceDir();
    // The code of each source of this folder, its comment lines left out:
    // only a test that runs a script names it.
    std::vector<std::string> tests;
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(source / "tests/tools/tark")) {
        const fs::path ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(e.path());
        std::string code;
        for (std::string line; std::getline(in, line);) {
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line.compare(first, 2, "//") != 0)
                code += line + "\n";
        }
        tests.push_back(code);
    }
    // Whether `what` stands in `text` between one of `before` and one of `after`.
    const auto names = [](const std::string& text, const std::string& what, std::string_view before,
                          std::string_view after) {
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            const std::size_t end = at + what.size();
            if (at > 0 && before.find(text[at - 1]) != before.npos && end < text.size() &&
                after.find(text[end]) != after.npos)
                return true;
        }
        return false;
    };
    std::vector<std::string> scripts, untested;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(source / "examples")) {
        if (!e.is_regular_file() || e.path().extension() != ".tark") continue;
        const fs::path rel = e.path().lexically_relative(source);
        scripts.push_back(rel.generic_string());
        const std::string folder = rel.parent_path().generic_string();
        const std::string file = rel.filename().string(), stem = rel.stem().string();
        const bool named = std::any_of(tests.begin(), tests.end(), [&](const std::string& text) {
            return names(text, folder, "/\"", "/\"") &&
                   (names(text, file, "/\"", "\"") || names(text, stem, "\"", "\""));
        });
        if (!named) untested.push_back(scripts.back());
    }
    EXPECT_FALSE(scripts.empty());
    std::sort(untested.begin(), untested.end());
    EXPECT_EQ(untested, std::vector<std::string>{});
}

}  // namespace
