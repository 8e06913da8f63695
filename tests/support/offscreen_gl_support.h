// An OSMesa context drawing into memory, current for as long as it lives:
// the one OpenGL context of the tests that need no window.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdint>
#include <vector>

namespace testing_support {

class OffscreenGL {
public:
    OffscreenGL(int width, int height, int depthBits = 24)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, depthBits, 0, 0, nullptr);
        made_ = context_ && MakeCurrent();
    }
    ~OffscreenGL() {
        ReleaseCurrent();
        if (context_) OSMesaDestroyContext(context_);
    }
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    bool ok() const { return made_; }
    bool MakeCurrent() {
        return OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, width_, height_);
    }
    static void ReleaseCurrent() { OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0); }

    int width() const { return width_; }
    int height() const { return height_; }
    // R, G, B, A per pixel, rows from the bottom.
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::uint8_t* At(int x, int y) const {
        return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    OSMesaContext context_ = nullptr;
    bool made_ = false;
};

}  // namespace testing_support
