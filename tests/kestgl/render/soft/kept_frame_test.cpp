// A software frame keeps its polygons for the next while nothing they were
// made from changes: a still frame takes them as they are, and after any
// change the frame draws what a frame making them anew draws.
#include "render/soft/kept_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/shared/refresh.h"
#include "render/soft/setup.h"
#include "render/soft/software_frame.h"
#include "render/soft/tables.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "soft_support.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace kept_frame_test {

using soft_test::Bitmap;

// A group holding a camera at the origin (40 x 40 pixels, focal length 40)
// and a square of side 4 facing it at distance 10, lit by a parallel light.
class KeptFrame : public ::testing::Test {
protected:
    // Builds the scene whose inputs the tests change one at a time. The material is lit and smooth
    // shaded, so the picture depends on the light and the normals as well as on colour and
    // position. The three channels of the colour differ, so a mixed-up channel would show in the
    // compared pixels.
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
        light_ = new LightNode(&session_);
        light_->Attach(group_);
        light_->kind = kLightPara;
        light_->ambientLevel = 4;
        light_->diffuseLevel = 20;
        material_ = Material::New(0);
        material_->flags = kMatLight | kMatGouraud;
        material_->colour = 0xC08040;
        session_.materials.Append(material_);
        topology_ = Topology::New(&session_, 4, 2);
        session_.topologies.Append(topology_);
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (int i = 0; i < 4; i++) {
            topology_->vertices[i].position.SetCoord(corners[i][0], corners[i][1], 0.0f);
        }
        topology_->faces[0].SetIndices(0, 1, 2);
        topology_->faces[1].SetIndices(0, 2, 3);
        for (Face& f : topology_->faces) SetCountedRef(&f.material, material_);
        mesh_ = new MeshNode(&session_);
        mesh_->Attach(group_);
        mesh_->SetTopology(topology_);
        mesh_->transform.position.SetCoord(0.0f, 0.0f, -10.0f);
        mesh_->transform.dirty = 1;
    }
    // Background, start node and flags are the same for each frame, so two pictures can differ
    // only through the scene or through polygons that were kept.
    void render(Bitmap& b) {
        SetViewportCamera(session_, camera_);
        RenderFrameSoftware(session_, b.view(), 0.1f, 0.2f, 0.3f, group_, false, false, true);
    }
    // Rows follow one another in the result, so pixel (x, y) is at index y * 40 + x; the centre
    // (20, 20) is at 820.
    std::vector<std::array<int, 3>> pixels(Bitmap& b) {
        std::vector<std::array<int, 3>> all;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) all.push_back(b.bgr(x, y));
        return all;
    }
    // The tests read this counter to learn whether a frame made its polygons anew: it stays the
    // same when they are reused and differs when they are not.
    std::uint32_t generation() { return SoftScratchOf(*session_.worldRoot).generation; }
    // Corner and index edits write to the topology directly, so both the topology's own flag and
    // the session's flag are raised here. Call it after the edit and before the next render.
    void topologyChanged() {
        topology_->geometryDirty = 1;
        session_.topologiesChanged = 1;
    }

    Session session_{false};
    MeshNode* group_ = nullptr;
    CameraNode* camera_ = nullptr;
    LightNode* light_ = nullptr;
    MeshNode* mesh_ = nullptr;
    Material* material_ = nullptr;
    Topology* topology_ = nullptr;
};

TEST_F(KeptFrame, AStillFrameTakesThePolygonsAsTheyAre) {
    Bitmap b(40, 40);
    render(b);
    // The reference picture comes from the very first frame, before any polygons could be reused,
    // so the later comparison sets reused polygons against freshly made ones.
    const auto first = pixels(b);
    // The second frame is still: it makes the polygons and keeps them.
    render(b);
    // The counter is read only after the second frame. The first follows the scene's setup and is
    // not yet a still one, so the count is not expected to have settled before this point.
    const std::uint32_t made = generation();
    render(b);
    render(b);
    EXPECT_EQ(generation(), made);
    EXPECT_EQ(pixels(b), first);
    EXPECT_EQ(b.bgr(20, 20), first[20 * 40 + 20]);
    EXPECT_NE(first[20 * 40 + 20], first[0]);  // the square is drawn
}

// Each case checks two things: the change makes the frame build its polygons again, and the
// picture equals one drawn after the kept polygons were dropped on purpose. The second check
// catches a frame that rebuilds but still carries over something stale.
TEST_F(KeptFrame, AfterEachChangeTheFrameDrawsWhatAFrameMadeAnewDraws) {
    // The changes act on one shared scene and are never undone, so each case runs on top of those
    // before it and their order matters. Several write a value without raising any flag, such as
    // the colour, the uv coordinate and the face normal; the frame has to notice those by itself.
    // The last one puts the mesh inside its near range: its squared distance is 0.25 + 81 = 81.25,
    // below 1000.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"the colour", [&] { material_->colour = 0x20F080; }},
        {"the material's flags", [&] { material_->flags = kMatLight; }},
        {"the light's level", [&] { light_->diffuseLevel = 40; }},
        {"the light turned",
         [&] {
             light_->transform.angles.SetCoord(30.0f, 20.0f, 0.0f);
             light_->transform.dirty = 1;
         }},
        {"a vertex moved",
         [&] {
             topology_->vertices[2].position.SetCoord(3.0f, 2.5f, 0.0f);
             topologyChanged();
         }},
        {"a face's corners",
         [&] {
             topology_->faces[1].SetIndices(1, 2, 3);
             topologyChanged();
         }},
        {"a face's coordinates", [&] { topology_->faces[0].uv1[1].u = 0.5f; }},
        {"a face's own normal", [&] { topology_->faces[0].normal.SetCoord(0.0f, 0.0f, -1.0f); }},
        {"the mesh moved",
         [&] {
             mesh_->transform.position.SetCoord(0.5f, 0.0f, -9.0f);
             mesh_->transform.dirty = 1;
         }},
        {"the focal length", [&] { camera_->focalX = 50; }},
        {"the viewport", [&] { camera_->viewportHeight = 30; }},
        {"the fog", [&] { camera_->fogStart = 5.0f; }},
        {"the mesh out of its range", [&] { mesh_->nearRangeSquared = 1000.0f; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        Bitmap b(40, 40), anew(40, 40);
        // Two frames are needed before the change: the first absorbs what the previous case
        // altered, the second is still and leaves polygons that could wrongly be reused.
        render(b);
        render(b);
        const std::uint32_t kept = generation();
        c.change();
        render(b);
        // The picture need not differ from the one before the change, so only the counter can show
        // that the change was noticed.
        EXPECT_NE(generation(), kept);
        // Dropping the kept polygons forces the next frame to make its own. Without this it could
        // reuse those of the frame under test, and the two pictures would agree even if both were
        // wrong.
        ForgetKeptPolygons(*session_.worldRoot);
        render(anew);
        EXPECT_EQ(pixels(b), pixels(anew));
    }
}

TEST_F(KeptFrame, PolygonsMadeByHandAreNotKept) {
    Bitmap b(40, 40);
    render(b);
    render(b);
    WorldRoot& root = *session_.worldRoot;
    // Stops the test here if nothing was kept, since the check after the reset would then pass
    // without proving anything.
    ASSERT_TRUE(SoftScratchOf(root).kept->valid);
    // The height equals the viewport's, so it is the reset itself and not a different row count
    // that ends the validity of the kept polygons.
    ResetRowBuckets(root, 40);
    EXPECT_FALSE(SoftScratchOf(root).kept->valid);
    // The next frame makes its polygons again, as the first did.
    const std::uint32_t reset = generation();
    // The counter was read after the reset, so a step made by the reset cannot satisfy the check
    // below; this frame has to advance it.
    render(b);
    EXPECT_NE(generation(), reset);
}

}  // namespace kept_frame_test
