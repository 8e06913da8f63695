// Windows with a pixel format and a device context, for the GL layer tests.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "wgl/wgl.h"
#include "win32/window.h"

namespace gltest {

// The test windows need no behaviour of their own, so messages go on to the default handler.
// Inline, because the header is included by more than one test file.
inline std::int32_t plainProc(win::Hwnd h, std::uint32_t m, std::uint32_t w, std::int32_t l) {
    return win::defWindowProc(h, m, w, l);
}

// Plain handles with no destructor, so copies are harmless and going out of scope closes nothing.
struct GlWindow {
    win::Hwnd window = 0;
    gdi::Hdc dc = 0;
};

// Gives each test a window class and a host window, and cleans up the contexts made through
// makeContext.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::WindowClass wc;
        wc.proc = plainProc;
        wc.name = "glTestClass";
        // The class has to exist before the host, which is created by its name.
        ASSERT_TRUE(win::registerClass(wc));
        host = win::createWindow(0, "glTestClass", "host", win::STYLE_VISIBLE, 0, 0, 800, 600, 0, 0,
                                 0, nullptr);
        ASSERT_NE(host, 0u);
    }
    void TearDown() override {
        // Contexts go before the windows they draw to, and the window before its class. Releasing
        // first means no context is current on this thread while the list is deleted.
        wgl::makeCurrent(0, 0);
        for (wgl::Hglrc c : contexts) wgl::deleteContext(c);
        win::destroyWindow(host);
        win::unregisterClass("glTestClass", 0);
        // Undoes a list set by a test, which would otherwise reach the next one.
        wgl::resetPixelFormats();
    }
    // A child window with the first pixel format set (unless format is 0).
    GlWindow makeWindow(int w, int h, int format = 1) {
        GlWindow g;
        g.window = win::createWindow(0, "glTestClass", "gl", win::STYLE_CHILD | win::STYLE_VISIBLE,
                                     0, 0, w, h, host, 0, 0, nullptr);
        g.dc = gdi::getDC(g.window);
        if (format) {
            EXPECT_TRUE(wgl::setPixelFormat(g.dc, format, nullptr));
        }
        return g;
    }
    wgl::Hglrc makeContext(const GlWindow& g) {
        wgl::Hglrc c = wgl::createContext(g.dc);
        // A refused context is not recorded. A test that deletes a recorded one must also erase it
        // from contexts, or TearDown would delete it again.
        if (c) contexts.push_back(c);
        return c;
    }
    // The whole colour buffer through GL, bottom row first.
    static std::vector<std::uint8_t> readPixels(int w, int h) {
        // Widened before multiplying, so the byte count is not computed in int.
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Row y counts from the start of px, which is the bottom row for readPixels. In a picture 64
    // wide, pixel (2, 2) starts at byte (2 * 64 + 2) * 4 = 520. Alpha is left out.
    static std::uint32_t rgbAt(const std::vector<std::uint8_t>& px, int w, int x, int y) {
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        return p[0] << 16 | p[1] << 8 | p[2];
    }
    // 0x00BBGGRR from the window's store, as 0xRRGGBB.
    static std::uint32_t storeRgb(win::Hwnd h, int x, int y) {
        std::int32_t c = win::clientPixel(h, x, y);
        // A negative answer means there is no such pixel. The mark cannot be mistaken for a
        // colour, since those stay within 24 bits.
        if (c < 0) return 0xFFFFFFFFu;
        // Swaps the outer bytes and keeps green: 0x0000FF, red in the store's order, becomes
        // 0xFF0000.
        return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    static void clearTo(float r, float g, float b) {
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    win::Hwnd host = 0;
    std::vector<wgl::Hglrc> contexts;
};

}  // namespace gltest
