// Font display lists drawn by OpenGL, compared with what textOut draws.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/dib_canvas_support.h"
#include "support/offscreen_gl_support.h"
#include "wgl/wgl.h"

namespace {

using gditest::Canvas;
using gditest::kBlack;
using gditest::kWhite;

constexpr int kWidth = 120, kHeight = 40;

// Gives each test its own offscreen GL context with one unit per pixel.
class FontLists : public ::testing::Test {
protected:
    void SetUp() override {
        gl_ = std::make_unique<testing_support::OffscreenGL>(kWidth, kHeight);
        ASSERT_TRUE(gl_->ok());
        // The pixel projection of the 2D natives: y down from the top left.
        glViewport(0, 0, kWidth, kHeight);
        // Passing the height as the bottom and 0 as the top flips y, so GL takes the same
        // coordinates as textOut.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(0, kWidth, kHeight, 0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override { gl_.reset(); }
    // GL's buffer as 0x00BBGGRR, counted from the top.
    std::uint32_t glAt(int x, int y) const {
        // GL rows count from the bottom: y = 0 reads row 39 of 40.
        const std::uint8_t* p = gl_->At(x, kHeight - 1 - y);
        return p[2] << 16 | p[1] << 8 | p[0];
    }
    void drawLists(GLuint base, int x, int y, int ascent, const std::string& text) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The colour must be set before the raster position, because glRasterPos latches the
        // current colour for the bitmaps that follow.
        glColor3f(1, 1, 1);
        // Bitmaps are placed from the baseline while textOut takes the top of the cell, hence the
        // added ascent.
        glRasterPos2i(x, y + ascent);
        glListBase(base);
        // Each byte is added to the list base. The unsigned type makes 0xFF list 255 and not -1.
        glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
        glFinish();
    }

    std::unique_ptr<testing_support::OffscreenGL> gl_;
};

TEST_F(FontLists, ListsDrawTheGlyphsTextOutDraws) {
    Canvas canvas(kWidth, kHeight);
    for (int height : {11, 16, 23}) {
        gdi::Hfont font = gdi::createFont(height);
        gdi::Hgdiobj previous = gdi::selectObject(canvas.dc, font);
        gdi::TextMetrics m;
        ASSERT_TRUE(gdi::getTextMetrics(canvas.dc, &m));
        const GLuint base = glGenLists(256);
        // Byte c gets list base + c, which is what glListBase expects in drawLists.
        ASSERT_TRUE(wgl::useFontBitmaps(canvas.dc, 0, 256, base));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        std::string all;
        // Starts at 1, so index i holds byte i + 1: substr(30, 12) is bytes 31 to 42. Byte 0 is
        // covered by the string with an embedded zero.
        for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
        for (const std::string& text :
             {std::string("Hello, gj!"), std::string("\xff\x80\x7f|W"), std::string("A\0B", 3),
              all.substr(30, 12), all.substr(180, 12)}) {
            canvas.clear();
            gdi::setBkMode(canvas.dc, gdi::BK_TRANSPARENT);
            gdi::setTextColor(canvas.dc, kWhite);
            ASSERT_TRUE(gdi::textOut(canvas.dc, 4, 5, text.data(), static_cast<int>(text.size())));
            drawLists(base, 4, 5, m.ascent, text);
            // Without this, two blank images would pass as equal.
            ASSERT_GT(canvas.count(kWhite), 0);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(glAt(x, y), canvas.at(x, y))
                        << "height " << height << " at " << x << "," << y;
        }
        glDeleteLists(base, 256);
        // The font has to be deselected before it can be deleted.
        gdi::selectObject(canvas.dc, previous);
        gdi::deleteObject(font);
    }
}

TEST_F(FontLists, ByteTwoFiftyFiveHasItsOwnList) {
    Canvas canvas(8, 8);
    const GLuint base = glGenLists(256);
    ASSERT_TRUE(wgl::useFontBitmaps(canvas.dc, 0, 256, base));
    EXPECT_TRUE(glIsList(base + 255));
    gdi::GlyphCell g;
    ASSERT_TRUE(gdi::getGlyphCell(canvas.dc, 0xFF, &g));
    drawLists(base, 0, 0, g.ascent, "\xff");
    // The raster position moved by the glyph's advance.
    GLfloat position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    // Drawing started at x = 0, so the new raster x is the advance itself.
    EXPECT_FLOAT_EQ(position[0], static_cast<float>(g.advance));
    glDeleteLists(base, 256);
}

TEST_F(FontLists, RefusedCalls) {
    Canvas canvas(8, 8);
    // The range must end within the 256 byte values: 0 + 257 and 200 + 57 both go one past it.
    EXPECT_FALSE(wgl::useFontBitmaps(canvas.dc, 0, 257, 1000));
    EXPECT_FALSE(wgl::useFontBitmaps(canvas.dc, 200, 57, 1000));
    EXPECT_FALSE(wgl::useFontBitmaps(canvas.dc, -1, 2, 1000));
    EXPECT_FALSE(wgl::useFontBitmaps(0, 0, 10, 1000));
    // An empty range succeeds, as there is nothing to build.
    EXPECT_TRUE(wgl::useFontBitmaps(canvas.dc, 32, 0, 1000));
    // Unbinds the context, so a call with a valid range is now refused.
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    EXPECT_FALSE(wgl::useFontBitmaps(canvas.dc, 0, 10, 1000));  // no current context
}

}  // namespace
