// The bounding-volume natives as a script sees them: collision nodes made by
// scripts, the two measures, and the tests in script units.
#include <gtest/gtest.h>

#include "collision/collision_node.h"
#include "collision/natives/engine_rows.h"
#include "handles/session_args.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "support/refusal_support.h"
#include "support/session_support.h"

namespace {

using tark::HandleOf;
using tark::Root;
using tark::Val;

// Drives the collision natives through script calls and checks the answers against distances
// worked out by hand. Volumes are made by the small helpers, positioned, and then passed by handle
// to the touch and motion tests, while node() reaches the engine object for what a script's answer
// does not show. A script length is a hundredth of an engine unit, so 250 is 2.5. A motion test
// that finds contact answers four items: the two nodes, the motion travelled until they meet, and
// a correction to add to the motion asked for.
class VolumeNatives : public testing_support::SessionTest {
protected:
    // The cast is unchecked, so the handle must belong to a collision node; a camera or mesh
    // handle would be read with the wrong layout.
    CollisionNode* node(const Root& h) {
        return reinterpret_cast<CollisionNode*>(machine().fetch(HandleOf(h.word()), 0));
    }
    Root sphere(int radius) { return call("M3createSphere", {S(), radius}).value; }
    Root obb(int x, int y, int z) {
        return call("M3createObb", {S(), Val::tuple({x, y, z})}).value;
    }
    // Places a node as the transform natives would: script units, z reversed.
    void placeAt(const Root& h, float x, float y, float z) {
        // This writes the engine's transform directly, bypassing the natives, so the dirty mark
        // has to be set by hand along with it.
        node(h)->transform.position = KVector3(x * 0.01f, y * 0.01f, -z * 0.01f);
        node(h)->transform.dirty = 1;
    }
    Root get(const char* name) { return call("M3getObj", {S(), name}).value; }
};

TEST_F(VolumeNatives, SpheresAndBoxesMadeByScripts) {
    // Cleared first, so that the 1 read below can only come from creating the sphere.
    session()->treeChanged = 0;
    Root s = sphere(250);
    ASSERT_TRUE(tark::IsRef(s.word()));
    EXPECT_EQ(session()->treeChanged, 1);
    EXPECT_EQ(answer("M3getObjType", {S(), H(s)}), Val(kObjCollision));
    EXPECT_TRUE(answer("M3getFather", {S(), H(s)}).isNil());
    // The new node hangs under the world root, yet the script was just told it has no father: the
    // root is not shown to scripts.
    EXPECT_EQ(node(s)->parent, session()->worldRoot);
    EXPECT_FLOAT_EQ(node(s)->radius, 2.5f);
    EXPECT_EQ(answer("M3firstRadius", {S(), H(s)}), Val(250));
    // No check of the sign.
    EXPECT_EQ(answer("M3firstRadius", {S(), H(sphere(-40))}), Val(-40));

    Root b = obb(300, 400, 200);
    // The square root of 29 is 5.385, or 538.5 in script units, so 539 also shows that the answer
    // is rounded and not cut off.
    EXPECT_EQ(answer("M3firstRadius", {S(), H(b)}), Val(539));  // sqrt(9 + 16 + 4)
    Root flat = obb(300, 400, 0);
    EXPECT_EQ(answer("M3firstRadius", {S(), H(flat)}), Val(500));
    // The node a script gets for a box is itself a sphere reaching the box's corners, which is why
    // it has a radius; the box hangs below it as its only volume.
    const CollisionNode* box = node(b)->firstVolume;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->shape, kCollObb);
    EXPECT_EQ(box->firstVolume, nullptr);
    EXPECT_EQ(node(b)->secondVolume, nullptr);
    // Axis-aligned in the node's frame, z as given.
    EXPECT_FLOAT_EQ(box->halfAxes[0].x, 3);
    EXPECT_FLOAT_EQ(box->halfAxes[1].y, 4);
    EXPECT_FLOAT_EQ(box->halfAxes[2].z, 2);
    EXPECT_EQ(box->halfAxes[0].y, 0.0f);
    // A squared length of exactly zero checks all three coordinates of the centre at once.
    EXPECT_EQ(box->centre.SqLength(), 0.0f);
}

TEST_F(VolumeNatives, TheRadiusOfSpheresOnly) {
    ASSERT_EQ(answer("M3loadString",
                     {S(), "coll g {\n0 0 0 0 0 0\nSph\n0 0 0 100\n}\nshell sh {\n0 0 0 0 0 0\n}\n",
                      Val::nil()}),
              Val(0));
    // The sphere of radius 100 inside the group does not count: only the node given is looked at.
    EXPECT_TRUE(answer("M3firstRadius", {S(), H(get("g"))}).isNil());  // a group
    EXPECT_TRUE(answer("M3firstRadius", {S(), H(get("sh"))}).isNil());
    Root b = obb(100, 100, 100);
    // Until this line b would answer a radius, since its outer node is a sphere; changing the
    // shape alone is enough to make the answer nil.
    node(b)->shape = kCollObb;
    EXPECT_TRUE(answer("M3firstRadius", {S(), H(b)}).isNil());
}

TEST_F(VolumeNatives, TheBoxOfAMeshsVerticesInItsOwnFrame) {
    ASSERT_EQ(answer("M3loadString", {S(),
                                      "topo t {\n-100 0 100\n300 50 300\n0 -50 200\n}\n"
                                      "mesh m {\n500 0 0 16384 0 0 200\ntopo t\n}\n"
                                      "mesh empty {\n0 0 0 0 0 0\n}\n"
                                      "camera c {\n0 0 0 0 0 0\n1 1 1 1\n1 2 3\n}\n",
                                      Val::nil()}),
              Val(0))
        << machine().logText();
    // The answer is the centre, then the half sizes. Objects that are not meshes give zeros for
    // both, whereas a mesh without vertices gives nil.
    const Val zeros = Val::tuple({Val::tuple({0, 0, 0}), Val::tuple({0, 0, 0})});
    // In x the vertices run from -100 to 300, giving centre 100 and half size 200; y runs from -50
    // to 50 and z from 100 to 300. The numbers on the mesh's own line, such as the 500, do not
    // enter.
    EXPECT_EQ(answer("M3calcObb", {S(), H(get("m"))}),
              Val::tuple({Val::tuple({100, 0, 200}), Val::tuple({200, 50, 100})}));
    EXPECT_EQ(answer("M3calcObb", {S(), H(get("c"))}), zeros);
    EXPECT_EQ(answer("M3calcObb", {S(), H(sphere(10))}), zeros);
    EXPECT_TRUE(answer("M3calcObb", {S(), H(get("empty"))}).isNil());
}

TEST_F(VolumeNatives, SpheresTouchOnlyWhenCloserThanTheirRadii) {
    Root a = sphere(100);
    Root b = sphere(200);
    // The radii add up to 300, so 310 apart is a miss and 290, along z below, is a touch.
    placeAt(b, 310, 0, 0);
    EXPECT_TRUE(answer("M3testInter", {S(), H(a), H(b)}).isNil());
    placeAt(b, 0, 0, 290);
    EXPECT_EQ(answer("M3testInter", {S(), H(a), H(b)}), Val::tuple({H(a), H(b)}));
    EXPECT_EQ(answer("M3testInter", {S(), H(b), H(a)}), Val::tuple({H(b), H(a)}));
    // The touching nodes are named, not the objects given.
    ASSERT_EQ(answer("M3loadString", {S(), "shell holder {\n0 0 0 0 0 0\n}\n", Val::nil()}),
              Val(0));
    Root holder = get("holder");
    ASSERT_EQ(answer("M3link", {S(), H(a), H(holder)}), Val(0));
    // Linking a under the holder leaves it where it was, 290 from b, so the same contact is found
    // by way of the holder.
    EXPECT_EQ(answer("M3testInter", {S(), H(holder), H(b)}), Val::tuple({H(a), H(b)}));
}

// The crate's near face is at 600 - 100 = 500 and the ball reaches 100 ahead, which leaves 400 of
// the 1000 free. The correction takes back the other 600, plus the gap: with 50 it is -650, so the
// ball ends at 350, 50 short of contact, while its sideways 300 is kept in full.
TEST_F(VolumeNatives, ASphereMovingIntoABoxStopsAtItsFace) {
    Root ball = sphere(100);
    Root crate = obb(100, 100, 100);
    placeAt(crate, 600, 0, 0);
    // The face is reached after 40% of the motion; the rest is taken back.
    EXPECT_EQ(answer("M3testColl", {S(), H(ball), H(crate), Val::tuple({1000, 0, 0}), 0}),
              Val::tuple({H(ball), H(crate), Val::tuple({400, 0, 0}), Val::tuple({-600, 0, 0})}));
    // With a gap, and sliding past: the motion across the face stays.
    EXPECT_EQ(answer("M3testColl", {S(), H(ball), H(crate), Val::tuple({1000, 300, 0}), 50}),
              Val::tuple({H(ball), H(crate), Val::tuple({400, 120, 0}), Val::tuple({-650, 0, 0})}));
    // A negative gap keeps none.
    EXPECT_EQ(answer("M3testColl", {S(), H(ball), H(crate), Val::tuple({1000, 0, 0}), -50}),
              Val::tuple({H(ball), H(crate), Val::tuple({400, 0, 0}), Val::tuple({-600, 0, 0})}));
    // The box moving into the sphere: the hits come in the order given.
    EXPECT_EQ(answer("M3testColl", {S(), H(crate), H(ball), Val::tuple({-1000, 0, 0}), 0}),
              Val::tuple({H(crate), H(ball), Val::tuple({-400, 0, 0}), Val::tuple({600, 0, 0})}));
    // Along z, which scripts see reversed.
    placeAt(crate, 0, 0, 600);
    // The placing, the motion and the answer must agree on the reversal of z; if one of them
    // missed it, the ball would move away from the crate or the signs here would differ.
    EXPECT_EQ(answer("M3testColl", {S(), H(ball), H(crate), Val::tuple({0, 0, 1000}), 0}),
              Val::tuple({H(ball), H(crate), Val::tuple({0, 0, 400}), Val::tuple({0, 0, -600})}));
    // Moving away: nil.
    EXPECT_TRUE(
        answer("M3testColl", {S(), H(ball), H(crate), Val::tuple({0, 0, -1000}), 0}).isNil());
}

TEST_F(VolumeNatives, TheFloatTestAnswersFloats) {
    Root ball = sphere(100);
    Root crate = obb(100, 100, 100);
    placeAt(crate, 0, 0, 600);
    Val r =
        answer("M3testCollF", {S(), H(ball), H(crate), Val::tuple({0.0f, 250.0f, 1000.0f}), 25.0f});
    // Stops the test here, because a nil answer has no items to read below.
    ASSERT_FALSE(r.isNil());
    const Val& travelled = r.items().at(2);
    const Val& response = r.items().at(3);
    EXPECT_NEAR(travelled.items().at(1).asFloat(), 100.0f, 1e-3f);
    EXPECT_NEAR(travelled.items().at(2).asFloat(), 400.0f, 1e-3f);
    EXPECT_NEAR(response.items().at(0).asFloat(), 0.0f, 1e-3f);
    EXPECT_NEAR(response.items().at(1).asFloat(), 0.0f, 1e-3f);
    // The face is reached at 40% of the motion, so 600 of the 1000 along z is taken back and the
    // gap of 25 comes on top.
    EXPECT_NEAR(response.items().at(2).asFloat(), -625.0f, 1e-3f);
}

TEST_F(VolumeNatives, BoxesThatOnlyPassByAreNoHit) {
    // Along x the boxes overlap during [0.4, 0.6] of the motion, along y
    // during [0.65, 0.85]: never both at once.
    Root a = obb(100, 100, 300);
    Root b = obb(100, 100, 300);
    // In x the centres are 1000 apart and the boxes meet at 800 of 2000, which is 0.4; in y they
    // are 1500 apart and meet at 1300, which is 0.65, after x has already parted at 0.6.
    ASSERT_EQ(answer("M3setObjVecF", {S(), H(b), Val::tuple({1000.0f, 1500.0f, 0.0f})}), Val(0));
    EXPECT_TRUE(answer("M3testCollF", {S(), H(a), H(b), Val::tuple({2000.0f, 2000.0f, 0.0f}), 0.0f})
                    .isNil());
    EXPECT_TRUE(answer("M3testColl", {S(), H(a), H(b), Val::tuple({2000, 2000, 0}), 0}).isNil());
    // Moved up by 300 they overlap along y from 0.5: the hit at 0.5, when
    // they first overlap on both, stops the motion at [1000 1000 0].
    ASSERT_EQ(answer("M3setObjVecF", {S(), H(b), Val::tuple({1000.0f, 1200.0f, 0.0f})}), Val(0));
    // The axis on which they meet last decides the face: x has overlapped since 0.4 and y joins at
    // 0.5, so only the y motion is corrected and x keeps its full 2000.
    EXPECT_EQ(answer("M3testColl", {S(), H(a), H(b), Val::tuple({2000, 2000, 0}), 0}),
              Val::tuple({H(a), H(b), Val::tuple({1000, 1000, 0}), Val::tuple({0, -1000, 0})}));
}

TEST_F(VolumeNatives, ObjectsAlreadyOverlappingGoNowhere) {
    Root a = sphere(100);
    Root b = obb(100, 100, 100);
    // The centres are 150 apart and the reaches add up to 200, so the two overlap by 50 before
    // anything moves.
    placeAt(b, -150, 0, 0);
    for (const char* name : {"M3testColl", "M3testCollF"}) {
        // The shorter name has ten characters, so index 10 is its terminating zero, and the F in
        // the longer one.
        const bool f = name[10] == 'F';
        const Val motion = f ? Val::tuple({-100.0f, 0.0f, -7.0f}) : Val::tuple({-100, 0, -7});
        const Val zero = f ? Val::tuple({0.0f, 0.0f, 0.0f}) : Val::tuple({0, 0, 0});
        // The nil in place of a correction tells an overlap at the start from a contact met on the
        // way.
        EXPECT_EQ(answer(name, {S(), H(a), H(b), motion, f ? Val(0.0f) : Val(0)}),
                  Val::tuple({H(a), H(b), zero, Val::nil()}))
            << name;
    }
}

TEST_F(VolumeNatives, RefusedArgumentsAnswerNil) {
    Root a = sphere(100);
    Root b = sphere(100);
    const Val good = Val::tuple({100, 0, 0});
    const Val goodF = Val::tuple({100.0f, 0.0f, 0.0f});
    using namespace refusal_rows;
    // This value is bad only because a is already the first node in each row that uses it.
    const Bads twice = {{"one node twice", H(a)}};
    // Only nil is refused as a gap; a negative number is accepted and counts as none.
    const Bads gap = {{"a nil gap", Val::nil()}};
    const Row<NoPlace> rows[] = {
        {"M3testInter", {S(), H(a), Refused{H(b), twice}}},
        {"M3testColl",
         {S(), H(a), Refused{H(b), twice},
          Refused{good,
                  {{"a nil motion", Val::nil()},
                   {"a motion of -1", Val(-1)},
                   {"a short motion", Val::tuple({1, 2})},
                   {"a nil coordinate", Val::tuple({1, Val::nil(), 2})},
                   {"a text coordinate", Val::tuple({1, "x", 2})}}},
          Refused{0, gap}}},
        {"M3testCollF",
         {S(), H(a), Refused{H(b), twice},
          Refused{goodF,
                  {{"a nil motion", Val::nil()},
                   {"a nil coordinate", Val::tuple({1.0f, 2.0f, Val::nil()})}}},
          Refused{0.0f, gap}}},
        {"M3createSphere",
         {S(), Refused{100, {{"a nil radius", Val::nil()}, {"a text radius", "x"}}}}},
        {"M3createObb",
         {S(), Refused{Val::tuple({100, 100, 100}),
                       {{"nil half sizes", Val::nil()},
                        {"two half sizes", Val::tuple({1, 2})},
                        {"a nil half size", Val::tuple({1, 2, Val::nil()})}}}}},
    };
    // Cleared after a and b are made, since creating them sets it; the check after the loop then
    // shows that refused creations left the tree alone.
    session()->treeChanged = 0;
    for (const Row<NoPlace>& row : rows) {
        eachRefusal(row.name, row.args, [&](const std::vector<Val>& args, const std::string& what) {
            EXPECT_TRUE(answer(row.name, args).isNil()) << what;
        });
    }
    EXPECT_EQ(session()->treeChanged, 0);
    // A coordinate of -1 is a coordinate.
    EXPECT_FALSE(answer("M3createObb", {S(), Val::tuple({-1, 2, 3})}).isNil());
}

TEST_F(VolumeNatives, AnAnswerTheMachineCannotHoldPassesItsRefusalOn) {
    Root a = sphere(100);
    Root b = sphere(100);
    // The spheres have a gap of 100 and the motion is 200, so they meet halfway and a full answer
    // has to be built.
    placeAt(b, 300, 0, 0);
    // Three tuples make the answer of a contact: each may be refused.
    for (long allowed : {0L, 1L, 2L}) {
        // Lets this many allocations succeed and fails the next, so the three rounds refuse the
        // first, second and third tuple in turn.
        machine().failAllocAfter(allowed);
        tark::CallResult r =
            machine().call("M3testColl", {S(), H(a), H(b), Val::tuple({200, 0, 0}), 0});
        // Lifts the limit again before the result is looked at, so that it cannot affect the
        // checks or the next round.
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.error, "") << allowed;
        // The failure shows in the status, with no error text, and the word returned still decodes
        // as nil.
        EXPECT_EQ(r.status, -1) << allowed;
        EXPECT_TRUE(machine().decode(r.word(), "I").isNil()) << allowed;
    }
    // At 150 apart the spheres overlap, so the touch test has a pair to answer and its first
    // allocation is the one refused.
    placeAt(b, 150, 0, 0);
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3testInter", {S(), H(a), H(b)});
    machine().failAllocAfter(-1);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(machine().decode(r.word(), "I").isNil());
}

}  // namespace
