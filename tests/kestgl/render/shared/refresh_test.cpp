// The frame refresh without drawing: render lists, world matrices, ranges,
// distance levels, eye-space vertices and normals, culling. A software
// session needs no OpenGL context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kestgl/render/gl/frame_support.h"
#include "render/shared/eye_normals.h"
#include "scene/anim_node.h"

namespace {

using frame_test::Point;
using frame_test::SceneBuilder;

class FrameRefresh : public ::testing::Test {
protected:
    FrameRefresh() : build(session) { session.CreateWorldRoot(); }

    static std::vector<SceneNode*> items(const PtrArray<SceneNode>& list) {
        return std::vector<SceneNode*>(list.begin(), list.end());
    }
    RenderLists& lists() { return session.worldRoot->renderLists; }

    Session session{false};
    SceneBuilder build;
};

TEST_F(FrameRefresh, ListsHoldTheSubtreeInPreOrderByKind) {
    // Attaching inserts a first child, so siblings come newest first.
    ShellNode* root = build.node<ShellNode>(nullptr);
    MeshNode* a = build.node<MeshNode>(root);
    LightNode* b = build.node<LightNode>(root);
    MeshNode* c = build.node<MeshNode>(root);
    MeshNode* a1 = build.node<MeshNode>(a);
    AnimNode* a2 = build.node<AnimNode>(a);
    MeshNode* a2a = build.node<MeshNode>(a2);  // below a kind that is never listed
    SpriteNode* sprite = build.node<SpriteNode>(a1);
    CameraNode* camera = build.node<CameraNode>(b);
    ShellNode* inner = build.node<ShellNode>(c);
    MeshNode* outside = build.node<MeshNode>(nullptr);  // another subtree

    BuildRenderLists(*session.worldRoot, root);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, a, a2a, a1}));
    EXPECT_EQ(items(lists().lights), (std::vector<SceneNode*>{b}));
    EXPECT_EQ(items(lists().cameras), (std::vector<SceneNode*>{camera}));
    EXPECT_EQ(items(lists().shells), (std::vector<SceneNode*>{root, inner}));
    EXPECT_EQ(items(lists().sprites), (std::vector<SceneNode*>{sprite}));
    EXPECT_EQ(lists().emitters.count, 0);
    EXPECT_EQ(lists().soundNodes.count, 0);

    // A mesh rendered alone lists itself, then its subtree.
    BuildRenderLists(*session.worldRoot, a);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{a, a2a, a1}));
    EXPECT_EQ(lists().shells.count, 0);
    EXPECT_EQ(lists().lights.count, 0);
    BuildRenderLists(*session.worldRoot, outside);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{outside}));
    EXPECT_EQ(lists().sprites.count, 0);
}

TEST_F(FrameRefresh, ListsAreRebuiltOnlyForATreeChangeOrAnotherRoot) {
    ShellNode* first = build.node<ShellNode>(nullptr);
    ShellNode* second = build.node<ShellNode>(nullptr);
    MeshNode* m1 = build.node<MeshNode>(first);
    MeshNode* m2 = build.node<MeshNode>(second);

    RefreshRenderLists(session, first);
    EXPECT_EQ(session.treeChanged, 0);
    EXPECT_EQ(session.lastRenderedRoot, first);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{m1}));

    // Same root, no edit: last frame's lists stay, whatever they hold.
    lists().meshes.count = 0;
    RefreshRenderLists(session, first);
    EXPECT_EQ(lists().meshes.count, 0);

    RefreshRenderLists(session, second);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{m2}));
    EXPECT_EQ(session.lastRenderedRoot, second);

    MeshNode* m3 = build.node<MeshNode>(second);  // sets treeChanged
    RefreshRenderLists(session, second);
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{m3, m2}));
    EXPECT_EQ(session.treeChanged, 0);
}

TEST_F(FrameRefresh, ADeletedNodeLeavesItsListInOrder) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    MeshNode* a = build.node<MeshNode>(root);
    MeshNode* b = build.node<MeshNode>(root);
    MeshNode* c = build.node<MeshNode>(root);
    RefreshRenderLists(session, root);
    ASSERT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, b, a}));
    b->Unlink();
    delete b;
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, a}));
    // Deleting the root of the last frame forgets it, so the next frame rebuilds.
    root->Unlink();
    DeleteNodeChain(root);
    EXPECT_EQ(lists().meshes.count, 0);
    EXPECT_EQ(session.lastRenderedRoot, nullptr);
}

TEST_F(FrameRefresh, ADeletedSubtreeLeavesTheListsInOrderAtOnce) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    MeshNode* a = build.node<MeshNode>(root);
    ShellNode* b = build.node<ShellNode>(root);
    MeshNode* c = build.node<MeshNode>(root);
    MeshNode* b1 = build.node<MeshNode>(b);
    LightNode* b2 = build.node<LightNode>(b);
    MeshNode* b2a = build.node<MeshNode>(b2);
    MeshNode* c1 = build.node<MeshNode>(c);
    RefreshRenderLists(session, root);
    ASSERT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, c1, b2a, b1, a}));
    ASSERT_EQ(items(lists().shells), (std::vector<SceneNode*>{root, b}));
    EXPECT_TRUE(lists().RemoveSubtree(b));
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, c1, a}));
    EXPECT_EQ(items(lists().shells), (std::vector<SceneNode*>{root}));
    EXPECT_EQ(lists().lights.count, 0);
    // Nothing listed below: nothing changes.
    EXPECT_TRUE(lists().RemoveSubtree(b2a));
    EXPECT_EQ(items(lists().meshes), (std::vector<SceneNode*>{c, c1, a}));
}

TEST_F(FrameRefresh, RangeFlagsFollowSquaredDistances) {
    struct Case {
        const char* what;
        Point at;
        float nearSquared, farSquared;
        bool inRange;
    };
    const Case cases[] = {
        {"infinite far range, far away", {0, 0, -1000}, 0, -10, true},
        {"inside near range", {0, 0, -1}, 4, -10, false},
        {"exactly at the near range", {0, 0, -2}, 4, -10, true},
        {"exactly at the far range", {3, 4, 0}, 0, 25, true},
        {"just past the far range", {3, 4, 0.01f}, 0, 25, false},
        {"far range 0 at the eye", {0, 0, 0}, 0, 0, true},
        {"far range 0 one unit away", {0, 0, 1}, 0, 0, false},
        {"any negative far range is infinite", {0, 0, -50}, 0, -0.5f, true},
    };
    ShellNode* root = build.node<ShellNode>(nullptr);
    const KMatrix identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshNode* n = build.node<MeshNode>(root, c.at);
        n->nearRangeSquared = c.nearSquared;
        n->farRangeSquared = c.farSquared;
        MeshNode* child = build.node<MeshNode>(n);
        UpdateWorldMatrices(nullptr, n, identity, 1.0f, true);
        EXPECT_EQ(n->inRange, c.inRange ? 1 : 0);
        // A child is out of range with its parent, whatever its own distance.
        EXPECT_EQ(child->inRange, n->inRange);
        UpdateWorldMatrices(nullptr, n, identity, 1.0f, false);
        EXPECT_EQ(n->inRange, 0);
    }
}

TEST_F(FrameRefresh, DistanceLevelsPickTheFartherLevelAtItsDistance) {
    Topology* far = build.topology({}, {});
    Topology* middle = build.topology({}, {});
    Topology* nearest = build.topology({}, {});
    struct Case {
        Point at;  // squared distances 50, 400, ... exactly
        float d2;
        Topology* expected;
    };
    const Case cases[] = {
        {{7, 1, 0}, 50, middle},  {{20, 0, 0}, 400, far},     {{30, 10, 0}, 1000, nullptr},
        {{3, 1, 0}, 10, nearest}, {{30, 0, 0}, 900, nullptr}, {{10, 0, 0}, 100, far},
        {{9, 3, 3}, 99, middle},  {{5, 0, 0}, 25, middle},    {{0, 0, 0}, 0, nearest},
    };
    MeshNode* mesh = build.node<MeshNode>(nullptr);
    mesh->multiTopology = 1;
    // Given out of order; the mesh keeps them by descending distance.
    mesh->AddMultiTopoLevel(middle, 100);
    mesh->AddMultiTopoLevel(nearest, 25);
    mesh->AddMultiTopoLevel(far, 900);
    const KMatrix identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d2);
        mesh->transform.position.SetCoord(c.at.x, c.at.y, c.at.z);
        mesh->transform.dirty = 1;
        UpdateWorldMatrices(nullptr, mesh, identity, 1.0f, true);
        const KVector3& p = mesh->worldPosition;
        ASSERT_EQ(p.x * p.x + p.y * p.y + p.z * p.z, c.d2);
        EXPECT_EQ(mesh->activeTopology, c.expected);
    }
    // Out of multi-topology mode the own topology is drawn, at any distance.
    mesh->ClearMultiTopo();
    mesh->multiTopology = 0;
    mesh->SetTopology(middle);
    mesh->transform.position.SetCoord(1000, 0, 0);
    mesh->transform.dirty = 1;
    UpdateWorldMatrices(nullptr, mesh, identity, 1.0f, true);
    EXPECT_EQ(mesh->activeTopology, middle);
}

TEST_F(FrameRefresh, WorldMatricesAreInEyeSpace) {
    ShellNode* root = build.node<ShellNode>(nullptr, {0, 0, 0});
    root->transform.scale = 2.0f;  // scales the children's positions too
    CameraNode* camera = build.node<CameraNode>(root, {2.5f, 0, 0});  // world (5, 0, 0)
    frame_test::setLens(camera, 64, 48, 24, 0.5f, 100, 1000);
    MeshNode* ahead = build.node<MeshNode>(root, {2.5f, 0, -1.5f});  // world (5, 0, -3)
    ahead->transform.scale = 1.5f;
    MeshNode* onCamera = build.node<MeshNode>(camera, {0, 1, -3});

    frame_test::refreshSoftware(session, camera);
    EXPECT_NEAR(ahead->worldPosition.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead->worldPosition.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead->worldPosition.z, -3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(ahead->worldScale, 3.0f);
    EXPECT_FLOAT_EQ(onCamera->worldPosition.y, 1.0f);
    EXPECT_FLOAT_EQ(onCamera->worldPosition.z, -3.0f);
    EXPECT_FLOAT_EQ(onCamera->worldScale, 1.0f);
    // The camera itself ends at the eye.
    EXPECT_NEAR(camera->worldPosition.Length(), 0.0f, 1e-5f);

    // Turned a quarter to the left (+90 about Y), the camera sees the mesh
    // on its right; what hangs on the camera does not move.
    camera->transform.angles.SetCoord(0, 90, 0);
    camera->transform.dirty = 1;
    frame_test::refreshSoftware(session, camera);
    EXPECT_NEAR(ahead->worldPosition.x, 3.0f, 1e-5f);
    EXPECT_NEAR(ahead->worldPosition.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(onCamera->worldPosition.y, 1.0f);
    EXPECT_FLOAT_EQ(onCamera->worldPosition.z, -3.0f);
}

TEST_F(FrameRefresh, VerticesAndNormalsFollowTheWorldMatrix) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    CameraNode* camera = build.node<CameraNode>(root);
    frame_test::setLens(camera, 64, 48, 24, 0.5f, 100, 1000);
    Topology* t = build.topology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    MeshNode* mesh = build.mesh(root, t, {0, 0, -4});
    mesh->transform.angles.SetCoord(0, 90, 0);  // +X turns to -Z
    mesh->transform.scale = 3.0f;
    MeshNode* empty = build.node<MeshNode>(root);
    empty->positions.resize(2);

    frame_test::refreshSoftware(session, camera);
    ASSERT_EQ(mesh->positions.size(), 3u);
    EXPECT_NEAR(mesh->positions[1].x, 0.0f, 1e-5f);
    EXPECT_NEAR(mesh->positions[1].z, -7.0f, 1e-5f);
    EXPECT_NEAR(mesh->positions[2].y, 3.0f, 1e-5f);
    EXPECT_TRUE(empty->positions.empty());
    // Software frames get unit eye-space normals for every mesh, the face
    // normals made face by face: the face looks along +Z in its own space,
    // so along +X once turned.
    ASSERT_EQ(mesh->normalsReady, 1);
    ASSERT_EQ(mesh->faceNormalsLeft, 1);
    EXPECT_TRUE(mesh->faceNormals.empty());
    const KVector3 faceNormal = EyeFaceNormals(*mesh)(t->faces[0].normal);
    EXPECT_NEAR(faceNormal.x, 1.0f, 1e-5f);
    EXPECT_NEAR(faceNormal.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(mesh->vertexNormals[2].x, 1.0f, 1e-5f);
    EXPECT_EQ(empty->normalsReady, 0);
}

TEST_F(FrameRefresh, FaceNormalsMadeOneByOneAreTheOnesMadeAtOnce) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    // Odd lengths and directions, a zero one, and lengths about 1e-6, where
    // a normal becomes too short to turn unit.
    const float near = 1e-6f;
    const std::vector<KVector3> normals = {{0.3f, -1.7f, 2.9f},
                                           {0.0f, 0.0f, 0.0f},
                                           {near, 0.0f, 0.0f},
                                           {std::nextafter(near, 1.0f), 0.0f, 0.0f},
                                           {0.0f, std::nextafter(near, 0.0f), 0.0f},
                                           {0.0f, 0.0f, -near},
                                           {1.5e-6f, 0.0f, 0.0f},
                                           {-5e-7f, 4e-7f, 0.0f},
                                           {123.4f, 0.01f, -8.0f}};
    Topology* t = build.topology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2},
                                                                     {0, 1, 2}});
    ASSERT_EQ(static_cast<std::size_t>(t->faceCount), normals.size());
    for (std::size_t i = 0; i < normals.size(); i++) t->faces[i].normal = normals[i];
    MeshNode* mesh = build.mesh(root, t, {0, 0, -4});
    KMatrix turned = MakeScaleMatrix(0.37f);
    turned.m[1] = 0.61f;
    turned.m[6] = -1.3f;
    turned.m[8] = 0.2f;
    for (const KMatrix& matrix : {KMatrix(), turned}) {
        mesh->worldMatrix = matrix;
        for (bool openGL : {false, true}) {
            Session other(openGL);
            if (openGL) mesh->owner = &other;
            TransformNormals(*mesh);
            const EyeFaceNormals eye(*mesh);
            ASSERT_EQ(mesh->faceNormals.size(), normals.size());
            for (std::size_t i = 0; i < normals.size(); i++) {
                const KVector3 one = eye(t->faces[i].normal);
                const KVector3& all = mesh->faceNormals[i];
                EXPECT_EQ(std::memcmp(&one, &all, 12), 0) << "face " << i << ", OpenGL " << openGL;
            }
            mesh->owner = &session;
        }
    }
}

TEST_F(FrameRefresh, OpenGLFramesTransformNormalsOnlyForLinkedMeshes) {
    // A mesh of an OpenGL session (no context is needed for this part).
    Session glSession(true);
    Topology* t = build.topology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    t->ComputeFaceNormals();
    t->ComputeVertexNormals();
    MeshNode mesh(&glSession);
    mesh.SetTopology(t);
    mesh.worldMatrix = MakeScaleMatrix(2.0f);
    session.worldRoot->renderLists.meshes.Append(&mesh);

    // Drawn with the world matrix loaded, from display lists or face by
    // face alike.
    for (std::uint8_t isStatic : {1, 0}) {
        t->isStatic = isStatic;
        UpdateMeshNormals(*session.worldRoot, true);
        EXPECT_EQ(mesh.normalsReady, 0);
        EXPECT_TRUE(mesh.faceNormals.empty());
        // What a reader of the eye normal gets is made on the spot, left
        // unnormalised for GL_NORMALIZE: scale 2 times the raw length 1.
        EXPECT_FLOAT_EQ(EyeVertexNormal(mesh, 2).z, 2.0f);
    }

    // Linked faces are drawn from eye-space data: their normals are made.
    t->parentLinked = 1;
    UpdateMeshNormals(*session.worldRoot, true);
    ASSERT_EQ(mesh.normalsReady, 1);
    EXPECT_EQ(mesh.vertexNormals.size(), 3u);
    lists().meshes.Remove(&mesh);
}

TEST_F(FrameRefresh, LinkedTopologiesTakeNormalsFromThePositions) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    CameraNode* camera = build.node<CameraNode>(root);
    frame_test::setLens(camera, 64, 48, 24, 0.5f, 100, 1000);
    Topology* parentTopology = build.topology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    MeshNode* parent = build.mesh(root, parentTopology, {0, 0, -5});
    // One own vertex; indices 1 to 3 run on into the parent's vertices 0 to 2.
    Topology* linked = build.topology({{9, 9, 9}}, {{1, 3, 2}, {1, 2, 3}, {1, 2, 7}});
    for (Face& f : linked->faces) f.linked = 1;
    linked->parentLinked = 1;
    MeshNode* child = build.mesh(parent, linked);
    child->transform.angles.SetCoord(0, 180, 0);  // ignored: the corners are the parent's

    frame_test::refreshSoftware(session, camera);
    ASSERT_EQ(child->faceNormals.size(), 3u);
    EXPECT_NEAR(child->faceNormals[0].z, -1.0f, 1e-5f);  // clockwise as seen: away
    EXPECT_NEAR(child->faceNormals[1].z, 1.0f, 1e-5f);
    EXPECT_EQ(child->faceNormals[2].Length(), 0.0f);  // index 7 leads nowhere
    EXPECT_EQ(child->normalsReady, 1);
}

TEST(BoxInFrustum, PlanesAndCorners) {
    // Unit cosines and sines keep the plane tests exact: left x > z,
    // right x < -z, bottom y > z, top y < -z.
    struct Case {
        const char* what;
        float box[6];  // min x, max x, min y, max y, min z, max z
        bool visible;
    };
    const Case cases[] = {
        {"in front", {-1, 1, -1, 1, -11, -9}, true},
        {"behind the eye", {-1, 1, -1, 1, 1, 2}, false},
        {"straddling the near plane", {-1, 1, -1, 1, -2, 0.5f}, true},
        {"just behind the near plane", {-1, 1, -1, 1, -1, 0}, false},
        {"beyond the far plane", {-1, 1, -1, 1, -200, -150}, false},
        {"straddling the far plane", {-1, 1, -1, 1, -120, -80}, true},
        {"left, touching the plane", {-20, -10, -1, 1, -10, -10}, false},
        {"left, just inside", {-20, -9.5f, -1, 1, -10, -10}, true},
        {"right, touching the plane", {10, 20, -1, 1, -10, -10}, false},
        {"below, touching the plane", {-1, 1, -20, -10, -10, -10}, false},
        {"above, just inside", {-1, 1, 9.5f, 20, -10, -10}, true},
        {"around the whole view", {-500, 500, -500, 500, -50, -40}, true},
    };
    const KMatrix identity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float* b = c.box;
        EXPECT_EQ(BoxInFrustum(identity, 1, 1, 1, 1, 1, 100, b[0], b[1], b[2], b[3], b[4], b[5]),
                  c.visible);
    }
    // The matrix places the box: a box behind the eye moved in front is seen.
    EXPECT_TRUE(
        BoxInFrustum(MakeTranslateMatrix(0, 0, -20), 1, 1, 1, 1, 1, 100, -1, 1, -1, 1, 1, 2));
}

TEST_F(FrameRefresh, CullingUsesRangeTopologyAndFrustum) {
    ShellNode* root = build.node<ShellNode>(nullptr);
    CameraNode* camera = build.node<CameraNode>(root);
    frame_test::setLens(camera, 64, 48, 24, 0.5f, 100, 1000);
    Topology* t = build.square(1);
    MeshNode* ahead = build.mesh(root, t, {0, 0, -5});
    MeshNode* behind = build.mesh(root, t, {0, 0, 5});
    MeshNode* aside = build.mesh(root, t, {30, 0, -5});
    // The horizontal half angle follows the 64:48 aspect (tangent 4/3): a
    // box reaching x = 5 at depth 5 is still seen.
    MeshNode* wide = build.mesh(root, t, {6, 0, -5});
    MeshNode* bare = build.node<MeshNode>(root, {0, 0, -5});
    MeshNode* tooFar = build.mesh(root, t, {0, 0, -5});
    tooFar->farRangeSquared = 1.0f;

    frame_test::refreshSoftware(session, camera);
    EXPECT_EQ(ahead->visible, 1);
    EXPECT_EQ(behind->visible, 0);
    EXPECT_EQ(aside->visible, 0);
    EXPECT_EQ(wide->visible, 1);
    EXPECT_EQ(bare->visible, 0);
    EXPECT_EQ(tooFar->visible, 0);

    // Orthographic frames test no box.
    frame_test::refreshSoftware(session, camera, true);
    EXPECT_EQ(behind->visible, 1);
    EXPECT_EQ(aside->visible, 1);
    EXPECT_EQ(bare->visible, 0);
    EXPECT_EQ(tooFar->visible, 0);
}

}  // namespace
