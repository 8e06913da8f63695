// A small OSMesa context made current for the tests that upload textures.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "render/gl/install_gl_objects.h"
#include "support/offscreen_gl_support.h"

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the module's load would: texture objects are made by the renderer.
        InstallGLObjects();
        gl_ = std::make_unique<testing_support::OffscreenGL>(16, 16);
        ASSERT_TRUE(gl_->ok());
    }
    void TearDown() override { gl_.reset(); }
    void makeCurrent() { gl_->MakeCurrent(); }
    static void releaseCurrent() { testing_support::OffscreenGL::ReleaseCurrent(); }

    std::unique_ptr<testing_support::OffscreenGL> gl_;
};
