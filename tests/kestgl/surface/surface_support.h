// Helpers of the surface tests: surfaces, bitmaps and windows as a script
// makes them, and their pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/gl_pixels_support.h"
#include "support/module_support.h"
#include "surface/surface.h"
#include "tark/machine.h"
#include "wgl/wgl.h"
#include "win32/display.h"
#include "win32/window.h"

namespace surfaces_test {

using tark::Val;
using tark::Word;

// A pixel colour made from its position, 0xRRGGBB.
inline std::uint32_t pattern(int x, int y) {
    return static_cast<std::uint32_t>((x * 8 + 7) << 16 | (y * 8 + 3) << 8 | 0x5A);
}
// The key word that matches a bitmap pixel of colour 0xRRGGBB: its bytes
// blue, green, red packed as byte 0 << 16 | byte 1 << 8 | byte 2.
inline int bitmapKey(std::uint32_t rgb) {
    return static_cast<int>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16));
}

class SurfaceTest : public testing_support::ModuleTest {
protected:
    explicit SurfaceTest(testing_support::ModuleOptions o = {}) : ModuleTest(o) {}
    void TearDown() override {
        ModuleTest::TearDown();
        win::resetDisplayModes();
        win::resetMessageBoxes();
        win::setCursorPos(-10000, -10000);
    }

    Word channel() { return machine().defaultChannel(); }
    tark::Root surface(int w, int h) {
        return call("_CRsurface", {Val::word(channel()), w, h}).value;
    }
    tark::Root fullscreen(int w, int h) {
        return call("_CRfullscreenSurface", {Val::word(channel()), w, h}).value;
    }
    int state() { return answer("_GETsurfaceState", {}).asInt(); }
    // A word of a hardware surface block.
    Word word(const tark::Root& s, int i) { return machine().fetch(tark::HandleOf(s.word()), i); }
    win::Hwnd windowOf(const tark::Root& s) { return word(s, ObjSurface::kWindow); }
    Word nativeWord(const char* name, const std::vector<Val>& args) {
        return call(name, args).word();
    }

    tark::Root bitmap(int w, int h) { return tark::Root(machine(), machine().newBitmap(w, h)); }
    tark::HostBitmapInfo info(const tark::Root& b) {
        tark::HostBitmapInfo i;
        EXPECT_TRUE(machine().bitmapInfo(b.word(), &i));
        return i;
    }
    // Bytes of a 24-bit bitmap pixel as 0xRRGGBB.
    std::uint32_t bitmapRgb(const tark::Root& b, int x, int y) {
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
        for (int y = 0; y < (i.height < 0 ? -i.height : i.height); y++)
            for (int x = 0; x < i.width; x++) setBitmapRgb(b, x, y, rgb);
    }

    // A bitmap whose pixel (x, y) is pattern(x, y).
    tark::Root patternBitmap(int w, int h) {
        tark::Root b = bitmap(w, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) setBitmapRgb(b, x, y, pattern(x, y));
        return b;
    }
    // One of the three copy natives, answering its answer's word.
    Word copy(const char* native, const tark::Root& d, int x, int y, const tark::Root& s, int sx,
              int sy, int w, int h, Val key = -1) {
        return nativeWord(native,
                          {Val::word(d.word()), x, y, Val::word(s.word()), sx, sy, w, h, key});
    }

    // A surface's OpenGL buffer pixel, counted from the top, as 0xRRGGBB.
    static std::uint32_t glRgb(win::Hwnd window, int x, int y) {
        return testing_support::glBufferRgb(window, x, y);
    }
    // A window's client pixel as 0xRRGGBB.
    static std::uint32_t storeRgb(win::Hwnd h, int x, int y) {
        std::int32_t c = win::clientPixel(h, x, y);
        if (c < 0) return 0xFFFFFFFFu;
        return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
};

class SoftwareSurfaceTest : public SurfaceTest {
protected:
    SoftwareSurfaceTest() : SurfaceTest(testing_support::ModuleOptions{true, true, true}) {}
};

}  // namespace surfaces_test
