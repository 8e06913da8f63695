/*
 * Checks how triangles in camera space become the screen polygons that the software frame scans.
 * One group of tests hands single triangles to BuildFacePolygon and reads back the polygon it
 * fills: clipping, projection, shade levels, texture coordinates and the choice of span filler.
 * InsertRowBucket then files such a polygon under its top row, in scratch data reached through the
 * world root. The other group runs BuildPolygons over meshes in the root's render list and reads
 * the same scratch data. Both fixtures build the shade tables first, and the row buckets are sized
 * before a polygon is inserted directly.
 */
#include "render/soft/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/soft/spans.h"
#include "render/soft/tables.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "soft_support.h"

namespace {

// Viewport 200 x 200, focal lengths 100, near 1, far 1000, fog from 1000.
class FaceSetupTest : public ::testing::Test {
protected:
    // The numbers are chosen for easy projection: a point at distance d lands at 100 * x / d from
    // the centre column and at row 100 + 100 * y / d. At z = -10 one unit is therefore ten pixels.
    void SetUp() override {
        BuildShadeTables();
        projection_.halfWidth = 100;
        projection_.halfHeight = 100;
        projection_.nearDistance = 1.0f;
        projection_.farDistance = 1000.0f;
        projection_.fogStart = 1000.0f;
        projection_.focalX = 100.0f;
        projection_.focalY = 100.0f;
        root_.defaultLightDir.SetCoord(0.0f, 0.0f, 1.0f);
        material_.flags = 0;
        material_.colour = 0x123456;
        ResetRowBuckets(root_, 200);
    }
    // Runs one triangle through BuildFacePolygon and leaves the result in polygon_, which is reset
    // first so that no value of an earlier build can satisfy a check. A null material selects
    // material_, so a face without a material can't be tested through this helper.
    bool build(KVector3 a, KVector3 b, KVector3 c, KVector3 faceNormal = KVector3(0, 0, 1),
               const Material* material = nullptr) {
        const KVector3* positions[3] = {&a, &b, &c};
        const KVector3* normals[3] = {&normals_[0], &normals_[1], &normals_[2]};
        polygon_ = SoftPolygon{};
        return BuildFacePolygon(root_, projection_, material ? material : &material_, faceNormal,
                                positions, normals, uv_, &polygon_);
    }
    // A vertex's depth is one over its distance, so the near distance of 1 gives exactly 1.0. This
    // counts the vertices on the near plane, and holds only while nearDistance is 1.
    int depthOneCount() const {
        int n = 0;
        for (int i = 0; i < polygon_.vertexCount; i++) n += polygon_.vertices[i].depth == 1.0f;
        return n;
    }

    WorldRoot root_{nullptr};
    SoftProjection projection_;
    Material material_{0};
    KVector3 normals_[3] = {KVector3(0, 0, 1), KVector3(0, 0, 1), KVector3(0, 0, 1)};
    KUV uv_[3];
    SoftPolygon polygon_{};
};

TEST_F(FaceSetupTest, ProjectsVerticesInFrontOfTheNearPlane) {
    // The camera looks down -z, so these corners are 10 in front of it. The first lands at x = 100
    // * -1 / 10 = -10 and row 100 - 10 = 90, the third at row 110. x is measured from the
    // viewport's centre, but rows from its bottom edge.
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));
    ASSERT_EQ(polygon_.vertexCount, 3);
    // Emitted from the first vertex on: edges third->first, first->second, second->third.
    EXPECT_FLOAT_EQ(polygon_.vertices[0].x, -10.0f);
    EXPECT_EQ(polygon_.vertices[0].row, 90);
    EXPECT_FLOAT_EQ(polygon_.vertices[1].x, 10.0f);
    EXPECT_EQ(polygon_.vertices[2].row, 110);
    EXPECT_FLOAT_EQ(polygon_.vertices[2].depth, 0.1f);
    // Rows count upwards, so the top row is the largest number. The third corner alone reaches it,
    // which makes it the start of both the left and the right side.
    EXPECT_EQ(polygon_.topRow, 110);
    EXPECT_EQ(polygon_.bottomRow, 90);
    EXPECT_EQ(polygon_.leftVertex, 2);
    EXPECT_EQ(polygon_.rightVertex, 2);
    EXPECT_EQ(polygon_.span, SpanFlat);
    EXPECT_EQ(polygon_.colour, 0x123456);
}

// One corner behind the near plane cuts two edges and leaves four vertices, two of them on the
// plane. Two corners behind leave a triangle, again with two vertices on the plane. With all three
// behind there is no polygon.
TEST_F(FaceSetupTest, NearPlaneClipGivesFourThreeOrNoVertices) {
    struct Case {
        KVector3 a, b, c;
        bool made;
        int vertices, onNearPlane;
    } cases[] = {
        {{-1, -1, -10}, {1, -1, -10}, {0, 1, 0}, true, 4, 2},
        {{-1, -1, -10}, {1, -1, 0}, {0, 1, 0}, true, 3, 2},
        {{-1, -1, 0}, {1, -1, 0}, {0, 1, 5}, false, 0, 0},
        // Exactly on the near plane counts as behind it.
        {{-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.z << " " << c.b.z << " " << c.c.z);
        ASSERT_EQ(build(c.a, c.b, c.c), c.made);
        if (!c.made) continue;
        EXPECT_EQ(polygon_.vertexCount, c.vertices);
        EXPECT_EQ(depthOneCount(), c.onNearPlane);
    }
}

TEST_F(FaceSetupTest, IntersectionVerticesInterpolateOnTheNearPlane) {
    uv_[0] = KUV(0.0f, 0.0f);
    uv_[2] = KUV(1.0f, 0.5f);
    // The third corner is at distance 0 and the first at 10, so the plane at 1 is met after a
    // tenth of the edge. The point there is (-0.1, 0.8, -1), which projects to x = -10 and row 100
    // + 80 = 180.
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, 0}));
    // First emitted: third -> first crosses at t = 0.1 from the third vertex.
    const SoftVertex& v = polygon_.vertices[0];
    EXPECT_NEAR(v.x, -10.0f, 1e-3f);
    EXPECT_NEAR(v.row, 180, 1);
    EXPECT_FLOAT_EQ(v.depth, 1.0f);
    // Coordinates are scaled to 256 per unit and multiplied by depth. A tenth of the way from u =
    // 1 to u = 0 gives 0.9, and depth is 1 here, hence 256 * 0.9.
    EXPECT_NEAR(v.uDepth, 256.0f * 0.9f, 1e-3f);
    EXPECT_NEAR(v.vDepth, 128.0f * 0.9f, 1e-3f);
    // The vertex behind it is the projected first vertex, coordinates times depth.
    EXPECT_FLOAT_EQ(polygon_.vertices[1].depth, 0.1f);
    EXPECT_FLOAT_EQ(polygon_.vertices[1].uDepth, 0.0f);
}

TEST_F(FaceSetupTest, BackFacesAndFacesWithoutMaterial) {
    // The test is the sign of the face normal's dot product with the first vertex: here (0, 0, -1)
    // and (-1, -1, -10) give +10, which points away from the camera. In the next case 10 * 1 + 1 *
    // -10 = 0, and zero still counts as facing it.
    EXPECT_FALSE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, KVector3(0, 0, -1)));
    // Perpendicular to the line of sight to the first vertex: drawn.
    EXPECT_TRUE(build({1, 0, -10}, {1, -1, -10}, {2, 1, -10}, KVector3(10, 0, 1)));
    projection_.orthographic = true;
    // The same face that perspective refused above is built under the orthographic projection.
    EXPECT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, KVector3(0, 0, -1)));
    projection_.orthographic = false;
    const KVector3 a(-1, -1, -10), b(1, -1, -10), c(0, 1, -10);
    const KVector3* positions[3] = {&a, &b, &c};
    const KVector3* normals[3] = {&normals_[0], &normals_[1], &normals_[2]};
    // Called directly because build() would replace the null material with material_.
    EXPECT_FALSE(BuildFacePolygon(root_, projection_, nullptr, KVector3(0, 0, 1), positions,
                                  normals, uv_, &polygon_));
}

// At distance 10 the viewport spans -10 to 10 in x and y. A face goes when its three corners lie
// beyond the same side, such as x from -30 to -20, which projects to -300 to -200. One corner on
// the inner side is enough to keep it, and the same holds for the far plane at 1000.
TEST_F(FaceSetupTest, TrivialRejectionBySidesAndFarPlane) {
    struct Case {
        const char* what;
        KVector3 a, b, c;
        bool made;
    } cases[] = {
        {"left of the viewport", {-30, -1, -10}, {-20, -1, -10}, {-25, 1, -10}, false},
        {"crossing the left side", {-30, -1, -10}, {0, -1, -10}, {-25, 1, -10}, true},
        {"right of the viewport", {20, -1, -10}, {30, -1, -10}, {25, 1, -10}, false},
        {"below row 0", {-1, -30, -10}, {1, -30, -10}, {0, -20, -10}, false},
        {"above the viewport", {-1, 20, -10}, {1, 20, -10}, {0, 30, -10}, false},
        {"beyond the far plane", {-1, -1, -2000}, {1, -1, -2000}, {0, 1, -2000}, false},
        {"reaching inside the far plane", {-1, -1, -2000}, {1, -1, -2000}, {0, 1, -900}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build(c.a, c.b, c.c), c.made) << c.what;
    }
}

TEST_F(FaceSetupTest, BucketsByTopRowClampedToTheViewport) {
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 30, -10}));  // top row 400
    InsertRowBucket(root_, &polygon_);
    // Held by reference, so the second insertion below shows through it.
    const SoftScratch& scratch = SoftScratchOf(root_);
    // One bucket for each row from 0 to 200 inclusive, hence one more than the viewport's height.
    EXPECT_EQ(scratch.bucketCount, 201);
    ASSERT_EQ(scratch.polygons.size(), 1u);
    // Only the bucket is clamped: the polygon keeps its real top row of 400, while its entry in
    // buckets, which runs parallel to polygons, becomes 200.
    EXPECT_EQ(scratch.polygons[0].topRow, 400);
    EXPECT_EQ(scratch.buckets[0], 200u);
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));  // top row 110
    InsertRowBucket(root_, &polygon_);
    ASSERT_EQ(scratch.polygons.size(), 2u);
    EXPECT_EQ(scratch.buckets[1], 110u);
    EXPECT_EQ(RowBucketOf(root_, -5), 0);
    // Which of a bucket's polygons the scan takes first: ScanTest's
    // EqualDepthKeepsThePolygonFirstInTheActiveList.
}

// Each fog level has its own block of the shade table, and the polygon points at the block it
// needs. Up to and at the fog's start the level is 0, and just short of the far distance it is 15.
TEST_F(FaceSetupTest, FogLevelFromTheNearestVertex) {
    projection_.fogStart = 100.0f;
    struct Case {
        float z;
        int fog;
    } cases[] = {{-50, 0}, {-100, 0}, {-550, 7}, {-999, 15}};
    for (const Case& c : cases) {
        ASSERT_TRUE(build({-1, -1, c.z}, {1, -1, c.z}, {0, 1, c.z})) << c.z;
        EXPECT_EQ(polygon_.shadeTable, ShadeTableBlock(c.fog)) << c.z;
    }
    // Far before near: the level is cut to the last block.
    projection_.nearDistance = 10.0f;
    projection_.farDistance = 5.0f;
    projection_.fogStart = 0.0f;
    // Two corners at distance 4 are in front of the near plane at 10 and get clipped off. What is
    // left begins at distance 10, twice the far distance, so the level would run past the last
    // block without the cut.
    ASSERT_TRUE(build({-1, -1, -4}, {1, -1, -4}, {0, 1, -20}));
    EXPECT_EQ(polygon_.shadeTable, ShadeTableBlock(15));
}

TEST_F(FaceSetupTest, LevelsFollowTheMaterialFlags) {
    // Default light toward +z; vertex normals turned to -z on the last corner.
    normals_[2] = KVector3(0, 0, -1);
    material_.flags = kMatLight | kMatGouraud;
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));
    // With Gouraud each corner takes its level from its own vertex normal: facing along the light
    // gives 31, and facing the opposite way gives 11.
    EXPECT_FLOAT_EQ(polygon_.vertices[0].level, 31.0f);
    EXPECT_FLOAT_EQ(polygon_.vertices[2].level, 11.0f);
    // Without Gouraud the face normal lights all corners, so the third one is at 31 in spite of
    // its reversed vertex normal.
    material_.flags = kMatLight;
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, KVector3(0, 0, 1)));
    EXPECT_FLOAT_EQ(polygon_.vertices[2].level, 31.0f);
    material_.flags = 0;
    // An unlit material gives full level whatever the normals are. The zero face normal also
    // passes the back face test, since its dot product is 0.
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, KVector3(0, 0, -0.0f)));
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(polygon_.vertices[i].level, 31.0f);
}

TEST_F(FaceSetupTest, TextureCoordinatesRoundOrComeFromTheNormal) {
    uv_[0] = KUV(2.5f / 256.0f, -2.5f / 256.0f);
    uv_[1] = KUV(1.0f, 0.25f);
    // Depth 0.1 at every vertex.
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));
    // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. A coordinate of 1.0 stays 256 and
    // isn't wrapped to 0 at this stage.
    EXPECT_FLOAT_EQ(polygon_.vertices[0].uDepth, 3 * 0.1f);
    EXPECT_FLOAT_EQ(polygon_.vertices[0].vDepth, -2 * 0.1f);
    EXPECT_FLOAT_EQ(polygon_.vertices[1].uDepth, 256 * 0.1f);
    EXPECT_FLOAT_EQ(polygon_.vertices[1].vDepth, 64 * 0.1f);
    material_.flags = kMatEnv;
    normals_[0] = KVector3(0.6f, 0.0f, 0.8f);
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));
    // With kMatEnv the vertex normal replaces uv_[0], which would still have given 3 and -2. A
    // normal with no y component lands in the middle of the 256 steps, at v = 128.
    EXPECT_FLOAT_EQ(polygon_.vertices[0].uDepth, 5 * 0.1f);
    EXPECT_FLOAT_EQ(polygon_.vertices[0].vDepth, 128 * 0.1f);
}

// Adds a 64 x 32 texture to the material. Whether it is used depends on the flags each test passes
// to buildWith().
class ShadingChoiceTest : public FaceSetupTest {
protected:
    void SetUp() override {
        FaceSetupTest::SetUp();
        texture_.loaded = 1;
        texture_.width = 64;
        texture_.height = 32;
        texture_.keyRed = 0x11;
        texture_.keyGreen = 0x22;
        texture_.keyBlue = 0x33;
        // Three bytes per texel, zeroed. The block has to come from the malloc family because a
        // test below releases it with std::free.
        texture_.softPixels = static_cast<std::uint8_t*>(std::calloc(64 * 32 * 3, 1));
        material_.SetTexture(&texture_);
    }
    // texture_ belongs to this derived class and is destroyed before the base's material_, so the
    // material has to let go of it first.
    void TearDown() override { material_.SetTexture(nullptr); }
    bool buildWith(std::uint32_t flags, int transparency = 1) {
        material_.flags = flags;
        material_.transparency = transparency;
        return build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10});
    }
    Texture texture_{0};
};

// Without a texture kMatTransp alone selects the translucent filler. With one, the transparency
// value decides: 127 still draws keyed texels opaquely, and 128 is the first value that blends
// them.
TEST_F(ShadingChoiceTest, FillerByTranslucencyTextureAndTransparency) {
    struct Case {
        std::uint32_t flags;
        int transparency;
        SpanFunction span;
    } cases[] = {
        {0, 1, SpanFlat},
        {kMatTransp, 200, SpanTranslucent},
        {kMatTextured, 1, SpanTextured},
        {kMatTextured | kMatTransp, 127, SpanTexturedKeyed},
        {kMatTextured | kMatTransp, 128, SpanTexturedKeyedBlend},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(buildWith(c.flags, c.transparency));
        EXPECT_EQ(polygon_.span, c.span) << c.flags << " " << c.transparency;
        // Follows the flag alone, so the keyed polygon at 127 is marked translucent although its
        // filler doesn't blend.
        EXPECT_EQ(polygon_.translucent, (c.flags & kMatTransp) ? 1 : 0);
    }
}

TEST_F(ShadingChoiceTest, TexturedPolygonsCarryTexelsAndTheKey) {
    ASSERT_TRUE(buildWith(kMatTextured));
    // The polygon borrows the texture's pixels, so they have to stay in place until it has been
    // drawn.
    EXPECT_EQ(polygon_.texels, texture_.softPixels);
    EXPECT_EQ(polygon_.textureWidth, 64);
    EXPECT_EQ(polygon_.textureHeight, 32);
    // A textured polygon carries the key in place of the material's colour, packed with blue on
    // top and red in the lowest byte: 0x33, 0x22, 0x11.
    EXPECT_EQ(polygon_.colour, 0x332211);
    EXPECT_EQ(polygon_.shadeTable, ShadeTableBlock(0));
}

TEST_F(ShadingChoiceTest, TranslucentUntexturedUsesTheBlendTable) {
    ASSERT_TRUE(buildWith(kMatTransp));
    EXPECT_EQ(polygon_.shadeTable, material_.blendTable);
    // The material does have a texture, but without kMatTextured it is left out.
    EXPECT_EQ(polygon_.texels, nullptr);
}

// A texture can't be drawn when it isn't loaded, has no pixels, or isn't there at all. Each case
// drops kMatTextured's effect, and the other flags then choose between the flat and the
// translucent filler.
TEST_F(ShadingChoiceTest, TextureNotDrawableFallsBackToTheUntexturedFillers) {
    texture_.loaded = 0;
    ASSERT_TRUE(buildWith(kMatTextured));
    EXPECT_EQ(polygon_.span, SpanFlat);
    EXPECT_EQ(polygon_.colour, 0x123456);
    texture_.loaded = 1;
    std::free(texture_.softPixels);
    texture_.softPixels = nullptr;
    ASSERT_TRUE(buildWith(kMatTextured));
    EXPECT_EQ(polygon_.span, SpanFlat);
    ASSERT_TRUE(buildWith(kMatTextured | kMatTransp, 200));
    EXPECT_EQ(polygon_.span, SpanTranslucent);
    material_.SetTexture(nullptr);
    ASSERT_TRUE(buildWith(kMatTextured));
    EXPECT_EQ(polygon_.span, SpanFlat);
}

TEST_F(FaceSetupTest, WireKeepsOnlyTheMaterialColour) {
    projection_.wire = true;
    ASSERT_TRUE(build({-1, -1, -10}, {1, -1, -10}, {0, 1, -10}));
    EXPECT_EQ(polygon_.colour, 0x123456);
    // No filler is set for a wire polygon, so code that fills spans must not be given one.
    EXPECT_EQ(polygon_.span, nullptr);
}

// Whole meshes: faces of the visible meshes in list and face order.
class BuildPolygonsTest : public ::testing::Test {
protected:
    // Same viewport, focal lengths and distances as in FaceSetupTest, so the projected numbers
    // carry over.
    void SetUp() override {
        BuildShadeTables();
        camera_.viewportWidth = 200;
        camera_.viewportHeight = 200;
        camera_.focalX = camera_.focalY = 100;
        camera_.nearDistance = 1.0f;
        camera_.farDistance = 1000.0f;
        camera_.fogStart = 1000.0f;
        material_.flags = 0;
    }
    // The fixture owns the topologies. Each is a separate heap object, so pointers handed out
    // earlier stay valid as the vector grows.
    Topology* topology(int vertices, int faces) {
        topologies_.push_back(std::make_unique<Topology>(nullptr, vertices, faces));
        return topologies_.back().get();
    }
    // Adds a mesh to the render list, whose order is the order its faces are built in. The face
    // normals are sized from the topology's face count, and all normals point at the camera so
    // that no face is dropped as a back face.
    void place(MeshNode& mesh, Topology* t, std::vector<KVector3> positions) {
        mesh.activeTopology = t;
        mesh.positions = positions;
        mesh.vertexNormals.assign(positions.size(), KVector3(0, 0, 1));
        mesh.faceNormals.assign(static_cast<std::size_t>(t->faceCount), KVector3(0, 0, 1));
        root_.renderLists.meshes.Append(&mesh);
    }
    void face(Topology* t, int i, int a, int b, int c, Material* m) {
        t->faces[i].SetIndices(a, b, c);
        SetCountedRef(&t->faces[i].material, m);
    }

    // Declared before topologies_ and so destroyed after it, because the faces hold counted
    // references to this material.
    Material material_{0};
    std::vector<std::unique_ptr<Topology>> topologies_;
    WorldRoot root_{nullptr};
    CameraNode camera_{nullptr};
};

TEST_F(BuildPolygonsTest, VisibleFacesBecomeBucketedPolygons) {
    MeshNode mesh(nullptr), hidden(nullptr);
    Topology* t = topology(4, 3);
    face(t, 0, 0, 1, 2, &material_);
    face(t, 1, 0, 1, 3, nullptr);  // no material
    face(t, 2, 0, 1, 3, &material_);
    place(mesh, t, {{-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, {0, 2, -10}});
    place(hidden, t, {{-1, -1, -10}, {1, -1, -10}, {0, 1, -10}, {0, 2, -10}});
    hidden.visible = 0;
    BuildPolygons(root_, camera_, false, false);
    const SoftScratch& scratch = SoftScratchOf(root_);
    ASSERT_EQ(scratch.polygons.size(), 2u);
    EXPECT_EQ(scratch.bucketCount, 201);
    // Face 0 peaks at y = 1, row 110. Face 1 is skipped for want of a material, so the second
    // entry is face 2, whose vertex 3 at y = 2 gives row 120. The hidden mesh shares the topology
    // and would have added two more.
    EXPECT_EQ(scratch.buckets[0], 110u);
    EXPECT_EQ(scratch.buckets[1], 120u);
    EXPECT_EQ(scratch.polygons[1].topRow, 120);
}

TEST_F(BuildPolygonsTest, LinkedFacesReachIntoTheParentMesh) {
    MeshNode parent(nullptr), child(nullptr);
    child.Attach(&parent);
    Topology* own = topology(1, 1);
    Topology* parentTopology = topology(2, 0);
    // The child has one vertex, so in a linked face index 0 is its own, and 1 and 2 run on into
    // the parent as its vertices 0 and 1.
    face(own, 0, 0, 1, 2, &material_);
    own->faces[0].linked = 1;
    place(parent, parentTopology, {{1, -1, -10}, {0, 1, -10}});
    // A hidden parent still lends its vertices; just its own faces are left out.
    parent.visible = 0;
    place(child, own, {{-1, -1, -10}});
    BuildPolygons(root_, camera_, false, false);
    ASSERT_EQ(SoftScratchOf(root_).polygons.size(), 1u);
    EXPECT_FLOAT_EQ(SoftScratchOf(root_).polygons[0].vertices[1].x,
                    10.0f);  // the parent's vertex 0
    // An index past every ancestor's vertices drops the face.
    own->faces[0].SetIndices(0, 1, 3);
    BuildPolygons(root_, camera_, false, false);
    // Zero also shows that a new build discards the polygon left by the previous one.
    EXPECT_EQ(SoftScratchOf(root_).polygons.size(), 0u);
    child.Unlink();
}

TEST_F(BuildPolygonsTest, EmptyViewportBuildsNothing) {
    MeshNode mesh(nullptr);
    Topology* t = topology(3, 1);
    face(t, 0, 0, 1, 2, &material_);
    place(mesh, t, {{-1, -1, -10}, {1, -1, -10}, {0, 1, -10}});
    camera_.viewportHeight = 0;
    BuildPolygons(root_, camera_, false, false);
    EXPECT_TRUE(SoftScratchOf(root_).polygons.empty());
    // An empty viewport gives no buckets at all, not the single one that height plus one would
    // make.
    EXPECT_EQ(SoftScratchOf(root_).bucketCount, 0);
}

}  // namespace
