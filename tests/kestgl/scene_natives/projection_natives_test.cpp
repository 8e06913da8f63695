// M3calcProj and its F twin: a node's place on a camera's viewport; and the
// occlusion natives, which cast rays through what the last frame left.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kestgl/render/natives/render_support.h"
#include "scene/anim_node.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/topology.h"
#include "scene_support.h"

namespace {

using namespace scene_test;
using tark::NIL_VALUE;

class Projection : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        camera_ = new CameraNode(session());
        camera_->viewportWidth = 640;
        camera_->viewportHeight = 480;
        camera_->focalX = 240;
        camera_->focalY = 240;
        camera_->nearDistance = 1.0f;
        camera_->farDistance = 100.0f;
        camera_->fogStart = 100.0f;
        cam_ = adopt(camera_);
        node_ = shell("node");
        move(node_, 1, 1, -10);
    }
    void TearDown() override {
        cam_ = node_ = Root();
        SceneFixture::TearDown();
    }
    void move(const Root& h, float x, float y, float z) {
        object(h)->transform.position = KVector3(x, y, z);
        object(h)->transform.dirty = 1;
    }
    Val proj(const Root& node, const char* native = "M3calcProj") {
        return answer(native, {S(), H(cam_), H(node)});
    }
    // A mesh whose active topology has the box (-h, -h, -h) to (h, h, h).
    Root mesh(float h) {
        Topology* t = Topology::New(session(), 0, 0);
        session()->topologies.Append(t);
        t->minX = t->minY = t->minZ = -h;
        t->maxX = t->maxY = t->maxZ = h;
        auto* m = new MeshNode(session());
        m->SetTopology(t);
        return adopt(m);
    }

    CameraNode* camera_ = nullptr;
    Root cam_, node_;
};

TEST_F(Projection, AnUnturnedCameraAtTheOrigin) {
    EXPECT_EQ(proj(node_), Val::tuple({24, 24, 1000, 0}));
    EXPECT_EQ(proj(node_, "M3calcProjF"), Val::tuple({24, 24, 1000.0f, 0.0f}));
    // Each kind with a place of its own projects; only meshes have a radius.
    for (int kind : {kObjLight, kObjShell, kObjCollision, kObjSprite, kObjEmitter, kObjSound}) {
        Root n = adopt(new KindNode(session(), kind));
        move(n, -2, 0.5f, -20);
        EXPECT_EQ(proj(n), Val::tuple({-24, 6, 2000, 0})) << kind;
    }
}

TEST_F(Projection, TheRadiusOfAMesh) {
    Root m = mesh(1.0f);
    move(m, 0, 0, -10);
    // Half the box's diagonal, sqrt(3), seen at depth 10: 240 * sqrt(3) / 10.
    const float r = 24.0f * std::sqrt(3.0f);
    EXPECT_EQ(proj(m), Val::tuple({0, 0, 1000, 42}));
    const Val f = proj(m, "M3calcProjF");
    ASSERT_EQ(f.items().size(), 4u) << f.str();
    EXPECT_NEAR(f.items()[3].asFloat(), r, 1e-3);
    // The box is the topology's own: the mesh's scale does not count.
    object(m)->transform.scale = 3.0f;
    object(m)->transform.dirty = 1;
    EXPECT_EQ(proj(m), Val::tuple({0, 0, 1000, 42}));
    // Without an active topology the radius is nil.
    static_cast<MeshNode*>(object(m))->activeTopology = nullptr;
    EXPECT_EQ(proj(m), Val::tuple({0, 0, 1000, Val()}));
    EXPECT_EQ(proj(m, "M3calcProjF"), Val::tuple({0, 0, 1000.0f, Val()}));
}

TEST_F(Projection, TheDepthRange) {
    struct Case {
        const char* what;
        float nearDistance, farDistance, z;
        bool seen;
    } cases[] = {
        {"inside", 1, 100, -10, true},
        {"beyond far", 1, 5, -10, false},
        {"before near", 20, 100, -10, false},
        {"behind the camera", 1, 100, 10, false},
        {"at the near plane", 10, 100, -10, true},
        {"at the far plane", 1, 10, -10, true},
    };
    for (const Case& c : cases) {
        camera_->nearDistance = c.nearDistance;
        camera_->farDistance = c.farDistance;
        move(node_, 1, 1, c.z);
        EXPECT_EQ(proj(node_).isNil(), !c.seen) << c.what;
        EXPECT_EQ(proj(node_, "M3calcProjF").isNil(), !c.seen) << c.what;
    }
}

TEST_F(Projection, KindsThatAreRefused) {
    auto* holder = new AnimNode(session());
    Root anim = adopt(holder);
    auto topology = std::make_unique<TopologyStandIn>();
    Root topo = handleFor(topology.get());
    Root light = adopt(new KindNode(session(), kObjLight));
    EXPECT_TRUE(proj(anim).isNil());
    EXPECT_TRUE(proj(topo).isNil());
    EXPECT_TRUE(answer("M3calcProj", {S(), H(light), H(node_)}).isNil());
    EXPECT_TRUE(answer("M3calcProj", {S(), H(node_), H(node_)}).isNil());
    EXPECT_TRUE(answer("M3calcProjF", {S(), H(topo), H(node_)}).isNil());
    topo = Root();
}

TEST_F(Projection, TheCameraTakesItsTrueWorldPlacement) {
    // The camera below a moved father, turned half a turn about Y: the node
    // behind the father is in front of the camera.
    Root rig = shell("rig");
    object(cam_)->Attach(object(rig));
    move(rig, 0, 0, 5);
    move(cam_, 0, 0, 5);
    object(cam_)->transform.angles = KVector3(0, 180, 0);
    move(node_, 1, 1, 20);
    EXPECT_EQ(proj(node_), Val::tuple({-24, 24, 1000, 0}));
    EXPECT_NEAR(camera_->worldPosition.z, 10.0f, 1e-5);
    EXPECT_NEAR(camera_->position.z, 10.0f, 1e-5);
    EXPECT_NEAR(camera_->worldMatrix.m[0], -1.0f, 1e-5);
    EXPECT_EQ(object(rig)->transform.dirty, 0);
    // Also when the node is out of its range.
    move(rig, 0, 0, 50);
    EXPECT_TRUE(proj(node_).isNil());
    EXPECT_NEAR(camera_->worldPosition.z, 55.0f, 1e-5);
}

TEST_F(Projection, ZeroDivisorsAndValuesThatAreNoNumbersAnswerNil) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int width, height, focalY;
        float nearDistance;
        KVector3 at;
    } cases[] = {
        {"no focal length", 640, 480, 0, 1, KVector3(1, 1, -10)},
        {"no height", 640, 0, 240, 1, KVector3(1, 1, -10)},
        {"a height of one pixel", 640, 1, 240, 1, KVector3(1, 1, -10)},
        {"no width", 0, 480, 240, 1, KVector3(1, 1, -10)},
        {"at the eye with no near distance", 640, 480, 240, 0, KVector3(0, 0, 0)},
        {"a position that is no number", 640, 480, 240, 1, KVector3(nan, 1, -10)},
        {"too far aside", 640, 480, 240, 1, KVector3(1e38f, 1, -10)},
    };
    for (const Case& c : cases) {
        camera_->viewportWidth = c.width;
        camera_->viewportHeight = c.height;
        camera_->focalY = c.focalY;
        camera_->nearDistance = c.nearDistance;
        move(node_, c.at.x, c.at.y, c.at.z);
        EXPECT_TRUE(proj(node_).isNil()) << c.what;
        EXPECT_TRUE(proj(node_, "M3calcProjF").isNil()) << c.what;
    }
}

TEST_F(Projection, WithoutMemoryForTheAnswer) {
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3calcProj", {S(), H(cam_), H(node_)});
    machine().failAllocAfter(-1);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.word(), NIL_VALUE);
}

// ---- occlusion, after a software frame from the camera "eye" at the origin

using render_test::flatMaterial;
using render_test::square;

class Occlusion : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A wall of side 2 at depth 4; behind it a target, beside that one
        // another out of the wall's shadow, and a small square before it.
        // The rays cross the squares away from their diagonals.
        const std::string text = render_test::scene(
            flatMaterial("red", "ff0000"),
            square("wall", "red", 0, 0, 400, 100) + square("target", "red", 20, 10, 800, 50) +
                square("side", "red", 300, 0, 800, 50) + square("front", "red", 0, 0, 200, 25));
        ASSERT_EQ(answer("M3loadString", {S(), text, Val()}), Val(0)) << machine().logText();
        bitmap_ = Root(machine(), machine().newBitmap(render_test::kSide, render_test::kSide));
    }
    void TearDown() override {
        bitmap_ = Root();
        SceneFixture::TearDown();
    }
    Val node(const char* name) { return Val::word(call("M3getObj", {S(), name}).word()); }
    MeshNode* meshOf(const char* name) {
        return reinterpret_cast<MeshNode*>(machine().fetch(HandleOf(node(name).ref()), 0));
    }
    void frame() {
        call("M3scanline", {S(), Val::word(bitmap_.word()), node("eye"), Val(), Val(), 0});
    }
    Val culled(const char* given, std::vector<Val> list) {
        return answer("M3areMeshesCulled", {S(), node(given), Val::list(std::move(list))});
    }
    Val culledByOthers(const char* given, std::vector<Val> list) {
        return answer("M3isMeshCulledByOthers", {S(), node(given), Val::list(std::move(list))});
    }

    Root bitmap_;
};

TEST_F(Occlusion, BeforeAnyFrameThereIsNoEye) {
    EXPECT_TRUE(culled("wall", {node("target")}).isNil());
    EXPECT_TRUE(culledByOthers("target", {node("wall")}).isNil());
}

TEST_F(Occlusion, InFrontAndBehind) {
    frame();
    EXPECT_EQ(culled("wall", {node("target"), node("side"), node("front")}), Val::list({1, 0, 0}));
    EXPECT_EQ(culledByOthers("target", {node("wall"), node("side"), node("front")}),
              Val::list({1, 0, 1}));
    // An occluder behind the target does not hide it.
    EXPECT_EQ(culledByOthers("front", {node("wall"), node("target")}), Val::list({0, 0}));
    EXPECT_EQ(culled("target", {node("front")}), Val::list({0}));
    // Faces before the near distance do not count.
    Session* s = session();
    s->camera->nearDistance = 5.0f;
    EXPECT_EQ(culled("wall", {node("target")}), Val::list({0}));
}

TEST_F(Occlusion, ElementsThatAreNoMeshesWithATopology) {
    frame();
    auto* bare = new MeshNode(session());
    Root empty = adopt(bare);
    Root released = shell("released");
    call("M3delObj", {S(), H(released)});
    const Val list[] = {node("eye"), node("world"), H(empty), Val(), H(released), 5};
    for (const Val& v : list) {
        EXPECT_EQ(culled("wall", {v, node("target")}), Val::list({Val(), 1})) << v.str();
        EXPECT_EQ(culledByOthers("target", {v, node("wall")}), Val::list({Val(), 1})) << v.str();
    }
    // An occluder without a topology hides nothing, and is refused.
    EXPECT_TRUE(answer("M3areMeshesCulled", {S(), H(empty), Val::list({node("target")})}).isNil());
    // A given node that is no mesh, or no list.
    EXPECT_TRUE(culled("world", {node("target")}).isNil());
    EXPECT_TRUE(culledByOthers("eye", {node("wall")}).isNil());
    EXPECT_TRUE(answer("M3areMeshesCulled", {S(), node("wall"), Val()}).isNil());
    EXPECT_TRUE(answer("M3isMeshCulledByOthers", {S(), node("wall"), Val(-1)}).isNil());
}

TEST_F(Occlusion, VertexIndicesAreBoundedByTheArraysTheyRead) {
    frame();
    MeshNode* wall = meshOf("wall");
    ASSERT_EQ(culled("wall", {node("target")}), Val::list({1}));
    // Fewer positions than the topology has vertices (it grew after the
    // frame): faces that reach past them are left out.
    wall->positions.resize(2);
    EXPECT_EQ(culled("wall", {node("target")}), Val::list({0}));
    EXPECT_EQ(culledByOthers("target", {node("wall")}), Val::list({0}));
    wall->positions.clear();
    EXPECT_EQ(culled("wall", {node("target")}), Val::list({0}));
    frame();
    // Indices past the vertices, own or linked into a father that is no mesh.
    for (Face& f : wall->activeTopology->faces) {
        f.indices[1] = 1000000;
        f.linked = static_cast<std::uint8_t>(&f == &wall->activeTopology->faces[0]);
    }
    EXPECT_EQ(culled("wall", {node("target")}), Val::list({0}));
}

TEST_F(Occlusion, TheRayStartsAtTheEyeAlsoAfterAProjection) {
    // Everything moved three units aside: the eye space of a frame is the
    // same, but the camera's true world position is not its origin.
    call("M3setObjVec", {S(), node("world"), Val::tuple({300, 0, 0})});
    frame();
    const Val hidden = Val::list({1, 0, 0});
    const std::vector<Val> listed = {node("target"), node("side"), node("front")};
    EXPECT_EQ(culled("wall", listed), hidden);
    EXPECT_EQ(culledByOthers("target", {node("wall")}), Val::list({1}));
    // M3calcProj leaves the camera's true world placement in it; the
    // vertices are still the frame's.
    ASSERT_FALSE(answer("M3calcProj", {S(), node("eye"), node("target")}).isNil());
    EXPECT_NEAR(session()->camera->worldPosition.x, 3.0f, 1e-5);
    EXPECT_EQ(culled("wall", listed), hidden);
    EXPECT_EQ(culledByOthers("target", {node("wall")}), Val::list({1}));
    EXPECT_EQ(culledByOthers("side", {node("wall")}), Val::list({0}));
}

TEST_F(Occlusion, AListThatLoopsIsReadOnce) {
    frame();
    Root cell(machine(), tark::BlockRef(machine().alloc(2, tark::BLOCK_TUPLE)));
    machine().store(HandleOf(cell.word()), 0, node("target").ref());
    machine().store(HandleOf(cell.word()), 1, cell.word());
    const tark::Word got =
        call("M3areMeshesCulled", {S(), node("wall"), Val::word(cell.word())}).word();
    const std::vector<tark::Word> answers = listWords(got);
    ASSERT_FALSE(answers.empty());
    EXPECT_LE(answers.size(), 2u);
    EXPECT_EQ(answers[0], tark::IntValue(1));
}

// ---- projection before the first frame and after an edit, against a frame

class ProjectionWithoutAFrame : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A camera of 320 x 240 pixels, focal length 240, facing a quad of
        // half size 2 at depth 10.
        const std::string camera =
            "  camera cam {\n  0 0 0 0 0 0\n  240 240 160 120\n  10 5000 4000\n  }\n";
        const std::string text =
            flatMaterial("red", "ff0000") +
            render_test::shell("world", camera + square("quad", "red", 0, 0, 1000, 200));
        ASSERT_EQ(answer("M3loadString", {S(), text, Val()}), Val(0)) << machine().logText();
        bitmap_ = Root(machine(), machine().newBitmap(320, 240));
    }
    void TearDown() override {
        bitmap_ = Root();
        SceneFixture::TearDown();
    }
    Val node(const char* name) { return Val::word(call("M3getObj", {S(), name}).word()); }
    Val topology() { return Val::word(call("M3meshGetTopology", {S(), node("quad")}).word()); }
    Val proj(const char* native = "M3calcProj") {
        return answer(native, {S(), node("cam"), node("quad")});
    }
    void frame() {
        call("M3scanline", {S(), Val::word(bitmap_.word()), node("cam"), Val(), Val(), 0});
    }
    // Both answers now, then again after a frame: they must not change.
    void expectSameAfterAFrame(const Val& expected) {
        const Val now = proj(), nowF = proj("M3calcProjF");
        EXPECT_EQ(now, expected);
        frame();
        EXPECT_EQ(proj(), now);
        EXPECT_EQ(proj("M3calcProjF"), nowF);
    }

    Root bitmap_;
};

TEST_F(ProjectionWithoutAFrame, TheRadiusIsTheFramesBeforeTheFirstFrameAndAfterAnEdit) {
    // Half the box's diagonal, sqrt(8) = 2.83 units (M3getRadius 283), seen
    // at depth 10: 240 * 0.283 = 67.9 pixels.
    EXPECT_EQ(answer("M3getRadius", {S(), node("quad")}), Val(283));
    const Val f = proj("M3calcProjF");
    ASSERT_EQ(f.items().size(), 4u) << f.str();
    EXPECT_NEAR(f.items()[3].asFloat(), 24.0f * std::sqrt(8.0f), 1e-3);
    expectSameAfterAFrame(Val::tuple({0, 0, 1000, 68}));
    // One corner 4 units further right: the box is 8 by 4, half its
    // diagonal sqrt(20), 107.3 pixels.
    call("M3topoSetVertex", {S(), topology(), 1, Val::tuple({600, -200, 0})});
    expectSameAfterAFrame(Val::tuple({0, 0, 1000, 107}));
    // A vertex added on its own waits, in the box as at the frame, for an
    // edit that marks the topologies: then the box takes it in.
    call("M3topoAddVertex", {S(), topology(), Val::tuple({0, 0, 2000})});
    expectSameAfterAFrame(Val::tuple({0, 0, 1000, 107}));
    call("M3topoSetVertex", {S(), topology(), 0, Val::tuple({-200, -200, 0})});
    // Extents 8, 4 and 20: half the diagonal 10.95 units, 262.9 pixels.
    expectSameAfterAFrame(Val::tuple({0, 0, 1000, 263}));
}

}  // namespace
