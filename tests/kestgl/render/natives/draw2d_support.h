// Helpers of the texture-upload and 2D drawing tests: sessions with
// textures, the machine's bitmaps, windows and fonts, surfaces, and pixels
// read back from each.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "support/gl_pixels_support.h"
#include "support/module_support.h"
#include "support/session_support.h"
#include "surface/gl_context.h"
#include "surface/surface.h"
#include "tark/machine.h"
#include "wgl/wgl.h"
#include "win32/window.h"

namespace draw2d_test {

using tark::Root;
using tark::Val;
using tark::Word;

// Colour words as the drawing natives take them: red in the low byte.
inline constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // bottom row first
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

class Draw2dTest : public testing_support::ModuleTest {
protected:
    explicit Draw2dTest(testing_support::ModuleOptions o = {}) : ModuleTest(o) {}

    Word channel() { return machine().defaultChannel(); }
    // A new texture of the session with its HTx3d, as the M3D reader makes them.
    Texture* addTexture(const Root& s3d, Word* handle) {
        Session* s = testing_support::SessionOf(machine(), s3d);
        auto* t = new Texture(s->openGL);
        t->SetName("uploaded");
        EXPECT_TRUE(s->textures.Append(t));
        tark::BlockHandle h = newResourceHandle(
            &machine(), t, testing_support::TableOf(machine(), s3d, kS3DTextures));
        EXPECT_NE(h, -1);
        *handle = tark::BlockRef(h);
        return t;
    }

    // ---- the machine's objects
    Root bitmap24(int w, int h) { return Root(machine(), machine().newBitmap(w, h)); }
    Root bitmap8(int w, int h, const std::vector<std::uint8_t>& rgbPalette) {
        return Root(machine(), machine().newBitmap8(w, h, rgbPalette.data()));
    }
    tark::HostBitmapInfo info(const Root& b) {
        tark::HostBitmapInfo i;
        EXPECT_TRUE(machine().bitmapInfo(b.word(), &i));
        return i;
    }
    std::uint8_t* pixel(const Root& b, int x, int y) {
        tark::HostBitmapInfo i = info(b);
        return i.pixels + static_cast<std::size_t>(y) * i.stride + x * (i.bitsPerPixel / 8);
    }
    // A 24-bit pixel as 0x00BBGGRR, the drawing natives' colour order.
    std::uint32_t colourAt(const Root& b, int x, int y) {
        const std::uint8_t* p = pixel(b, x, y);
        return p[0] << 16 | p[1] << 8 | p[2];
    }
    void fill24(const Root& b, std::uint32_t colour) {
        tark::HostBitmapInfo i = info(b);
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x) {
                std::uint8_t* p = pixel(b, x, y);
                p[0] = static_cast<std::uint8_t>(colour >> 16);
                p[1] = static_cast<std::uint8_t>(colour >> 8);
                p[2] = static_cast<std::uint8_t>(colour);
            }
    }
    int count24(const Root& b, std::uint32_t colour) {
        tark::HostBitmapInfo i = info(b);
        int n = 0;
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x) n += colourAt(b, x, y) == colour;
        return n;
    }
    Root font(int height) { return Root(machine(), machine().newFontOfHeight(height)); }

    // ---- surfaces and OpenGL read-back
    Root surface(int w, int h) { return call("_CRsurface", {Val::word(channel()), w, h}).value; }
    win::Hwnd windowOf(const Root& s) {
        return machine().fetch(tark::HandleOf(s.word()), ObjSurface::kWindow);
    }
    // A surface's GL buffer pixel, counted from the top, as 0x00BBGGRR.
    static std::uint32_t glAt(win::Hwnd window, int x, int y) {
        const std::uint32_t rgb = testing_support::glBufferRgb(window, x, y);
        if (rgb == 0xFFFFFFFFu) return rgb;
        return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
    }
    // The level-0 image of a texture object, read on the main context.
    static Image textureImage(const Texture* t) {
        Image image;
        EXPECT_TRUE(EnsureGLContext());
        if (!t->uploaded) return image;
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
        image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (!image.rgba.empty())
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        return image;
    }
};

class SoftwareDraw2dTest : public Draw2dTest {
protected:
    SoftwareDraw2dTest() : Draw2dTest(testing_support::ModuleOptions{true, true, true}) {}
};

}  // namespace draw2d_test
