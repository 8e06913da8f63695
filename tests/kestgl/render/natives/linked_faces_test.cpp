// Faces linked into a father mesh's vertices are drawn and picked where
// those vertices are, whatever the box of the mesh's own vertices: in an
// OpenGL frame (MX3render) and a software one (M3scanline).
#include <cstdint>
#include <string>
#include <vector>

#include "render_support.h"

namespace render_test {
namespace {

// A father at depth 4 whose vertices 0..3 are a square over the middle of
// the view (its only face lies far off to the left), and a son whose
// square links into them: own vertex indices 0..2, linked 3..6.
std::string family(const std::string& sonVertices) {
    return flatMaterial("red", "ff0000") + flatMaterial("blue", "0000ff") +
           shell("world", camera() +
                              "  mesh father {\n  0 0 400 0 0 0\n"
                              "  -100 -100 0\n  100 -100 0\n  100 100 0\n  -100 100 0\n"
                              "  -90000 0 0\n  -89900 0 0\n  -90000 100 0\n"
                              "  blue\n  4 5 6\n"
                              "  mesh son {\n  0 0 0 0 0 0\n" +
                              sonVertices + "  red\n  3 4 5 6\n  }\n  }\n");
}

class LinkedFaces : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        soft_ = newSession(false);
        bitmap_ = Root(machine(), machine().newBitmap(kSide, kSide));
        ASSERT_TRUE(machine().bitmapInfo(bitmap_.word(), &info_));
    }
    void TearDown() override {
        bitmap_ = Root();
        soft_ = Root();
        RenderTest::TearDown();
    }
    void loadBoth(const std::string& text) {
        load(text);
        ASSERT_EQ(answer("M3loadString", {Val::word(soft_.word()), text, Val()}), Val(0));
    }
    Val softNode(const char* name) {
        return Val::word(call("M3getObj", {Val::word(soft_.word()), name}).word());
    }
    // A software frame on a black background, picking at (x, y).
    Val scanline(Val x, Val y) {
        return answer("M3scanline", {Val::word(soft_.word()), Val::word(bitmap_.word()),
                                     softNode("eye"), x, y, 0});
    }
    std::uint32_t softPixel(int x, int y) const {
        const std::uint8_t* p = info_.pixels + y * info_.stride + 3 * x;
        return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }

    Root soft_;
    Root bitmap_;
    tark::HostBitmapInfo info_;
};

TEST_F(LinkedFaces, AreDrawnAndPickedWhateverTheOwnVerticesBox) {
    struct Case {
        const char* what;
        const char* sonVertices;
    } cases[] = {
        {"own vertices far out of view", "  100000 0 0\n  100100 0 0\n  100000 100 0\n"},
        {"own vertices on a line", "  0 0 0\n  50 0 0\n  100 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call("M3reset", {S()});
        call("M3reset", {Val::word(soft_.word())});
        loadBoth(family(c.sonVertices));
        EXPECT_EQ(render("MX3render", 0, 0), H(node("son")));
        EXPECT_EQ(pixel(32, 32), 0xFF0000u);
        EXPECT_EQ(pixel(37, 27), 0xFF0000u);
        EXPECT_EQ(pixel(8, 32), 0x000000u);
        EXPECT_EQ(render("MX3render", 20, 0), Val());
        EXPECT_EQ(scanline(0, 0), softNode("son"));
        EXPECT_EQ(softPixel(32, 32), 0xFF0000u);
        EXPECT_EQ(softPixel(37, 27), 0xFF0000u);
        EXPECT_EQ(softPixel(8, 32), 0x000000u);
        EXPECT_EQ(scanline(20, 0), Val());
    }
}

}  // namespace
}  // namespace render_test
