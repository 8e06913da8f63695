// Small builders shared by the topology tests.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/gl/install_gl_objects.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "support/offscreen_gl_support.h"

namespace topo_test {

struct Corner {
    float x, y, z;
};

// A topology with the given vertex positions and index triples.
inline Topology* makeTopology(std::initializer_list<Corner> points,
                              std::initializer_list<std::vector<int>> triples,
                              Session* session = nullptr) {
    auto* t =
        new Topology(session, static_cast<int>(points.size()), static_cast<int>(triples.size()));
    int i = 0;
    for (const Corner& p : points) t->vertices[i++].position.SetCoord(p.x, p.y, p.z);
    i = 0;
    for (const std::vector<int>& f : triples) t->faces[i++].SetIndices(f[0], f[1], f[2]);
    return t;
}

inline void setMaterial(Topology& t, int face, Material* m) {
    SetCountedRef(&t.faces[face].material, m);
}

// A texture that counts as loaded; uploaded as a flat colour when a
// context is current and `upload` is set.
inline void giveImage(Texture& t, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t a = 255, bool upload = true) {
    t.width = 32;
    t.height = 32;
    std::free(t.working);
    t.working = static_cast<std::uint8_t*>(std::malloc(32 * 32 * 4));
    for (int i = 0; i < 32 * 32; i++) {
        t.working[4 * i] = r;
        t.working[4 * i + 1] = g;
        t.working[4 * i + 2] = b;
        t.working[4 * i + 3] = a;
    }
    t.filter = 0;
    t.loaded = 1;
    if (upload) t.Upload();
}

// An 8x8 off-screen context with identity matrices, for replaying lists.
class GLTest : public ::testing::Test {
protected:
    static constexpr int kSide = 8;
    void SetUp() override {
        // As the module's load would: lists and texture objects are made by
        // the renderer.
        InstallGLObjects();
        gl_ = std::make_unique<testing_support::OffscreenGL>(kSide, kSide, 0);
        ASSERT_TRUE(gl_->ok());
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override { gl_.reset(); }
    static void releaseCurrent() { testing_support::OffscreenGL::ReleaseCurrent(); }
    void makeCurrent() { gl_->MakeCurrent(); }

    // Pixel at (x, y) from the bottom left, after the list ran.
    std::vector<int> pixel(int x, int y) {
        glFinish();
        const unsigned char* p = gl_->At(x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    // How many polygons a list sends, counted in feedback mode.
    static int polygonsOf(GLuint list) {
        std::vector<GLfloat> buffer(1 << 14);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glCallList(list);
        const GLint used = glRenderMode(GL_RENDER);
        int polygons = 0;
        for (GLint i = 0; i < used;) {
            const int token = static_cast<int>(buffer[i]);
            if (token == GL_POLYGON_TOKEN) {
                const int n = static_cast<int>(buffer[i + 1]);
                polygons++;
                i += 2 + 3 * n;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                       token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
                i += 1 + 3;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 1 + 6;
            } else {
                i += 2;  // pass-through: token and value
            }
        }
        return polygons;
    }

    std::unique_ptr<testing_support::OffscreenGL> gl_;
};

}  // namespace topo_test
