// A small OSMesa context made current for the tests that upload textures.
#pragma once

#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <vector>

// Gives each test its own off-screen 16 by 16 RGBA context that draws into buffer_, which must
// keep its storage while the context is current. releaseCurrent and makeCurrent let a test drop
// the context and take it back, and TearDown detaches it before destroying it.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        ASSERT_NE(context_, nullptr);
        buffer_.assign(16 * 16 * 4, 0);
        ASSERT_TRUE(OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, 16, 16));
    }
    void TearDown() override {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (context_) OSMesaDestroyContext(context_);
    }
    void makeCurrent() { OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, 16, 16); }
    static void releaseCurrent() { OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0); }

    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> buffer_;
};
