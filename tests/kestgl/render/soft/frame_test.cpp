/*
 * Draws whole software frames of a small scene into a 40 x 40 bitmap and checks chosen pixels
 * against values worked out by hand. SetUp builds the scene once for each test; a test may then
 * alter the camera, material or corners before it calls render, which selects the camera and draws
 * the group. Pixels are read back as blue, green, red, while the background is passed as red,
 * green, blue fractions. The projected half size of the square is 2 * 40 / 10 = 8 pixels, from
 * which the expected rows and columns follow.
 */
#include <gtest/gtest.h>

#include "render/shared/refresh.h"
#include "render/soft/software_frame.h"
#include "render/soft/tables.h"
#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "soft_support.h"

namespace {

using soft_test::Bitmap;

// A software session: a group node holding a camera at the origin (40 x 40
// pixels, focal length 40) and a square of side 4 facing it at distance d.
class SoftFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        soft_test::EnsureDepthRow();
        BuildShadeTables();
        session_.CreateWorldRoot();
        group_ = new MeshNode(&session_);
        group_->Attach(session_.worldRoot);
        camera_ = new CameraNode(&session_);
        camera_->Attach(group_);
        camera_->viewportWidth = camera_->viewportHeight = 40;
        camera_->focalX = camera_->focalY = 40;
        camera_->nearDistance = 1.0f;
        camera_->farDistance = 1000.0f;
        camera_->fogStart = 1000.0f;
        material_ = Material::New(0);
        material_->flags = 0;
        material_->colour = 0xFF0000;
        session_.materials.Append(material_);
        topology_ = Topology::New(&session_, 4, 2);
        session_.topologies.Append(topology_);
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (int i = 0; i < 4; i++) {
            topology_->vertices[i].position.SetCoord(corners[i][0], corners[i][1], 0.0f);
        }
        topology_->faces[0].SetIndices(0, 1, 2);
        // Both faces use corners 0 and 2, so the edge between them runs through the middle of the
        // square; the wire frame test reads it at pixel (20, 20).
        topology_->faces[1].SetIndices(0, 2, 3);
        for (Face& f : topology_->faces) SetCountedRef(&f.material, material_);
        mesh_ = new MeshNode(&session_);
        mesh_->Attach(group_);
        mesh_->SetTopology(topology_);
        place(10.0f);
    }
    // The position is written straight into the transform, so the dirty flag has to be set by hand
    // beside it.
    void place(float distance) {
        mesh_->transform.position.SetCoord(0.0f, 0.0f, -distance);
        mesh_->transform.dirty = 1;
    }
    // The camera is selected again before each frame, so changes a test made to its fields come
    // before both calls.
    void render(Bitmap& b, float r, float g, float bl, bool clear, bool wire = false) {
        SetViewportCamera(session_, camera_);
        RenderFrameSoftware(session_, b.view(), r, g, bl, group_, wire, false, clear);
    }

    Session session_{false};
    MeshNode* group_ = nullptr;
    CameraNode* camera_ = nullptr;
    MeshNode* mesh_ = nullptr;
    Material* material_ = nullptr;
    Topology* topology_ = nullptr;
};

TEST_F(SoftFrameTest, ClearsToTheBackgroundAndDrawsTheSquare) {
    Bitmap b(40, 40);
    render(b, 0.0f, 0.5f, 1.0f, true);
    const std::array<int, 3> background{255, 128, 0};  // blue, green, red
    EXPECT_EQ(b.bgr(0, 0), background);
    EXPECT_EQ(b.bgr(39, 39), background);
    // The square spans x -8..8 and rows 12..28 around the centre (20, 20).
    EXPECT_EQ(b.bgr(20, 20), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(b.bgr(13, 13), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(b.bgr(10, 20), background);
    EXPECT_EQ(b.bgr(20, 10), background);
    EXPECT_TRUE(b.paddingIntact());
    EXPECT_EQ(session_.orthographic, 0);
    // The frame has to leave this flag at zero, or the next one would take the topologies as
    // changed again.
    EXPECT_EQ(session_.topologiesChanged, 0);
}

TEST_F(SoftFrameTest, WithoutClearTheBitmapAndTheFogColourStay) {
    Bitmap b(40, 40);
    render(b, 1.0f, 0.0f, 0.0f, true);  // red background: the fog colour
    // A fill unlike either background shows whether the second frame clears: (1, 2, 3) must
    // survive wherever the square does not reach.
    b.fill(1, 2, 3);
    camera_->fogStart = 100.0f;
    // At 999 the square is (999 - 100) / (1000 - 100) = 0.9989 of the way through the fog, or
    // 15.98 sixteenths, which fits level 15 below. Corners at 400 project to 400 * 40 / 999 = 16
    // pixels from the centre, so pixel (0, 0) stays uncovered.
    place(999.0f);
    topology_->vertices[0].position.SetCoord(-400, -400, 0);
    topology_->vertices[1].position.SetCoord(400, -400, 0);
    topology_->vertices[2].position.SetCoord(400, 400, 0);
    topology_->vertices[3].position.SetCoord(-400, 400, 0);
    topology_->geometryDirty = 1;
    session_.topologiesChanged = 1;
    material_->colour = 0x0000FF;  // blue, fading toward the red background
    // Green is passed as the background here but clear is false, so it must not replace red as the
    // fog colour; the expected green of 0 checks that.
    render(b, 0.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(b.bgr(0, 0), (std::array<int, 3>{1, 2, 3}));
    // Fog level 15: (255 + 15 * 0) >> 4 blue, (0 + 15 * 255) >> 4 red.
    EXPECT_EQ(b.bgr(20, 20), (std::array<int, 3>{255 >> 4, 0, (15 * 255) >> 4}));
}

TEST_F(SoftFrameTest, WireFrameDrawsTheEdgesOnly) {
    Bitmap b(40, 40);
    render(b, 0.0f, 0.0f, 0.0f, true, true);
    EXPECT_EQ(b.bgr(16, 16), (std::array<int, 3>{0, 0, 0}));    // inside, off the diagonal
    EXPECT_EQ(b.bgr(20, 20), (std::array<int, 3>{0, 0, 255}));  // the shared diagonal
    EXPECT_EQ(b.bgr(12, 28), (std::array<int, 3>{0, 0, 255}));  // corner (-8, -8)
    EXPECT_EQ(b.bgr(20, 28), (std::array<int, 3>{0, 0, 255}));  // bottom edge
}

// With a viewport width of zero even the requested clear to white is skipped, so the bitmap keeps
// its fill.
TEST_F(SoftFrameTest, EmptyViewportDrawsNothing) {
    camera_->viewportWidth = 0;
    Bitmap b(40, 40);
    b.fill(5, 5, 5);
    render(b, 1.0f, 1.0f, 1.0f, true);
    EXPECT_EQ(b.bgr(20, 20), (std::array<int, 3>{5, 5, 5}));
}

}  // namespace
