// An OpenGL session whose package folder is the sample yard's
// (examples/yard), and one surface of a given size, its pixels read back
// after a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "support/paths_support.h"
#include "support/session_support.h"
#include "surface/surface.h"
#include "wgl/wgl.h"

namespace testing_support {

class YardSurfaceTest : public SessionTest {
protected:
    YardSurfaceTest(int width, int height, ModuleOptions options = {})
        : SessionTest(FixtureSession::OpenGL, options), width_(width), height_(height) {}
    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", SourceDir() + "/examples/yard");
        surface_ =
            call("_CRsurface", {tark::Val::word(machine().defaultChannel()), width_, height_})
                .value;
        ASSERT_NE(surface_.word(), tark::NIL_VALUE);
    }
    void TearDown() override {
        surface_ = tark::Root();
        SessionTest::TearDown();
    }

    tark::Val Surf() const { return tark::Val::word(surface_.word()); }
    // R, G, B, A per pixel, rows from the bottom; empty when the buffer
    // cannot be read or is not the surface's size.
    std::vector<std::uint8_t> surfacePixels() {
        const tark::Word window =
            machine().fetch(tark::HandleOf(surface_.word()), ObjSurface::kWindow);
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        if (!wgl::readGlBuffer(window, &rgba, &w, &h) || w != width_ || h != height_) rgba.clear();
        return rgba;
    }

    tark::Root surface_;

private:
    int width_, height_;
};

}  // namespace testing_support
