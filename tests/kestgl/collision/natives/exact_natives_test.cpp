// The exact-model natives as scripts see them: models built from a mesh's
// topology and dropped, two meshes tested standing still and along a
// motion, and every argument they refuse.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestgl/collision/exact_support.h"
#include "kestgl/scene_natives/geometry_support.h"
#include "support/refusal_support.h"

namespace {

using geometry_test::firstHalf;
using geometry_test::secondHalf;
using geometry_test::UV;
using geometry_test::UVs;
using geometry_test::V3;
using tark::Root;
using tark::Val;

// A camera of the world shell, at the origin, turned by `aboutY` 65536ths
// of a turn.
std::string turnedCamera(const std::string& name, int aboutY) {
    return "camera " + name + " {\n0 0 0 " + std::to_string(aboutY) +
           " 0 0\n32 32 32 32\n10 6000 5000\n}\n";
}

class ExactNatives : public geometry_test::GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        exact_test::resetExactState();
        stage(turnedCamera("eye", 0) + turnedCamera("turned", 16384));
    }
    void TearDown() override {
        exact_test::stopFailingAllocations();
        GeometryTest::TearDown();
    }

    // A square of script side 200 in the plane x = at (facing x) or, when
    // `flat`, in the plane z = at; as a mesh of the world shell.
    Root wall(int at, bool flat = false) {
        Root t = newTopology();
        const Val corners = flat ? Val::list({V3(-100, -100, at), V3(100, -100, at),
                                              V3(100, 100, at), V3(-100, 100, at)})
                                 : Val::list({V3(at, -100, -100), V3(at, 100, -100),
                                              V3(at, 100, 100), V3(at, -100, 100)});
        EXPECT_EQ(answer("M3topoAddVertices", {S(), H(t), corners}), Val(3));
        const Val red = H(material("red"));
        EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), V3(0, 1, 2), firstHalf(), Val(), red}),
                  Val(0));
        EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), V3(0, 2, 3), secondHalf(), Val(), red}),
                  Val(0));
        Root m = newMesh(t);
        show(m);
        return m;
    }
    Val create(const Root& m) { return answer("M3createExactModel", {S(), H(m)}); }
    Val inter(const Root& a, const Root& b) {
        return answer("M3testExactInter", {S(), H(a), H(b)});
    }
    Val coll(const Root& a, const Root& b, Val motion) {
        return answer("M3testExactColl", {S(), H(a), H(b), motion});
    }
    static Val motion(float x, float y, float z) { return V3(Val(x), Val(y), Val(z)); }
    void expectMotion(const Val& got, float x, float y, float z, const char* what) {
        ASSERT_EQ(got.items().size(), 3u) << what << ": " << got.str();
        EXPECT_NEAR(got.items()[0].asFloat(), x, 0.5f) << what;
        EXPECT_NEAR(got.items()[1].asFloat(), y, 0.5f) << what;
        EXPECT_NEAR(got.items()[2].asFloat(), z, 0.5f) << what;
    }
    Topology* topologyOf(const Root& m) { return mesh(m)->activeTopology; }
};

TEST_F(ExactNatives, ModelsAreBuiltRebuiltAndDropped) {
    const Root a = wall(0);
    EXPECT_EQ(answer("M3destroyExactModel", {S(), H(a)}), Val(0));
    EXPECT_EQ(create(a), Val(0));
    Topology* t = topologyOf(a);
    ASSERT_NE(t->exactModel, nullptr);
    EXPECT_EQ(t->hasExactModel, 1);
    EXPECT_EQ(create(a), Val(0));
    EXPECT_NE(t->exactModel, nullptr);
    EXPECT_EQ(t->exactModel->triangleCount, 2);
    EXPECT_EQ(answer("M3destroyExactModel", {S(), H(a)}), Val(0));
    EXPECT_EQ(t->exactModel, nullptr);
    EXPECT_EQ(t->hasExactModel, 0);
    // Emptying the topology drops its model too.
    EXPECT_EQ(create(a), Val(0));
    EXPECT_EQ(answer("M3cleanTopo", {S(), H(handle(s3d_, kS3DNodes, t))}), Val(0));
    EXPECT_EQ(t->exactModel, nullptr);
    EXPECT_EQ(t->hasExactModel, 0);
    EXPECT_EQ(inter(a, a), Val());
}

TEST_F(ExactNatives, ABuildOutOfMemoryLeavesNoModel) {
    const Root a = wall(0);
    exact_test::failNothrowAllocation(0);
    EXPECT_EQ(create(a), Val());
    exact_test::stopFailingAllocations();
    EXPECT_EQ(topologyOf(a)->exactModel, nullptr);
    EXPECT_EQ(topologyOf(a)->hasExactModel, 0);
    EXPECT_EQ(create(a), Val(0));
}

TEST_F(ExactNatives, StaticTestsUseThePlacementsTheNodesHold) {
    const Root a = wall(0), crossing = wall(0, true), apart = wall(500);
    for (const Root* m : {&a, &crossing, &apart}) ASSERT_EQ(create(*m), Val(0));
    // New nodes hold the identity: no frame is needed.
    EXPECT_EQ(inter(a, crossing), Val(0));
    EXPECT_EQ(inter(crossing, a), Val(0));
    EXPECT_EQ(inter(a, apart), Val());
    placeFrom(node("turned"));
    EXPECT_EQ(inter(a, crossing), Val(0));
    EXPECT_EQ(inter(a, apart), Val());
    // A model keeps the geometry of its build.
    ASSERT_EQ(answer("M3deltaVertices",
                     {S(), H(apart),
                      Val::list({V3(-500, 0, 0), V3(-500, 0, 0), V3(-500, 0, 0), V3(-500, 0, 0)})}),
              Val(0));
    EXPECT_EQ(inter(a, apart), Val());
    // A node whose scale is 0 cannot be placed.
    mesh(crossing)->worldScale = 0.0f;
    EXPECT_EQ(inter(a, crossing), Val());
    mesh(crossing)->worldScale = std::numeric_limits<float>::infinity();
    EXPECT_EQ(inter(crossing, a), Val());
}

TEST_F(ExactNatives, MotionsStopAtTheFirstContact) {
    const Root a = wall(0), b = wall(200), crossing = wall(0, true), ahead = wall(-200, true);
    for (const Root* m : {&a, &b, &crossing, &ahead}) ASSERT_EQ(create(*m), Val(0));
    // Without a camera there is no frame to take the motion into.
    EXPECT_EQ(coll(a, b, motion(500, 0, 0)), Val());
    for (const char* camera : {"eye", "turned"}) {
        SCOPED_TRACE(camera);
        placeFrom(node(camera));
        // Face on, contact after 40 % of the motion.
        expectMotion(coll(a, b, motion(500, 0, 0)), 200, 0, 0, "face on");
        // z is reversed both ways: the flat wall at script z 0 moves toward
        // the one at script z -200.
        expectMotion(coll(crossing, ahead, motion(0, 0, -1000)), 0, 0, -200, "along z");
        EXPECT_EQ(coll(a, b, motion(-500, 0, 0)), Val()) << "away";
        EXPECT_EQ(coll(a, b, motion(0, 0, 0)), Val()) << "apart, standing";
        expectMotion(coll(a, crossing, motion(0, 0, 0)), 0, 0, 0, "touching, standing");
        expectMotion(coll(a, crossing, motion(300, 0, 0)), 0, 0, 0, "touching, moving");
    }
}

TEST_F(ExactNatives, AMeshMovingFaceOnStopsWhereItReachesTheOther) {
    // A triangle in the plane x = 0 moving by [500 0 0] towards one in the
    // plane x = 200 reaches it after 40 %. A frame first, so that a camera
    // exists; the meshes made after it keep the identity.
    placeFrom(node("eye"));
    const Val red = H(material("red"));
    auto triangle = [&](Val p, Val q, Val r) {
        Root t = newTopology();
        call("M3topoAddVerticesF", {S(), H(t), Val::list({p, q, r})});
        const Val uv = UVs(UV(0, 0), UV(0, 0), UV(0, 0));
        EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), V3(0, 1, 2), uv, Val(), red}), Val(0));
        Root m = newMesh(t);
        EXPECT_EQ(create(m), Val(0));
        return m;
    };
    const Root a = triangle(motion(0, 30, -20), motion(0, 170, -40), motion(0, 90, -160));
    const Root b = triangle(motion(200, 0, 0), motion(200, 200, 0), motion(200, 100, -200));
    expectMotion(coll(a, b, motion(500, 0, 0)), 200, 0, 0, "face on");
    expectMotion(coll(b, a, motion(-500, 0, 0)), -200, 0, 0, "the other moving back");
    expectMotion(coll(a, b, motion(500, 300, -100)), 200, 120, -40, "face on, sideways too");
    // Placed by frames from a camera looking along z and from one turned
    // to look along x.
    show(a);
    show(b);
    for (const char* camera : {"eye", "turned"}) {
        SCOPED_TRACE(camera);
        placeFrom(node(camera));
        expectMotion(coll(a, b, motion(500, 0, 0)), 200, 0, 0, "face on");
        expectMotion(coll(b, a, motion(-500, 0, 0)), -200, 0, 0, "the other moving back");
    }
}

// A mesh of the triangles, in engine units (x, y, z as the engine has
// them), with a model.
struct EngineTriangle {
    float p[3][3];
};

TEST_F(ExactNatives, LongMotionsPassByWhereShortOnesDo) {
    // Two triangles in the planes y = 3.01 and y = 0.5, the first coming
    // down along (1, -1, 0): when it reaches the second's plane, its edge
    // lies `gap` short of the second's (or overlaps it by -gap). Two unit
    // cubes, the first coming the same way past the second's top edge, its
    // bottom face `gap` above it as it clears it in x. A miss of 0.01 is a
    // miss whether the motion is 10 units or 1e6, either mesh moving.
    placeFrom(node("eye"));
    const Val red = H(material("red"));
    auto meshOf = [&](const std::vector<EngineTriangle>& triangles) {
        Root t = newTopology();
        std::vector<Val> points;
        for (const EngineTriangle& tri : triangles)
            for (const auto& p : tri.p)
                points.push_back(motion(p[0] * 100, p[1] * 100, -p[2] * 100));
        call("M3topoAddVerticesF", {S(), H(t), Val::list(points)});
        const Val uv = UVs(UV(0, 0), UV(0, 0), UV(0, 0));
        for (int i = 0; i < int(triangles.size()); i++) {
            EXPECT_EQ(answer("M3topoAddFace",
                             {S(), H(t), V3(3 * i, 3 * i + 1, 3 * i + 2), uv, Val(), red}),
                      Val(0));
        }
        Root m = newMesh(t);
        EXPECT_EQ(create(m), Val(0));
        return m;
    };
    auto cube = [](float x0, float y0, float z0) {
        // Corner i has x0 + (i & 1), y0 + (i >> 1 & 1), z0 + (i >> 2).
        auto c = [&](int i) {
            return std::array<float, 3>{x0 + (i & 1), y0 + (i >> 1 & 1), z0 + (i >> 2)};
        };
        const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                  {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        std::vector<EngineTriangle> out;
        for (const auto& f : faces) {
            EngineTriangle t;
            for (int k = 0; k < 3; k++) {
                const auto p = c(f[k]);
                for (int j = 0; j < 3; j++) t.p[k][j] = p[j];
            }
            out.push_back(t);
        }
        return out;
    };
    for (bool cubes : {false, true}) {
        for (float gap : {0.01f, 0.03f, 0.05f, -0.01f}) {
            Root mover, still;
            double reach;  // how far the mover comes along (1, -1, 0) when they meet
            if (cubes) {
                mover = meshOf(cube(-2, 3.5f + gap, 0));
                still = meshOf(cube(0, -0.5f, 0));
                reach = 3 + gap;
            } else {
                const float x = -3.51f - gap;
                mover = meshOf({{{{x, 3.01f, 0}, {x + 1, 3.01f, 0}, {x + 1, 3.01f, 1}}}});
                still = meshOf({{{{0, 0.5f, 0}, {1, 0.5f, 0}, {0, 0.5f, 1}}}});
                reach = 2.51;
            }
            for (double length : {10.0, 100.0, 1e3, 1e4, 1e5, 1e6}) {
                for (bool turned : {false, true}) {
                    SCOPED_TRACE(std::string(cubes ? "cubes" : "triangles") + ", gap " +
                                 std::to_string(gap) + ", motion " + std::to_string(length) +
                                 (turned ? ", the still mesh moving back" : ""));
                    const double s = turned ? -1 : 1;
                    const float m = float(length * 100);
                    const Val got = turned ? coll(still, mover, motion(-m, m, 0))
                                           : coll(mover, still, motion(m, -m, 0));
                    if (gap > 0) {
                        EXPECT_EQ(got, Val());
                        continue;
                    }
                    // Where the two meet, in engine units.
                    ASSERT_EQ(got.items().size(), 3u) << got.str();
                    const double near = 1e-5 * std::sqrt(2.0) * length;
                    EXPECT_NEAR(got.items()[0].asFloat() / 100, s * reach, near);
                    EXPECT_NEAR(got.items()[1].asFloat() / 100, -s * reach, near);
                    EXPECT_NEAR(got.items()[2].asFloat() / 100, 0, near);
                }
            }
        }
    }
}

TEST_F(ExactNatives, AModelWithoutFacesFindsNothing) {
    const Root a = wall(0), empty = newMesh(newTopology());
    show(empty);
    ASSERT_EQ(create(a), Val(0));
    ASSERT_EQ(create(empty), Val(0));
    EXPECT_EQ(topologyOf(empty)->hasExactModel, 1);
    EXPECT_EQ(inter(a, empty), Val());
    EXPECT_EQ(inter(empty, a), Val());
    placeFrom(node("eye"));
    EXPECT_EQ(coll(a, empty, motion(0, 0, 0)), Val());
    EXPECT_EQ(coll(empty, a, motion(100, 0, 0)), Val());
}

TEST_F(ExactNatives, UnsuitableArgumentsAnswerNil) {
    const Root a = wall(0), b = wall(100);
    ASSERT_EQ(create(a), Val(0));
    ASSERT_EQ(create(b), Val(0));
    placeFrom(node("eye"));

    const Root other = newSession();
    load(other, "material red {\ncolor ff0000\n}\n");
    const Root foreignTopo = newTopology(&other);
    const Root foreign = call("M3createMesh", {Val::word(other.word()), H(foreignTopo)}).value;
    const Root destroyed = newSession();
    call("M3destroy", {Val::word(destroyed.word())});

    const Root deleted = wall(300);
    ASSERT_EQ(create(deleted), Val(0));
    call("M3delObj", {S(), H(deleted)});
    const Root levels = wall(400);
    ASSERT_EQ(create(levels), Val(0));
    ASSERT_EQ(answer("M3meshSetType", {S(), H(levels), 3}), Val(0));
    const Root bare = wall(600);
    ASSERT_EQ(answer("M3meshSetType", {S(), H(bare), 2}), Val(0));
    ASSERT_EQ(answer("M3meshSetType", {S(), H(bare), 1}), Val(0));  // no topology left
    const Root edited = wall(700);
    ASSERT_EQ(answer("M3topoSetVertex",
                     {S(), H(handle(s3d_, kS3DNodes, topologyOf(edited))), 0, V3(700, -100, -90)}),
              Val(0));
    const Root linked = wall(800);
    ASSERT_EQ(answer("M3setFaceVertRef",
                     {S(), H(handle(s3d_, kS3DNodes, topologyOf(linked))), 0, V3(0, 1, 4)}),
              Val(0));
    ASSERT_EQ(answer("M3meshSetType", {S(), H(linked), 1}), Val(0));
    const Root noModel = wall(900);
    const Root topo = handle(s3d_, kS3DNodes, topologyOf(a));

    using namespace refusal_rows;
    enum Place {
        SESSION,
        MESH,   // a mesh with a model, as the tests take it
        BUILT,  // a mesh to build or drop a model of
        MOTION,
    };
    const Row<Place> rows[] = {
        {"M3createExactModel", {SESSION, BUILT}},
        {"M3destroyExactModel", {SESSION, BUILT}},
        {"M3testExactInter", {SESSION, MESH, H(b)}},
        {"M3testExactInter", {S(), H(a), MESH}},
        {"M3testExactColl", {SESSION, MESH, H(b), MOTION}},
        {"M3testExactColl", {S(), H(a), MESH, motion(1, 0, 0)}},
    };
    // Refused by every native; a mesh without a model only by the tests.
    const Bads unbuildable = {
        {"nil", Val()},
        {"an integer", Val(3)},
        {"a released handle", H(deleted)},
        {"the camera", H(node("eye"))},
        {"the world shell", H(node("world"))},
        {"a topology", H(topo)},
        {"a mesh of another session", H(foreign)},
        {"a mesh with levels", H(levels)},
        {"a mesh without a topology", H(bare)},
        {"an edited topology", H(edited)},
        {"linked faces", H(linked)},
    };
    auto good = [&](Place p) -> Val {
        switch (p) {
            case SESSION: return S();
            case MESH:
            case BUILT: return H(a);
            case MOTION: return motion(1, 0, 0);
        }
        return Val();
    };
    auto bad = [&](Place p) -> Bads {
        switch (p) {
            case SESSION:
                return {{"nil session", Val()},
                        {"destroyed session", Val::word(destroyed.word())},
                        {"integer session", Val(4)},
                        {"a mesh as session", H(a)}};
            case MESH: return plus(unbuildable, {{"a mesh without a model", H(noModel)}});
            case BUILT: return unbuildable;
            case MOTION:
                return valuesOf(
                    {Val(), Val(-1), Val(5), Val::tuple({Val(1.0f), Val(2.0f)}), Val("xyz")});
        }
        return {};
    };
    for (const Row<Place>& row : rows) {
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        EXPECT_EQ(answer(row.name, args), Val()) << what;
                        // The model of the mesh with levels stayed with its topology.
                        EXPECT_EQ(topologyOf(a)->hasExactModel, 1) << what;
                    });
    }
    // The sound pair still collides.
    expectMotion(coll(a, b, motion(200, 0, 0)), 100, 0, 0, "after the refusals");
}

}  // namespace
