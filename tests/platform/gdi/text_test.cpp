// Fonts and text of the GDI layer, read back from the bitmap bytes.
#include <gtest/gtest.h>

#include <string>

#include "support/dib_canvas_support.h"

namespace {

using gditest::Canvas;
using gditest::kBlack;
using gditest::kBlue;
using gditest::kRed;
using gditest::kWhite;

// A font selected into a canvas for one test.
struct Selected {
    // The fields are initialised in the order declared here. previous must come last, because
    // selecting needs the font already created.
    gdi::Hdc dc;
    gdi::Hfont font;
    gdi::Hgdiobj previous;
    Selected(gdi::Hdc d, int height)
        : dc(d), font(gdi::createFont(height)), previous(gdi::selectObject(d, font)) {}
    // The old font goes back first, since a selected font cannot be deleted. Declare the canvas
    // before this object, so that its context is still there when this runs.
    ~Selected() {
        gdi::selectObject(dc, previous);
        EXPECT_TRUE(gdi::deleteObject(font));
    }
    gdi::TextMetrics metrics() const {
        gdi::TextMetrics m;
        EXPECT_TRUE(gdi::getTextMetrics(dc, &m));
        return m;
    }
    int extent(const std::string& text) const {
        // Starting at -1 keeps an unwritten width from passing as a real one.
        int w = -1, h = -1;
        EXPECT_TRUE(gdi::getTextExtent(dc, text.data(), static_cast<int>(text.size()), &w, &h));
        return w;
    }
};

// Text drawn after this changes only glyph pixels, so counting a colour counts ink.
void transparentText(gdi::Hdc dc, std::uint32_t colour) {
    gdi::setBkMode(dc, gdi::BK_TRANSPARENT);
    gdi::setTextColor(dc, colour);
}

TEST(GdiFonts, HeightsAreCellHeights) {
    Canvas canvas(4, 4);
    for (int height : {1, 6, 13, 16, 40, 200}) {
        Selected s(canvas.dc, height);
        // Height 1 is valid too: the whole cell, ascent and descent together, has to fit in the
        // height asked for.
        ASSERT_NE(s.font, 0u) << height;
        gdi::TextMetrics m = s.metrics();
        EXPECT_EQ(m.height, height);
        EXPECT_EQ(m.ascent + m.descent, height);
        EXPECT_GE(m.ascent, m.descent) << height;
        EXPECT_GE(m.maxCharWidth, m.averageCharWidth);
    }
    // Zero, negative heights and anything above the maximum give a null handle, not a font of some
    // adjusted size.
    for (int bad : {0, -12, gdi::kMaxFontHeight + 1}) EXPECT_EQ(gdi::createFont(bad), 0u) << bad;
}

TEST(GdiFonts, NewContextsHaveTheStockFontAndSelectedFontsStay) {
    Canvas canvas(4, 4);
    gdi::TextMetrics m;
    ASSERT_TRUE(gdi::getTextMetrics(canvas.dc, &m));
    EXPECT_EQ(m.height, 16);
    EXPECT_EQ(gdi::getStockObject(gdi::STOCK_SYSTEM_FONT),
              gdi::getCurrentObject(canvas.dc, win::HandleKind::Font));

    gdi::Hfont font = gdi::createFont(20);
    gdi::Hgdiobj stock = gdi::selectObject(canvas.dc, font);
    EXPECT_EQ(stock, gdi::getStockObject(gdi::STOCK_SYSTEM_FONT));
    // Refusing must leave the font usable, as the next line gets the same handle back from the
    // context.
    EXPECT_FALSE(gdi::deleteObject(font));  // still selected
    EXPECT_EQ(gdi::selectObject(canvas.dc, stock), font);
    EXPECT_TRUE(gdi::deleteObject(font));
    // Selecting a deleted handle answers 0 and leaves the stock font in place.
    EXPECT_EQ(gdi::selectObject(canvas.dc, font), 0u);  // gone
    EXPECT_TRUE(gdi::deleteObject(stock));              // stock objects stay
    // Deleting the stock font reported success, but the context can still measure with it.
    EXPECT_TRUE(gdi::getTextMetrics(canvas.dc, &m));
}

TEST(GdiText, GlyphsAreTheCellsTextOutDraws) {
    Canvas canvas(40, 24);
    Selected s(canvas.dc, 18);
    transparentText(canvas.dc, kWhite);
    // Covers printable letters, a control code and bytes above 0x7F, where a signed char would
    // turn negative.
    for (int code : {int{'A'}, int{'g'}, int{'W'}, int{'|'}, 0x80, 0x01, 0xFF}) {
        canvas.clear();
        gdi::GlyphCell g;
        ASSERT_TRUE(gdi::getGlyphCell(canvas.dc, static_cast<unsigned char>(code), &g));
        EXPECT_EQ(g.height, 18);
        // A cell may be wider than the step to the next character, so ink can reach past the
        // advance.
        EXPECT_GE(g.width, g.advance);
        const char text[1] = {static_cast<char>(code)};
        ASSERT_TRUE(gdi::textOut(canvas.dc, 3, 2, text, 1));
        int ink = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                const bool inCell = x >= 3 && x < 3 + g.width && y >= 2 && y < 2 + g.height;
                // The bits are stored row by row, g.width entries each: canvas pixel (4, 3) is
                // entry g.width + 1. inCell is tested first so that the index stays within the
                // cell.
                const bool bit = inCell && g.bits[(y - 2) * g.width + (x - 3)];
                ink += bit;
                // Pixels outside the cell are compared as well, so stray ink anywhere on the
                // canvas fails.
                ASSERT_EQ(canvas.at(x, y), bit ? kWhite : kBlack)
                    << "glyph " << int(code) << " at " << x << "," << y;
            }
        EXPECT_GT(ink, 0) << int(code);  // every byte shows something, a box at the least
    }
}

TEST(GdiText, LengthsAreBytesNotTerminators) {
    Canvas canvas(60, 20);
    Selected s(canvas.dc, 14);
    gdi::GlyphCell a, nul, b;
    gdi::getGlyphCell(canvas.dc, 'A', &a);
    gdi::getGlyphCell(canvas.dc, 0, &nul);
    gdi::getGlyphCell(canvas.dc, 'B', &b);
    // The zero byte takes up its own advance in the middle and does not end the string.
    EXPECT_EQ(s.extent(std::string("A\0B", 3)), a.advance + nul.advance + b.advance);
    EXPECT_EQ(s.extent("AB"), a.advance + b.advance);

    transparentText(canvas.dc, kWhite);
    // The length wins over the literal's terminator, so this must match the lone A drawn below.
    EXPECT_TRUE(gdi::textOut(canvas.dc, 0, 0, "AB", 1));  // only the A
    const int withA = canvas.count(kWhite);
    canvas.clear();
    EXPECT_TRUE(gdi::textOut(canvas.dc, 0, 0, "A", 1));
    EXPECT_EQ(canvas.count(kWhite), withA);

    // An empty string is a success that draws nothing. A negative length, a null pointer with a
    // length, and a null context are refused.
    EXPECT_TRUE(gdi::textOut(canvas.dc, 0, 0, "", 0));
    EXPECT_FALSE(gdi::textOut(canvas.dc, 0, 0, "A", -1));
    EXPECT_FALSE(gdi::textOut(canvas.dc, 0, 0, nullptr, 2));
    EXPECT_FALSE(gdi::textOut(0, 0, 0, "A", 1));
}

TEST(GdiText, AlignmentMovesTheReferencePoint) {
    const std::string text = "Tark 3D";
    Canvas reference(80, 40);
    Selected rs(reference.dc, 16);
    transparentText(reference.dc, kWhite);
    // All cases below must reproduce this picture, whose cell has its top left corner at (10, 8).
    ASSERT_TRUE(gdi::textOut(reference.dc, 10, 8, text.data(), static_cast<int>(text.size())));
    ASSERT_GT(reference.count(kWhite), 20);
    const gdi::TextMetrics m = rs.metrics();
    const int width = rs.extent(text);

    struct Case {
        const char* name;
        std::uint32_t align;
        // The reference point moves by as much as the alignment moves the text back. With height
        // 16, for example, bottom alignment is given y = 8 + 16 = 24.
        int x, y;
    } cases[] = {
        {"right", gdi::TA_RIGHT, 10 + width, 8},
        {"centre", gdi::TA_CENTER, 10 + width / 2, 8},
        {"bottom", gdi::TA_BOTTOM, 10, 8 + m.height},
        {"baseline", gdi::TA_BASELINE, 10, 8 + m.ascent},
        {"right baseline", gdi::TA_RIGHT | gdi::TA_BASELINE, 10 + width, 8 + m.ascent},
    };
    for (const Case& c : cases) {
        Canvas canvas(80, 40);
        Selected s(canvas.dc, 16);
        transparentText(canvas.dc, kWhite);
        // The setter answers the previous alignment, which shows that a new context starts at top
        // left.
        EXPECT_EQ(gdi::setTextAlign(canvas.dc, c.align), gdi::TA_LEFT | gdi::TA_TOP);
        ASSERT_TRUE(gdi::textOut(canvas.dc, c.x, c.y, text.data(), static_cast<int>(text.size())));
        EXPECT_EQ(canvas.picture(), reference.picture()) << c.name;
    }
}

TEST(GdiText, OpaqueBackgroundFillsTheCellsTransparentLeavesThem) {
    Canvas canvas(50, 30);
    Selected s(canvas.dc, 12);
    const int width = s.extent("Hi!");
    gdi::setTextColor(canvas.dc, kRed);
    EXPECT_EQ(gdi::setBkColor(canvas.dc, kBlue), kWhite);  // white by default
    // The previous mode is returned, so opaque is also the default.
    EXPECT_EQ(gdi::setBkMode(canvas.dc, gdi::BK_OPAQUE), gdi::BK_OPAQUE);
    ASSERT_TRUE(gdi::textOut(canvas.dc, 5, 4, "Hi!", 3));
    int red = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            // The filled box is the text's extent wide and 12 rows high, the font height: rows 4
            // to 15.
            const bool inBox = x >= 5 && x < 5 + width && y >= 4 && y < 16;
            const std::uint32_t c = canvas.at(x, y);
            if (!inBox) {
                ASSERT_EQ(c, kBlack) << x << "," << y;
            } else {
                ASSERT_TRUE(c == kBlue || c == kRed) << x << "," << y;
            }
            red += c == kRed;
        }
    EXPECT_GT(red, 10);

    canvas.clear();
    EXPECT_EQ(gdi::setBkMode(canvas.dc, gdi::BK_TRANSPARENT), gdi::BK_OPAQUE);
    ASSERT_TRUE(gdi::textOut(canvas.dc, 5, 4, "Hi!", 3));
    EXPECT_EQ(canvas.count(kBlue), 0);
    // The same number of red pixels as before: the background mode must not alter the glyphs
    // themselves.
    EXPECT_EQ(canvas.count(kRed), red);
    EXPECT_EQ(gdi::setBkMode(canvas.dc, 7), 0);  // not a mode
}

TEST(GdiText, TextOverTheEdgesIsClipped) {
    const std::string text = "Edge of the world";
    // Wide and high enough to hold every pixel compared below, up to (46, 12).
    Canvas big(140, 40);
    Selected bs(big.dc, 16);
    transparentText(big.dc, kWhite);
    ASSERT_TRUE(gdi::textOut(big.dc, 0, 0, text.data(), static_cast<int>(text.size())));

    // The same text 7 pixels left and 5 up, on a canvas too narrow for it.
    Canvas small(40, 8);
    Selected ss(small.dc, 16);
    transparentText(small.dc, kWhite);
    // Glyphs cut by the left and top edges must keep their remaining pixels in place: pixel (0, 0)
    // here is (7, 5) on the big canvas.
    ASSERT_TRUE(gdi::textOut(small.dc, -7, -5, text.data(), static_cast<int>(text.size())));
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            ASSERT_EQ(small.at(x, y), big.at(x + 7, y + 5)) << x << "," << y;
    EXPECT_TRUE(small.paddingIntact());
    // Far away: nothing, and no time spent.
    small.clear();
    // Being entirely outside is still a success, and adding the text's width to such an x must not
    // wrap round into the canvas.
    EXPECT_TRUE(gdi::textOut(small.dc, 2000000000, -2000000000, text.data(),
                             static_cast<int>(text.size())));
    EXPECT_EQ(small.count(kWhite), 0);
}

}  // namespace
