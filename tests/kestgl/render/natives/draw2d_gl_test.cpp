// The 2D drawing natives in hardware mode: shapes and text drawn with
// OpenGL on surfaces, read back from the surfaces' GL buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "draw2d_support.h"
#include "render/natives/font_args.h"
#include "support/dib_canvas_support.h"
#include "support/refusal_support.h"
#include "win32/gdi.h"

namespace {

using draw2d_test::Draw2dTest;
using tark::Root;
using tark::Val;
using tark::Word;
using draw2d_test::kBlue;
using draw2d_test::kGreen;
using draw2d_test::kRed;
using draw2d_test::kWhite;

// Draws shapes and text through the machine's natives on a 64 by 48 surface and checks single
// pixels and whole-surface colour counts. Before each test the fixture makes the surface, blackens
// it and keeps its window handle. Drawing calls then put the surface in front of their arguments,
// and reads go through that window. The text fixture also draws the same string with textOut on a
// memory canvas, so that the two images can be compared. Some tests query OpenGL state straight
// after a draw and so rely on the surface's context still being current.
constexpr int kW = 64, kH = 48;

class Draw2dGL : public Draw2dTest {
protected:
    // The base fixture comes first because surface() already calls a native. The fill with 0
    // matters: the tests take a pixel of 0 as untouched.
    void SetUp() override {
        Draw2dTest::SetUp();
        target = surface(kW, kH);
        ASSERT_EQ(answer("_FILLsurface", {Val::word(target.word()), 0}), Val::word(target.word()));
        window = windowOf(target);
    }
    // The root is emptied first, so that it holds nothing of the machine when the base fixture
    // tears down.
    void TearDown() override {
        target = Root();
        Draw2dTest::TearDown();
    }
    // Takes the arguments by value because it inserts the target at their front; callers, the
    // refusal rows included, leave the target out.
    Val draw(const char* native, std::vector<Val> args) {
        args.insert(args.begin(), Val::word(target.word()));
        return answer(native, args);
    }
    // Coordinates count from the top left. A read of 0xFFFFFFFF comes through unswapped and equals
    // neither 0 nor any of the colour constants, so it cannot pass for a drawn or an empty pixel.
    std::uint32_t at(int x, int y) { return glAt(window, x, y); }
    // The match is exact, so a pixel blended at an edge would not be counted.
    int count(std::uint32_t colour) {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += at(x, y) == colour;
        return n;
    }
    // The outline colour is fixed at 0x123456, which no test looks for. An outline found in the
    // fill colour therefore proves that the native ignores the outline colour.
    Val rectangle(int x, int y, int w, int h, int outlineStyle, int outlineWidth, int fillStyle,
                  int colour) {
        return draw("_SDRAWrectangle",
                    {x, y, w, h, outlineStyle, outlineWidth, 0x123456, fillStyle, colour});
    }

    Root target;
    win::Hwnd window = 0;
};

TEST_F(Draw2dGL, RectangleFillsFollowTheFillColourAndAnswerTheTarget) {
    EXPECT_EQ(rectangle(10, 8, 20, 12, 0, 1, 1, kRed), Val::word(target.word()));
    EXPECT_EQ(at(10, 8), kRed);  // the quad covers [10, 30) x [8, 20)
    EXPECT_EQ(at(29, 19), kRed);
    EXPECT_EQ(at(30, 10), 0u);
    EXPECT_EQ(at(12, 20), 0u);
    // Exactly 240 pixels: the count catches a stray or missing row that the corner checks could
    // miss.
    EXPECT_EQ(count(kRed), 20 * 12);
}

TEST_F(Draw2dGL, StyleFlagsOfZeroLeaveThatPartUndrawn) {
    rectangle(10, 10, 20, 10, 0, 3, 0, kRed);
    EXPECT_EQ(count(kRed), 0);
    // Outline only: in the fill colour, across the edge and not inside.
    rectangle(10, 10, 20, 10, 2, 3, 0, kGreen);
    // The top edge runs along y = 10 and is 3 wide, so it reaches row 9, outside the rectangle
    // itself.
    EXPECT_EQ(at(20, 9), kGreen);
    EXPECT_EQ(at(20, 15), 0u);
    // Style 2 is "on" here, unlike in GDI: both parts are drawn.
    rectangle(40, 20, 10, 10, 2, 3, 1, kBlue);
    // Row 19 lies above the fill, which starts at row 20, so only the outline can have coloured
    // it; (45, 25) is well inside and needs the fill.
    EXPECT_EQ(at(45, 19), kBlue);
    EXPECT_EQ(at(45, 25), kBlue);
}

TEST_F(Draw2dGL, FillsShowAfterAFrameEnabledCulling) {
    // A frame leaves back faces culled on the surface's context.
    rectangle(0, 0, 1, 1, 0, 1, 1, 0);
    // The black 1 by 1 rectangle above is drawn to leave the surface's context current; otherwise
    // these calls would change the state of some other context.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    rectangle(4, 4, 8, 8, 0, 1, 1, kRed);
    EXPECT_EQ(at(6, 6), kRed);
    // Enabled again, so the circle meets culling whatever state the rectangle left behind.
    glEnable(GL_CULL_FACE);
    draw("_SDRAWcircle", {30, 20, 6, 0, 1, 0, 1, kGreen});
    EXPECT_EQ(at(30, 20), kGreen);
}

TEST_F(Draw2dGL, LinesAndCircles) {
    EXPECT_EQ(draw("_SDRAWline", {4, 30, 60, 30, 1, 3, kBlue}), Val::word(target.word()));
    EXPECT_EQ(at(30, 30), kBlue);
    EXPECT_EQ(at(30, 34), 0u);
    draw("_SDRAWline", {4, 40, 60, 40, 0, 3, kRed});  // style 0: nothing
    EXPECT_EQ(count(kRed), 0);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);  // put back

    // A filled circle of radius 8: in at the centre and within, out past it.
    draw("_SDRAWcircle", {20, 16, 8, 0, 1, 0x222222, 1, kGreen});
    EXPECT_EQ(at(20, 16), kGreen);
    EXPECT_EQ(at(26, 16), kGreen);
    EXPECT_EQ(at(20, 10), kGreen);
    EXPECT_EQ(at(29, 16), 0u);
    // The offset is (7, 7), a distance of about 9.9 from the centre: beyond the radius of 8 but
    // inside the bounding square, so a square would fail here.
    EXPECT_EQ(at(27, 23), 0u);  // outside, near the diagonal
    // Outline only: a ring in the fill colour.
    draw("_SDRAWcircle", {45, 16, 10, 1, 3, 0x222222, 0, kRed});
    EXPECT_EQ(at(45, 16), 0u);
    // A ring of radius 10 is about 63 pixels around, so 30 is a loose bound that does not depend
    // on exact rasterisation.
    EXPECT_GT(count(kRed), 30);
    // Radii with no vertices draw nothing and cost nothing.
    const int green = count(kGreen);
    draw("_SDRAWcircle", {45, 40, 0, 1, 1, 0, 1, kGreen});
    draw("_SDRAWcircle", {45, 40, -5, 1, 1, 0, 1, kGreen});
    EXPECT_EQ(count(kGreen), green);
    draw("_SDRAWcircle",
         {32, 24, 20000, 0, 1, 0, 1, kBlue});  // fewer vertices than 2r, still round
    // The farthest corner is 40 pixels from the centre, so a circle of radius 20000 covers all
    // 3072 pixels.
    EXPECT_EQ(count(kBlue), kW * kH);
}

Val points(std::initializer_list<std::pair<int, int>> list) {
    std::vector<Val> items;
    for (auto [x, y] : list) items.push_back(Val::tuple({x, y}));
    return Val::tuple(items);
}

TEST_F(Draw2dGL, PolygonsNeedThreeGoodPoints) {
    const Val triangle = points({{10, 10}, {40, 10}, {10, 40}});
    EXPECT_EQ(draw("_SDRAWpoly", {3, triangle, 0, 1, 0, 1, kRed}), Val::word(target.word()));
    // The long side is the line x + y = 50: (15, 15) sums to 30 and is inside, (35, 35) sums to 70
    // and is outside.
    EXPECT_EQ(at(15, 15), kRed);
    EXPECT_EQ(at(35, 35), 0u);
    const int red = count(kRed);

    using namespace refusal_rows;
    // The count, the points, and how they are drawn.
    const Args<NoPlace> rows[] = {
        {Refused{3, {{"more points than the array", 4}}},
         Refused{triangle,
                 {{"a nil point", Val::tuple({Val::tuple({0, 0}), Val(), Val::tuple({0, 40})})},
                  {"a short point",
                   Val::tuple({Val::tuple({0, 0}), Val::tuple({50}), Val::tuple({0, 40})})},
                  {"a nil coordinate",
                   Val::tuple({Val::tuple({0, 0}), Val::tuple({50, Val()}), Val::tuple({0, 40})})},
                  {"no array", Val()}}},
         1, 2, 0, 1, kGreen},
        {Refused{3, {{"two points", 2}}}, points({{0, 0}, {60, 40}}), 1, 2, 0, 1, kGreen},
    };
    // A refused polygon answers the target just as a drawn one does, so only the pixels tell them
    // apart. In the second row the count of 2 agrees with its array, which leaves the minimum of
    // three points as the reason to refuse.
    for (const Args<NoPlace>& args : rows) {
        eachRefusal("_SDRAWpoly", args,
                    [&](const std::vector<Val>& refused, const std::string& what) {
                        EXPECT_EQ(draw("_SDRAWpoly", refused), Val::word(target.word())) << what;
                        EXPECT_EQ(count(kGreen), 0) << what;
                    });
    }
    // The first triangle is untouched: the refused calls neither painted over it nor cleared it.
    EXPECT_EQ(count(kRed), red);
    // Outline only, in the fill colour.
    draw("_SDRAWpoly", {3, points({{45, 5}, {60, 5}, {45, 20}}), 1, 3, 0, 0, kBlue});
    EXPECT_EQ(at(52, 5), kBlue);
    // This point is inside the triangle but 3 pixels from both short sides, out of reach of the
    // outline, so only a fill would colour it.
    EXPECT_EQ(at(48, 8), 0u);
}

TEST_F(Draw2dGL, NilTargetsDrawNothing) {
    for (const char* native :
         {"_SDRAWrectangle", "_SDRAWline", "_SDRAWcircle", "_SDRAWtext", "_SDRAWpoly"}) {
        // The argument count comes from the native's own entry, so one loop serves natives of
        // different lengths.
        const int argc = machine().findNative(native)->argc;
        std::vector<Val> args(argc, Val(1));
        args[0] = Val();
        EXPECT_TRUE(answer(native, args).isNil()) << native;
    }
    // A bitmap is no surface here.
    Root b = bitmap24(8, 8);
    EXPECT_EQ(answer("_SDRAWrectangle", {Val::word(b.word()), 0, 0, 8, 8, 1, 1, 0, 1, kRed}),
              Val::word(b.word()));
    EXPECT_EQ(count24(b, kRed), 0);
}

class Draw2dGLText : public Draw2dGL {
protected:
    Val text(const Root& f, int x, int y, int colour, Val s) {
        return draw("_SDRAWtext", {Val::word(f.word()), x, y, 0, colour, s});
    }
    // What textOut draws with the same font, white on black.
    std::vector<std::uint32_t> expected(const Root& f, int x, int y, const std::string& s) {
        gditest::Canvas canvas(kW, kH);
        const gdi::Hdc dc = canvas.dc;
        gdi::Hgdiobj previousFont = gdi::selectObject(dc, machine().fontHandle(f.word()));
        // In opaque mode the background behind the characters would be painted as well and spoil
        // the comparison.
        gdi::setBkMode(dc, gdi::BK_TRANSPARENT);
        gdi::setTextColor(dc, kWhite);
        EXPECT_TRUE(gdi::textOut(dc, x, y, s.data(), static_cast<int>(s.size())));
        gdi::selectObject(dc, previousFont);
        std::vector<std::uint32_t> out;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                // The canvas has 3 bytes a pixel; with white text on black, the first byte alone
                // tells whether a pixel is set.
                out.push_back(canvas.memory[static_cast<std::size_t>(py) * canvas.stride + px * 3]
                                  ? kWhite
                                  : 0u);
            }
        return out;
    }
    std::vector<std::uint32_t> drawn() {
        std::vector<std::uint32_t> out;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) out.push_back(at(px, py));
        return out;
    }
    // Field 3 of the font's record refers to its cache block and stays nil until text is first
    // drawn with the font.
    Word cacheBlock(const Root& f) { return machine().fetch(tark::HandleOf(f.word()), 3); }
};

TEST_F(Draw2dGLText, TextShowsTheGlyphsTextOutDraws) {
    Root f = font(15);
    ASSERT_FALSE(f.word() == tark::NIL_VALUE);
    EXPECT_EQ(cacheBlock(f), tark::NIL_VALUE);
    EXPECT_EQ(text(f, 3, 6, kWhite, "Tark gl!"), Val::word(target.word()));
    EXPECT_EQ(drawn(), expected(f, 3, 6, "Tark gl!"));
    // Two blank images would also be equal, so some white must be there.
    EXPECT_GT(count(kWhite), 20);
    // Byte 255 has a list of its own.
    answer("_FILLsurface", {Val::word(target.word()), 0});
    // As signed characters these bytes would be -1 and -2; they must select glyphs 255 and 254
    // instead.
    text(f, 3, 6, kWhite, "\xff\xfe");
    EXPECT_EQ(drawn(), expected(f, 3, 6, "\xff\xfe"));
    GLint base = -1;
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(base, 0);  // put back
}

TEST_F(Draw2dGLText, OnlyTheFirst1024BytesAreDrawn) {
    Root f = font(12);
    // Each glyph moves the raster position by its advance, also past the
    // surface's edge: where it ends tells how many were drawn.
    gdi::Hdc dc = gdi::createCompatibleDC(0);
    gdi::Hgdiobj previous = gdi::selectObject(dc, machine().fontHandle(f.word()));
    int advance = 0, height = 0;
    ASSERT_TRUE(gdi::getTextExtent(dc, "i", 1, &advance, &height));
    gdi::selectObject(dc, previous);
    gdi::deleteDC(dc);
    // With an advance of 0 every length would end at the same place and the check below would
    // prove nothing.
    ASSERT_GT(advance, 0);
    // Lengths below, at, just past and far past the limit. With an advance of 3, 1000 bytes end at
    // x = 3002 and the other three all at 3074.
    for (int n : {1000, 1024, 1025, 3000}) {
        text(f, 2, 0, kWhite, std::string(static_cast<std::size_t>(n), 'i'));
        GLfloat position[4] = {};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        EXPECT_FLOAT_EQ(position[0], static_cast<float>(2 + advance * std::min(n, 1024))) << n;
    }
}

TEST_F(Draw2dGLText, ListsAreMadeOnceAndKeptWithTheFont) {
    Root f = font(12);
    text(f, 0, 0, kRed, "a");
    const Word block = cacheBlock(f);
    ASSERT_TRUE(tark::IsRef(block));
    // The block has two fields: 0 in the first and the address of the FontCache in the second.
    EXPECT_EQ(machine().blockSize(tark::HandleOf(block)), 2);
    EXPECT_EQ(machine().fetch(tark::HandleOf(block), 0), 0u);
    const FontCache* cache = fontCacheOf(&machine(), f.word());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(reinterpret_cast<Word>(cache), machine().fetch(tark::HandleOf(block), 1));
    EXPECT_EQ(cache->height, 12);
    ASSERT_NE(cache->listBase, 0);
    // One list for each byte value, from listBase to listBase + 255.
    EXPECT_TRUE(glIsList(cache->listBase + 255));
    const int base = cache->listBase;

    text(f, 0, 20, kRed, "b");
    EXPECT_EQ(cacheBlock(f), block);
    EXPECT_EQ(fontCacheOf(&machine(), f.word())->listBase, base);
    EXPECT_FALSE(glIsList(base + 256));  // no second set
    // Another surface shares the lists.
    Root other = surface(32, 32);
    EXPECT_EQ(
        answer("_SDRAWtext", {Val::word(other.word()), Val::word(f.word()), 0, 0, 0, kRed, "W"}),
        Val::word(other.word()));
    EXPECT_EQ(cacheBlock(f), block);
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) red += glAt(windowOf(other), x, y) == kRed;
    EXPECT_GT(red, 5);
}

// A font value no object holds (a tuple a script built around a font's
// record) is no font: refused, nothing drawn, no cache made for it.
TEST_F(Draw2dGLText, AFontTupleNoObjectHoldsIsRefused) {
    Root f = font(12);
    const BlockHandle real = tark::HandleOf(f.word());
    // Copies fields 0 and 2 of the real record and leaves the cache field nil, so drawing with it
    // would need a new cache.
    const Val loose = Val::tuple(
        {Val::word(machine().fetch(real, 0)), Val(), Val::word(machine().fetch(real, 2)), Val()});
    // The answer is nil here, whereas a nil font answers the target.
    EXPECT_TRUE(draw("_SDRAWtext", {loose, 2, 2, 0, kRed, "W"}).isNil());
    EXPECT_EQ(count(kRed), 0);
    EXPECT_EQ(cacheBlock(f), tark::NIL_VALUE);
}

TEST_F(Draw2dGLText, NilPartsDrawNothingAndMakeNoLists) {
    Root f = font(12);
    using namespace refusal_rows;
    // The font, x, y, 0, the colour and the text.
    const Args<NoPlace> args = {
        Refused{Val::word(f.word()), {{"nil font", Val()}, {"not a font", Val(5)}}},
        Refused{0, {{"nil x", Val()}}},
        Refused{0, {{"y of -1", -1}}},
        0,
        Refused{kWhite, {{"nil colour", Val()}}},
        Refused{"abc", {{"nil text", Val()}}}};
    eachRefusal("_SDRAWtext", args, [&](const std::vector<Val>& refused, const std::string& what) {
        EXPECT_EQ(draw("_SDRAWtext", refused), Val::word(target.word())) << what;
        EXPECT_EQ(count(kWhite), 0) << what;
    });
    // Checked after all the variants, so not one of them built lists before it was refused.
    EXPECT_EQ(cacheBlock(f), tark::NIL_VALUE);
}

}  // namespace
