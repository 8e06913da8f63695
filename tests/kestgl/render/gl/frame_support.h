// Scene builders and an off-screen OpenGL fixture for the frame tests.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/gl/gl_frame.h"
#include "render/gl/install_gl_objects.h"
#include "render/natives/render_steps.h"
#include "render/shared/refresh.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "support/offscreen_gl_support.h"

namespace frame_test {

struct Point {
    float x, y, z;
};

// Builds nodes and resources owned by one session.
class SceneBuilder {
public:
    explicit SceneBuilder(Session& s) : s_(s) {}

    template <class Node>
    Node* node(TreeNode* parent, Point at = {0, 0, 0}) {
        Node* n = new Node(&s_);
        n->transform.position.SetCoord(at.x, at.y, at.z);
        n->transform.dirty = 1;
        n->Attach(parent ? parent : static_cast<TreeNode*>(s_.worldRoot));
        s_.treeChanged = 1;
        return n;
    }

    Topology* topology(std::initializer_list<Point> points,
                       std::initializer_list<std::array<int, 3>> triples) {
        Topology* t =
            Topology::New(&s_, static_cast<int>(points.size()), static_cast<int>(triples.size()));
        int i = 0;
        for (const Point& p : points) t->vertices[i++].position.SetCoord(p.x, p.y, p.z);
        i = 0;
        for (const std::array<int, 3>& f : triples) t->faces[i++].SetIndices(f[0], f[1], f[2]);
        s_.topologies.Append(t);
        s_.topologiesChanged = 1;
        return t;
    }

    // A square of side 2h in the XY plane, facing +Z (counter-clockwise).
    Topology* square(float h) {
        return topology({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}, {{0, 1, 2}, {0, 2, 3}});
    }

    Material* material(std::uint32_t flags, int colour = 0xFFFFFF) {
        Material* m = Material::New(s_.openGL);
        m->flags = flags;
        m->SetColour(colour);
        m->SetColour1(colour);
        m->SetColour2(colour);
        s_.materials.Append(m);
        s_.materialsChanged = 1;
        return m;
    }

    static void paint(Topology* t, Material* m) {
        for (Face& f : t->faces) {
            SetCountedRef(&f.material, m);
            f.UpdateInside1();
            f.UpdateInside2();
        }
        t->groupingDirty = 1;
    }

    MeshNode* mesh(TreeNode* parent, Topology* t, Point at = {0, 0, 0}) {
        MeshNode* m = node<MeshNode>(parent, at);
        m->SetTopology(t);
        return m;
    }

    // A texture of side 16 whose texel (i, j) is given by `texel`; uploaded
    // in an OpenGL session (a context must be current).
    template <class Texel>
    Texture* texture(Texel texel) {
        Texture* t = new Texture(s_.openGL);
        t->width = 16;
        t->height = 16;
        t->working = static_cast<std::uint8_t*>(std::malloc(16 * 16 * 4));
        for (int j = 0; j < 16; j++) {
            for (int i = 0; i < 16; i++) {
                const std::array<std::uint8_t, 4> c = texel(i, j);
                for (int k = 0; k < 4; k++) t->working[4 * (j * 16 + i) + k] = c[k];
            }
        }
        t->filter = 0;
        t->loaded = 1;
        t->Upload();
        s_.textures.Append(t);
        s_.texturesChanged = 1;
        return t;
    }
    Texture* flatTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return texture([=](int, int) { return std::array<std::uint8_t, 4>{r, g, b, a}; });
    }

private:
    Session& s_;
};

inline void setLens(CameraNode* c, int width, int height, int focal, float nearDistance,
                    float farDistance, float fogStart) {
    c->viewportWidth = width;
    c->viewportHeight = height;
    c->focalX = focal;
    c->focalY = focal;
    c->nearDistance = nearDistance;
    c->farDistance = farDistance;
    c->fogStart = fogStart;
}

// What the render natives do before a frame: make the camera current, find
// its highest positioned ancestor and give it its world matrix.
inline SceneNode* prepareCamera(Session& s, CameraNode* camera) {
    SceneNode* root = PrepareRenderCamera(s, camera);
    EXPECT_NE(root, nullptr) << "the camera hangs outside the session's tree";
    return root;
}

// The refresh of a software frame, culling included, without drawing.
inline SceneNode* refreshSoftware(Session& s, CameraNode* camera, bool orthographic = false) {
    SceneNode* root = prepareCamera(s, camera);
    if (orthographic)
        camera->UpdateOrtho();
    else
        camera->UpdatePerspective();
    RefreshFrameBeforeCulling(s, root, false);
    UpdateSoundNodePositions(s);
    ClearChangeFlags(s);
    CullFrameMeshes(s, orthographic);
    return root;
}

// An RGBA OSMesa context with a depth buffer, current for the test, and an
// OpenGL session on it. The scene hangs below one shell under the world
// root, with a camera at its origin looking down -Z.
class GLFrameFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    static constexpr int kFocal = 24;  // half field of view 45 degrees

    void SetUp() override {
        // As the module's load would: lists and texture objects are made by
        // the renderer.
        InstallGLObjects();
        gl_ = std::make_unique<testing_support::OffscreenGL>(kWidth, kHeight);
        ASSERT_TRUE(gl_->ok());
        session_ = std::make_unique<Session>(true);
        session_->CreateWorldRoot();
        ASSERT_NE(session_->worldRoot, nullptr);
        build_ = std::make_unique<SceneBuilder>(*session_);
        scene_ = build_->node<ShellNode>(nullptr);
        camera_ = build_->node<CameraNode>(scene_);
        setLens(camera_, kWidth, kHeight, kFocal, 0.5f, 100.0f, 1000.0f);
    }
    void TearDown() override {
        // Display lists and texture objects go while the context is current.
        build_.reset();
        session_.reset();
        gl_.reset();
    }

    void render(float r, float g, float b, bool wire = false, bool ortho = false,
                bool clear = true) {
        SceneNode* root = prepareCamera(*session_, camera_);
        RenderFrameGL(*session_, r, g, b, root, wire, ortho, clear);
        glFinish();
    }

    // Pixel (x, y) counted from the bottom left.
    std::array<int, 4> pixel(int x, int y) const {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    std::array<int, 4> centre() const { return pixel(kWidth / 2, kHeight / 2); }
    std::vector<unsigned char> frame() const {
        std::vector<unsigned char> all(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        return all;
    }

    static void expectRgbNear(const std::array<int, 4>& got, std::array<int, 3> want,
                              int tolerance = 2) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
        }
    }

    SceneBuilder& build() { return *build_; }

    std::unique_ptr<testing_support::OffscreenGL> gl_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<SceneBuilder> build_;
    ShellNode* scene_ = nullptr;
    CameraNode* camera_ = nullptr;
};

}  // namespace frame_test
