// The lighting table of docs/renderers.md, drawn by both renderers: each row
// is a face of its material turned to the camera under its light, and the
// middle pixel each renderer draws must be the one the row gives, so the
// page stays true.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kestgl/render/natives/render_support.h"
#include "support/paths_support.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace renderers_page {

using render_test::kSide;
using tark::Root;
using tark::Val;

struct LightRow {
    std::string material;  // colour, and a type word or none
    std::string light;     // "light KIND ..." or "colorlight KIND ...", or empty
    bool turned = false;   // the light turned half a turn, looking back at the face
    std::uint32_t openGL = 0, software = 0;
    int line = 0;
};

// The text between the first pair of backticks of a table cell.
std::string codeOf(const std::string& cell) {
    const std::size_t a = cell.find('`');
    const std::size_t b = a == std::string::npos ? a : cell.find('`', a + 1);
    return b == std::string::npos ? "" : cell.substr(a + 1, b - a - 1);
}

std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = row.find('|');
    while (at != std::string::npos) {
        const std::size_t next = row.find('|', at + 1);
        if (next == std::string::npos) break;
        cells.push_back(row.substr(at + 1, next - at - 1));
        at = next;
    }
    return cells;
}

// The rows of the table that follows the heading "## Lights".
std::vector<LightRow> lightRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<LightRow> rows;
    std::string line;
    bool inSection = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Lights";
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() != 4) continue;
        LightRow r;
        r.material = codeOf(cells[0]);
        r.light = codeOf(cells[1]);
        r.turned = cells[1].find("turned") != std::string::npos;
        r.openGL = static_cast<std::uint32_t>(std::strtoul(codeOf(cells[2]).c_str(), nullptr, 16));
        r.software =
            static_cast<std::uint32_t>(std::strtoul(codeOf(cells[3]).c_str(), nullptr, 16));
        r.line = number;
        rows.push_back(r);
    }
    return rows;
}

// A face of side 2 of the material's colour, 5 units ahead of the camera
// "eye", with the light at the camera.
std::string sceneOf(const LightRow& r) {
    const std::size_t space = r.material.find(' ');
    std::string material = "material m {\ncolor " + r.material.substr(0, space) + "\n";
    if (space != std::string::npos) material += "type " + r.material.substr(space + 1) + "\n";
    material += "}\n";
    std::string light;
    if (!r.light.empty()) {
        const std::size_t kind = r.light.find(' ');
        light = "  " + r.light.substr(0, kind) + " l {\n  0 0 -500 " + (r.turned ? "32768" : "0") +
                " 0 0\n  " + r.light.substr(kind + 1) + "\n  }\n";
    }
    return material +
           "shell world {\n0 0 0 0 0 0\n"
           "  mesh q {\n  0 0 0 0 0 0\n"
           "  -100 -100 0\n  100 -100 0\n  100 100 0\n  -100 100 0\n  m\n  0 1 2 3\n  }\n"
           "  camera eye {\n  0 0 -500 0 0 0\n  32 32 32 32\n  10 3000 4000\n  }\n" +
           light + "}\n";
}

bool near(std::uint32_t got, std::uint32_t want, int margin) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xFF);
        const int b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > margin) return false;
    }
    return true;
}

class RenderersPage : public render_test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        bitmap_ = Root(machine(), machine().newBitmap(kSide, kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &bitmapInfo_));
    }
    void TearDown() override {
        bitmap_ = Root();
        RenderTest::TearDown();
    }

    // The middle pixel of one frame of the scene, as 0xRRGGBB.
    std::uint32_t middle(const std::string& text, bool openGL) {
        const Root s = newSession(openGL);
        const Val session = Val::word(s.word());
        EXPECT_EQ(answer("M3loadString", {session, text, Val()}), Val(0)) << machine().logText();
        const Val eye = Val::word(call("M3getObj", {session, "eye"}).word());
        if (openGL) {
            call("MX3render", {session, Surf(), eye, Val(), Val(), 0});
            return pixel(kSide / 2, kSide / 2);
        }
        call("M3scanline", {session, Val::word(bitmap_.word()), eye, Val(), Val(), 0});
        const std::uint8_t* p =
            bitmapInfo_.pixels + (kSide / 2) * bitmapInfo_.stride + 3 * (kSide / 2);
        return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }

    Root bitmap_;
    tark::HostBitmapInfo bitmapInfo_;
};

TEST_F(RenderersPage, LightingTableIsWhatEachRendererDraws) {
    const std::vector<LightRow> rows =
        lightRows(testing_support::SourceDir() + "/docs/renderers.md");
    // The table as the page has it today: a lost row shows here.
    EXPECT_GE(rows.size(), 14u);
    for (const LightRow& r : rows) {
        SCOPED_TRACE("docs/renderers.md:" + std::to_string(r.line));
        const std::string text = sceneOf(r);
        // Mesa may round a channel a step either way.
        const std::uint32_t gl = middle(text, true);
        EXPECT_TRUE(near(gl, r.openGL, 2)) << std::hex << "OpenGL drew " << gl;
        const std::uint32_t soft = middle(text, false);
        EXPECT_EQ(soft, r.software) << std::hex << "software drew " << soft;
    }
}

}  // namespace renderers_page
