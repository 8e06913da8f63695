// A small off-screen OpenGL context made current for the length of a test.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <vector>

class OffscreenContext {
public:
    // Four bytes for each of 16 x 16 pixels, 1024 in all. OSMesa draws straight into this buffer,
    // so it must outlive the binding.
    OffscreenContext() : pixels_(16 * 16 * 4) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (context_) made_ = OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, 16, 16);
    }
    ~OffscreenContext() {
        // The context is released before it is destroyed, and only if it was made current.
        if (made_) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (context_) OSMesaDestroyContext(context_);
    }
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    bool ok() const { return made_; }

private:
    std::vector<unsigned char> pixels_;
    OSMesaContext context_ = nullptr;
    GLboolean made_ = GL_FALSE;
};
