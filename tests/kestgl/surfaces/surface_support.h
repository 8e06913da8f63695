// Helpers of the surface tests: surfaces, bitmaps and windows as a script
// makes them, and their pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/surface.h"
#include "support/module_fixture.h"
#include "tark/machine.h"
#include "wgl/wgl.h"
#include "win32/display.h"
#include "win32/window.h"

namespace tark {
// Lets googletest print a script value as text, and gives the surface tests a fixture that calls
// the module's natives by name and reads back what they did. PrintTo is found through the
// namespace of Val, so it must stay in tark. The fixture turns bitmap, OpenGL and window pixels
// into the same 0xRRGGBB form, so that they compare directly although their byte and row orders
// differ.
inline void PrintTo(const Val& v, std::ostream* os) { *os << v.str(); }
}  // namespace tark

namespace surfaces_test {

using tark::Val;
using tark::Word;

class SurfaceTest : public testing_support::ModuleTest {
protected:
    explicit SurfaceTest(testing_support::ModuleOptions o = {}) : ModuleTest(o) {}
    // The base class is torn down first, then the display modes, message boxes and cursor
    // position, which are set through free functions and not held by the fixture.
    void TearDown() override {
        ModuleTest::TearDown();
        win::resetDisplayModes();
        win::resetMessageBoxes();
        win::setCursorPos(-10000, -10000);
    }

    Word channel() { return machine().defaultChannel(); }
    tark::Root surface(int w, int h) { return call("_CRsurface", {Val::word(channel()), w, h}).value; }
    tark::Root fullscreen(int w, int h) {
        return call("_CRfullscreenSurface", {Val::word(channel()), w, h}).value;
    }
    int state() { return answer("_GETsurfaceState", {}).asInt(); }
    // A word of a hardware surface block.
    Word word(const tark::Root& s, int i) { return machine().fetch(tark::HandleOf(s.word()), i); }
    win::Hwnd windowOf(const tark::Root& s) { return word(s, ObjSurface::WINDOW); }
    Word nativeWord(const char* name, const std::vector<Val>& args) { return call(name, args).word(); }

    tark::Root bitmap(int w, int h) { return tark::Root(machine(), machine().newBitmap(w, h)); }
    tark::HostBitmapInfo info(const tark::Root& b) {
        tark::HostBitmapInfo i;
        // Does not stop the test on failure, since googletest's fatal assertions need a function
        // returning void.
        EXPECT_TRUE(machine().bitmapInfo(b.word(), &i));
        return i;
    }
    // Bytes of a 24-bit bitmap pixel as 0xRRGGBB.
    std::uint32_t bitmapRgb(const tark::Root& b, int x, int y) {
        // The bytes lie blue, green, red, so 33 22 11 reads as 0x112233.
        tark::HostBitmapInfo i = info(b);
        const std::uint8_t* p = i.pixels + y * i.stride + x * 3;
        return p[2] << 16 | p[1] << 8 | p[0];
    }
    void setBitmapRgb(const tark::Root& b, int x, int y, std::uint32_t rgb) {
        tark::HostBitmapInfo i = info(b);
        std::uint8_t* p = i.pixels + y * i.stride + x * 3;
        p[0] = static_cast<std::uint8_t>(rgb);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
    void fillBitmapRgb(const tark::Root& b, std::uint32_t rgb) {
        tark::HostBitmapInfo i = info(b);
        // The height may be negative, so the rows are counted by its absolute value.
        for (int y = 0; y < (i.height < 0 ? -i.height : i.height); y++)
            for (int x = 0; x < i.width; x++) setBitmapRgb(b, x, y, rgb);
    }

    // A surface's OpenGL buffer pixel, counted from the top, as 0xRRGGBB.
    static std::uint32_t glRgb(win::Hwnd window, int x, int y) {
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        // A failed read or a position outside the buffer gives a value above 0xFFFFFF, which no
        // pixel can equal.
        if (!wgl::readGlBuffer(window, &rgba, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
        // OpenGL stores the bottom row first: in a buffer 30 high, y = 0 reads row 29.
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
        return p[0] << 16 | p[1] << 8 | p[2];
    }
    // A window's client pixel as 0xRRGGBB.
    static std::uint32_t storeRgb(win::Hwnd h, int x, int y) {
        std::int32_t c = win::clientPixel(h, x, y);
        if (c < 0) return 0xFFFFFFFFu;
        // Swaps red and blue, as the window's colour has red in its low byte: 0x332211 becomes
        // 0x112233.
        return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }

    // Counts log entries equal to the whole text, line breaks included; a partial match does not
    // count.
    int countLines(const std::string& text) {
        int n = 0;
        for (const auto& l : machine().log()) n += l.text == text;
        return n;
    }
};

class SoftwareSurfaceTest : public SurfaceTest {
protected:
    SoftwareSurfaceTest() : SurfaceTest(testing_support::ModuleOptions{true, true, true}) {}
};

}  // namespace surfaces_test
