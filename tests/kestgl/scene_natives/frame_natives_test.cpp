// Nodes measured against one another, computed from their local transforms
// at the time of the call: placements in a reference frame, angles of
// rotations and aims, directions in world axes, radii, frame conversions and
// distances.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/topology.h"
#include "scene_support.h"

namespace {

using namespace scene_test;

using testing_support::ints;
using testing_support::floats;
Val identityRows() { return Val::tuple({ints(65536, 0, 0), ints(0, 65536, 0), ints(0, 0, 65536)}); }

// Each integer of an answer within one of the wanted one.
void expectNear(const Val& got, const Val& want, const std::string& what) {
    ASSERT_EQ(got.items().size(), want.items().size()) << what << ": " << got.str();
    for (std::size_t i = 0; i < want.items().size(); i++) {
        EXPECT_NEAR(got.items()[i].asInt(), want.items()[i].asInt(), 1)
            << what << ": " << got.str();
    }
}

class FrameNatives : public SceneFixture {
protected:
    Root node(const char* name, const Root* father, float x, float y, float z, float angleY = 0.0f,
              float scale = 1.0f) {
        Root h = shell(name, father);
        NodeTransform& t = object(h)->transform;
        t.position.SetCoord(x, y, z);
        t.angles.SetCoord(0.0f, angleY, 0.0f);
        t.scale = scale;
        t.dirty = 1;
        return h;
    }
    // A session topology with these vertices, and its handle.
    Root topology(std::initializer_list<KVector3> vertices) {
        Topology* t = new Topology(session(), static_cast<int>(vertices.size()), 0);
        int i = 0;
        for (const KVector3& v : vertices) t->vertices[i++].position = v;
        session()->topologies.Append(t);
        return handleFor(t);
    }
};

TEST_F(FrameNatives, CalcPosRefPlacesANodeInTheReferencesFrame) {
    Root a = node("A", nullptr, 3.0f, 1.0f, -2.0f, 30.0f);
    EXPECT_EQ(answer("M3calcPosRef", {S(), H(a), H(a)}),
              Val::tuple({ints(0, 0, 0), identityRows()}));
    // A son at (1, 0, 0) of a turned father is at [100 0 0] in its frame,
    // whatever the turn.
    for (float turn : {0.0f, 37.0f, 90.0f, -150.0f}) {
        object(a)->transform.angles.SetCoord(turn / 3, turn, turn / 2);
        object(a)->transform.dirty = 1;
        Root son = node("son", &a, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(answer("M3calcPosRef", {S(), H(son), H(a)}),
                  Val::tuple({ints(100, 0, 0), identityRows()}))
            << turn;
        const Val p = answer("M3calcPosRefF", {S(), H(son), H(a)}).items()[0];
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p.items()[i].asFloat(), i == 0 ? 100.0f : 0.0f, 1e-3) << turn;
        }
    }
    // The reference seen from its son: moved back, the scale carried in
    // the rows, and the script's z reversed.
    Root b = node("B", &a, 0.0f, 0.0f, -4.0f, 90.0f, 2.0f);
    EXPECT_EQ(answer("M3calcPosRef", {S(), H(a), H(b)}),
              Val::tuple({ints(-200, 0, 0),
                          Val::tuple({ints(0, 0, -32768), ints(0, 32768, 0), ints(32768, 0, 0)})}));
    // And B in A's frame: its own local transform.
    EXPECT_EQ(answer("M3calcPosRef", {S(), H(b), H(a)}),
              Val::tuple({ints(0, 0, 400), Val::tuple({ints(0, 0, 131072), ints(0, 131072, 0),
                                                       ints(-131072, 0, 0)})}));
}

TEST_F(FrameNatives, CalcPosRefOfAReferenceWithoutInverseAnswersNil) {
    Root a = node("A", nullptr, 1.0f, 0.0f, 0.0f);
    Root flat = node("flat", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Root under = node("under", &flat, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(answer("M3calcPosRef", {S(), H(a), H(flat)}).isNil());
    EXPECT_TRUE(answer("M3calcPosRefF", {S(), H(a), H(under)}).isNil());
    // A node of scale 0 placed in a usable frame is a point.
    EXPECT_EQ(
        answer("M3calcPosRef", {S(), H(flat), H(a)}),
        Val::tuple({ints(-100, 0, 0), Val::tuple({ints(0, 0, 0), ints(0, 0, 0), ints(0, 0, 0)})}));
}

TEST_F(FrameNatives, AngularFromMatrixGivesTheAnglesOfRows) {
    EXPECT_EQ(answer("M3angularFromMatrix", {identityRows()}), ints(0, 0, 0));
    EXPECT_EQ(answer("M3angularFromMatrix",
                     {Val::tuple({ints(0, 0, 65536), ints(0, 65536, 0), ints(-65536, 0, 0)})}),
              ints(16384, 0, 0));
    EXPECT_EQ(answer("M3angularFromMatrixF",
                     {Val::tuple({floats(1.0f, 0.0f, 0.0f), floats(0.0f, 1.0f, 0.0f),
                                  floats(0.0f, 0.0f, 1.0f)})}),
              floats(0.0f, 0.0f, 0.0f));
    // The rows a node's placement answers give back its angles; a uniform
    // scale in them changes nothing.
    Root ref = node("ref", nullptr, 0.0f, 0.0f, 0.0f);
    for (const Val& angles :
         {ints(1000, 2000, 3000), ints(-20000, 8000, -100), ints(0, 16000, 0)}) {
        for (float scale : {1.0f, 2.5f}) {
            Root n = node("n", nullptr, 1.0f, 2.0f, 3.0f, 0.0f, scale);
            ASSERT_EQ(answer("M3setObjAng", {S(), H(n), angles}), Val(0));
            const Val placement = answer("M3calcPosRef", {S(), H(n), H(ref)});
            expectNear(answer("M3angularFromMatrix", {placement.items()[1]}), angles, angles.str());
            const Val rowsF = answer("M3calcPosRefF", {S(), H(n), H(ref)}).items()[1];
            const Val radians = answer("M3angularFromMatrixF", {rowsF});
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(radians.items()[i].asFloat(), angles.items()[i].asInt() * 9.58738e-5,
                            1e-4)
                    << angles.str();
            }
        }
    }
}

TEST_F(FrameNatives, AngularTargetAimsTheScriptsZAxis) {
    struct Case {
        Val from, to, want;
    } cases[] = {
        {ints(0, 0, 0), ints(0, 0, 100), ints(0, 0, 0)},
        {ints(0, 0, 0), ints(0, 0, -100), ints(32768, 0, 0)},
        {ints(0, 0, 0), ints(-100, 0, 0), ints(16384, 0, 0)},
        {ints(0, 0, 0), ints(0, 100, 0), ints(0, 0, 0)},
        {ints(0, 0, 0), ints(100, 100, 0), ints(-16384, 8192, 0)},
        {ints(50, 20, 50), ints(150, 20, 150), ints(-8192, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer("M3angularTarget", {c.from, c.to}), c.want)
            << c.from.str() << " " << c.to.str();
    }
    const Val f = answer("M3angularTargetF", {floats(0.0f, 0.0f, 0.0f), floats(1.0f, 1.0f, 0.0f)});
    EXPECT_NEAR(f.items()[0].asFloat(), -1.5707964f, 1e-5);
    EXPECT_NEAR(f.items()[1].asFloat(), 0.7853982f, 1e-5);
    EXPECT_EQ(f.items()[2].asFloat(), 0.0f);

    // Set as a node's angles, the aim turns its script +z toward the target.
    Root n = node("n", nullptr, 0.0f, 0.0f, 0.0f);
    const Val from = ints(100, -50, 200), to = ints(-300, 250, 700);
    ASSERT_EQ(answer("M3setObjAng", {S(), H(n), answer("M3angularTarget", {from, to})}), Val(0));
    const Val dir = answer("M3getGlobalVecF", {S(), H(n), floats(0.0f, 0.0f, 1000.0f)});
    const float want[3] = {-400.0f, 300.0f, 500.0f};  // to − from, length 707.1
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(dir.items()[i].asFloat() / 1000.0f, want[i] / 707.10678f, 1e-3) << i;
    }
}

TEST_F(FrameNatives, GlobalVecTurnsDirectionsIntoWorldAxes) {
    Root turned = node("turned", nullptr, 5.0f, 5.0f, 5.0f);
    ASSERT_EQ(answer("M3setObjAng", {S(), H(turned), ints(16384, 0, 0)}), Val(0));
    EXPECT_EQ(answer("M3getGlobalVec", {S(), H(turned), ints(0, 0, 100)}), ints(-100, 0, 0));
    Root scaled = node("scaled", nullptr, 5.0f, 5.0f, 5.0f, 0.0f, 2.0f);
    EXPECT_EQ(answer("M3getGlobalVec", {S(), H(scaled), ints(0, 0, 100)}), ints(0, 0, 200));
    // The father's turn and scale count too, never a translation.
    Root son = node("son", &scaled, 7.0f, 0.0f, 0.0f, 90.0f);
    EXPECT_EQ(answer("M3getGlobalVec", {S(), H(son), ints(0, 0, 100)}), ints(-200, 0, 0));
    EXPECT_EQ(answer("M3getGlobalVecF", {S(), H(son), floats(0.0f, 0.25f, 0.0f)}),
              floats(0.0f, 0.5f, 0.0f));
}

TEST_F(FrameNatives, RadiusIsTheFarthestVertexOfTheGeometry) {
    Root t = topology(
        {KVector3(1.0f, 1.0f, 1.0f), KVector3(3.0f, 4.0f, 0.0f), KVector3(-2.0f, 0.0f, 2.0f)});
    EXPECT_EQ(answer("M3getRadius", {S(), H(t)}), Val(500));
    EXPECT_EQ(answer("M3getRadiusF", {S(), H(t)}), Val(500.0f));
    // Whatever node uses it, however scaled.
    auto* mesh = new MeshNode(session());
    mesh->SetTopology(reinterpret_cast<Topology*>(machine().fetch(HandleOf(t.word()), 0)));
    Root m = adopt(mesh);
    mesh->transform.scale = 4.0f;
    EXPECT_EQ(answer("M3getRadius", {S(), H(m)}), Val(500));
    Root empty = topology({});
    EXPECT_EQ(answer("M3getRadius", {S(), H(empty)}), Val(0));
    // Without a topology, and for kinds without geometry: nil.
    Root bare = adopt(new MeshNode(session()));
    Root cam = adopt(new CameraNode(session()));
    EXPECT_TRUE(answer("M3getRadius", {S(), H(bare)}).isNil());
    EXPECT_TRUE(answer("M3getRadiusF", {S(), H(cam)}).isNil());
}

TEST_F(FrameNatives, ConversionsCarryPointsAndDirectionsBetweenFrames) {
    Root f = node("F", nullptr, 5.0f, 0.0f, 0.0f);
    // A topology handle stands for the world frame.
    Root t = topology({});
    EXPECT_EQ(answer("M3convVrt", {S(), H(f), H(t), ints(100, 0, 0)}), ints(600, 0, 0));
    EXPECT_EQ(answer("M3convVec", {S(), H(f), H(t), ints(100, 0, 0)}), ints(100, 0, 0));
    EXPECT_EQ(answer("M3convVrt", {S(), H(t), H(f), ints(600, 0, 0)}), ints(100, 0, 0));
    EXPECT_EQ(answer("M3convVrtF", {S(), H(f), H(t), floats(100.0f, 0.0f, 0.0f)}),
              floats(600.0f, 0.0f, 0.0f));
    // A point converted into its own frame comes back.
    for (const Val& p : {ints(123, -456, 789), ints(0, 0, 100)}) {
        EXPECT_EQ(answer("M3convVrt", {S(), H(f), H(f), p}), p) << p.str();
    }
    // The z of the script is reversed on the way in and back on the way out.
    Root g = node("G", nullptr, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(answer("M3convVrt", {S(), H(f), H(g), ints(0, 0, 100)}), ints(0, 0, 100));
    EXPECT_EQ(answer("M3convVec", {S(), H(f), H(g), ints(0, 0, 100)}), ints(0, 0, 100));

    // Scale 2 doubles a direction on its way out of the node's frame, and
    // halves it on the way in.
    Root big = node("big", nullptr, 1.0f, 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(answer("M3convVec", {S(), H(big), H(t), ints(100, -40, 60)}), ints(200, -80, 120));
    EXPECT_EQ(answer("M3convVec", {S(), H(t), H(big), ints(100, -40, 60)}), ints(50, -20, 30));
    EXPECT_EQ(answer("M3convVecF", {S(), H(t), H(big), floats(1.0f, 2.0f, 3.0f)}),
              floats(0.5f, 1.0f, 1.5f));

    // A turned frame: its script +z is the world's -x.
    Root r = node("R", nullptr, 1.0f, 0.0f, 0.0f, 90.0f);
    EXPECT_EQ(answer("M3convVrt", {S(), H(r), H(t), ints(0, 0, 100)}), ints(0, 0, 0));
    EXPECT_EQ(answer("M3convVec", {S(), H(r), H(f), ints(0, 0, 100)}), ints(-100, 0, 0));
    // Into a son of a turned father: through both.
    Root son = node("son", &r, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(answer("M3convVrt", {S(), H(f), H(son), ints(0, 0, 0)}), ints(0, -200, -400));
}

TEST_F(FrameNatives, ConversionsIntoAFrameWithoutInverseAnswerNil) {
    Root f = node("F", nullptr, 5.0f, 0.0f, 0.0f);
    Root flat = node("flat", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Root under = node("under", &flat, 1.0f, 0.0f, 0.0f);
    for (const char* native : {"M3convVrt", "M3convVec"}) {
        EXPECT_TRUE(answer(native, {S(), H(f), H(flat), ints(1, 2, 3)}).isNil()) << native;
        EXPECT_TRUE(answer(native, {S(), H(f), H(under), ints(1, 2, 3)}).isNil()) << native;
    }
    EXPECT_TRUE(answer("M3convVrtF", {S(), H(f), H(under), floats(1.0f, 2.0f, 3.0f)}).isNil());
    EXPECT_TRUE(answer("M3convVecF", {S(), H(f), H(flat), floats(1.0f, 2.0f, 3.0f)}).isNil());
    // Out of such a frame everything lands on its origin.
    EXPECT_EQ(answer("M3convVrt", {S(), H(under), H(f), ints(100, 200, 300)}), ints(-500, 0, 0));
}

TEST_F(FrameNatives, ConversionsReadNilFieldsAsTheyAre) {
    Root f = node("F", nullptr, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(answer("M3convVec", {S(), H(f), H(f), Val::tuple({Val(), 2, 3})}), ints(-1, 2, 3));
    const Val nan = answer("M3convVecF", {S(), H(f), H(f), Val::tuple({Val(), 2.0f, 3.0f})});
    EXPECT_TRUE(std::isnan(nan.items()[0].asFloat()));
}

TEST_F(FrameNatives, DistanceBetweenWorldPositions) {
    Root a = node("A", nullptr, 0.0f, 0.0f, 0.0f);
    Root b = node("B", nullptr, 3.0f, 4.0f, 0.0f);
    EXPECT_EQ(answer("M3distance", {S(), H(a), H(b)}), Val(500));
    EXPECT_EQ(answer("M3distance", {S(), H(a), H(a)}), Val(0));
    // Through fathers that turn and scale.
    Root father = node("father", nullptr, 7.0f, 0.0f, 0.0f, 90.0f, 2.0f);
    Root son = node("son", &father, 0.0f, 0.0f, -1.5f);
    // The son is 3 units along the father's turned -z: at (4, 0, 0).
    EXPECT_EQ(answer("M3distance", {S(), H(son), H(a)}), Val(400));
    EXPECT_EQ(answer("M3distance", {S(), H(son), H(b)}), Val(412));
    Root t = topology({});
    EXPECT_TRUE(answer("M3distance", {S(), H(a), H(t)}).isNil());
    EXPECT_TRUE(answer("M3distance", {S(), H(t), H(a)}).isNil());
}

}  // namespace

namespace {

TEST_F(FrameNatives, AnswersWithoutMemoryAreNilAndPassTheFailureOn) {
    Root a = node("A", nullptr, 1.0f, 2.0f, 3.0f);
    Root b = node("B", &a, 1.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::vector<Val> args;
        int tuples;  // blocks the answer is made of
    } cases[] = {
        {"M3getObjVec", {S(), H(a)}, 1},
        {"M3getObjMatrixRender", {S(), H(a)}, 4},
        {"M3calcPosRef", {S(), H(b), H(a)}, 6},
        {"M3getCamera", {S(), H(adopt(new CameraNode(session())))}, 4},
        {"M3interpVec", {ints(1, 2, 3), ints(4, 5, 6), 100}, 1},
        {"M3interpAngF", {floats(1.0f, 2.0f, 3.0f), floats(0.0f, 0.0f, 0.0f), 0.5f}, 1},
    };
    for (const Case& c : cases) {
        for (int allowed = 0; allowed < c.tuples; allowed++) {
            const int depth = machine().depth();
            machine().failAllocAfter(allowed);
            tark::CallResult r = machine().call(c.name, c.args);
            machine().failAllocAfter(-1);
            EXPECT_EQ(r.error, "") << c.name << " " << allowed;
            EXPECT_EQ(r.status, -1) << c.name << " " << allowed;
            EXPECT_EQ(r.word(), tark::NIL_VALUE) << c.name << " " << allowed;
            EXPECT_EQ(machine().depth(), depth) << c.name << " " << allowed;
        }
        EXPECT_FALSE(answer(c.name, c.args).isNil()) << c.name;
    }
}

}  // namespace
