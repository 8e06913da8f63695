// Faces through the natives: indices, linked faces, materials, texture
// coordinates in 255ths and floats, and the inside bytes that choose the
// texture wrapping.
#include "geometry_support.h"
#include "support/refusal_support.h"

namespace geometry_test {
namespace {

// Calls the face natives as a script would, then checks both the answer and the Face and Topology
// records behind it. The fixture gives each test a fresh four-vertex square whose faces are 0 =
// (0, 1, 2) and 1 = (0, 2, 3), both red, so the first face a test adds gets index 2. An edit that
// works answers Val(0) and a refused one answers nil; after refusals the tests also look at
// counts, materials or flags, to show that nothing was half done. Where change flags matter,
// settle has to run first, because building the square raises them.
class Faces : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t_ = square();
        red_ = material("red");
        green_ = material("green");
    }
    // The roots are emptied before the base class tears down; left to the member destructors, they
    // would be released only after TearDown has finished.
    void TearDown() override {
        t_ = red_ = green_ = Root();
        GeometryTest::TearDown();
    }
    Val T() const { return H(t_); }
    // Reads the engine's own record, not a copy. The tests fetch it again after each add instead
    // of keeping a reference across one.
    Face& face(int i) { return topology(t_)->faces[static_cast<std::size_t>(i)]; }
    // The topology's own counter, kept apart from faces.size(); the refusal tests check both.
    int faceCount() { return topology(t_)->faceCount; }
    // Uses red for each face and hands back the native's answer, so callers can expect Val(0) or
    // nil. Leaving out set2 passes nil, which selects the default corners.
    Val add(Val indices, Val set1, Val set2 = Val()) {
        return answer("M3topoAddFace", {S(), T(), indices, set1, set2, H(red_)});
    }

    Root t_, red_, green_;
};

// One corner out of range is enough to clear the byte for that axis of that set, and the other
// three bytes stay 1. The limits themselves count as inside: u = 255 keeps the byte, u = 256
// clears it, and so does -1.
TEST_F(Faces, InsideBytesCountZeroAndTwoFiftyFiveInsideOnly) {
    struct Case {
        const char* what;
        Val set1, set2;
        int u1, v1, u2, v2;
    } cases[] = {
        {"0 and 255", UVs(UV(0, 0), UV(255, 0), UV(255, 255)),
         UVs(UV(255, 255), UV(0, 0), UV(0, 0)), 1, 1, 1, 1},
        {"u 256 in set 1", UVs(UV(0, 0), UV(256, 0), UV(0, 0)), firstHalf(), 0, 1, 1, 1},
        {"v -1 in set 1", UVs(UV(0, 0), UV(0, 0), UV(0, -1)), firstHalf(), 1, 0, 1, 1},
        {"u -1 in set 2", firstHalf(), UVs(UV(-1, 0), UV(0, 0), UV(0, 0)), 1, 1, 0, 1},
        {"v 256 in set 2", firstHalf(), UVs(UV(0, 256), UV(0, 0), UV(0, 0)), 1, 1, 1, 0},
        {"both axes outside", UVs(UV(300, -5), UV(0, 0), UV(0, 0)), firstHalf(), 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(add(V3(0, 1, 2), c.set1, c.set2), Val(0)) << c.what;
        // A new face goes at the end: the first case lands at index 2, the next at 3, and so on.
        const Face& f = face(faceCount() - 1);
        EXPECT_EQ(f.u1Inside, c.u1) << c.what;
        EXPECT_EQ(f.v1Inside, c.v1) << c.what;
        EXPECT_EQ(f.u2Inside, c.u2) << c.what;
        EXPECT_EQ(f.v2Inside, c.v2) << c.what;
    }
    // A setter recomputes the bytes of its own set only.
    const int last = faceCount() - 1;
    // The last case left this face with u1 and v1 outside (300 and -5), so both bytes turning to 1
    // shows that they were computed anew.
    ASSERT_EQ(answer("M3setFaceTexCoord", {S(), T(), last, 1, firstHalf()}), Val(0));
    EXPECT_EQ(face(last).u1Inside, 1);
    EXPECT_EQ(face(last).v1Inside, 1);
    // Set number 3 writes the second set. In floats the limit is 1.0: the v of 1.5 clears
    // v2Inside, while the largest u, exactly 1.0, still counts as inside.
    ASSERT_EQ(answer("M3setFaceTexCoordF",
                     {S(), T(), last, 3, UVs(UV(0.0f, 1.5f), UV(0.0f, 0.0f), UV(1.0f, 1.0f))}),
              Val(0));
    EXPECT_EQ(face(last).u2Inside, 1);
    EXPECT_EQ(face(last).v2Inside, 0);
    // Set 1 keeps the value from the call before, since only set 2 was written.
    EXPECT_EQ(face(last).u1Inside, 1);
}

// The defaults are the corners (0, 0), (1, 0) and (0, 1), stored as floats. The u of 600 puts only
// set 1 outside, so the default set must still be marked inside on both axes.
TEST_F(Faces, ANilSecondSetTakesTheDefaultCorners) {
    ASSERT_EQ(add(V3(0, 1, 2), UVs(UV(600, 0), UV(0, 0), UV(0, 0))), Val(0));
    const Face& f = face(2);
    EXPECT_EQ(f.uv2[0].u, 0.0f);
    EXPECT_EQ(f.uv2[0].v, 0.0f);
    EXPECT_EQ(f.uv2[1].u, 1.0f);
    EXPECT_EQ(f.uv2[1].v, 0.0f);
    EXPECT_EQ(f.uv2[2].u, 0.0f);
    EXPECT_EQ(f.uv2[2].v, 1.0f);
    EXPECT_EQ(f.u2Inside, 1);
    EXPECT_EQ(f.v2Inside, 1);
    EXPECT_EQ(f.u1Inside, 0);
    // The face knows its own position: third, after the square's two.
    EXPECT_EQ(f.index, 2);
    EXPECT_EQ(f.material, object<Material>(red_));
}

// The pairs a getter answers: [u v] in fields 0 and 1, field 2 nil.
std::vector<std::vector<tark::Word>> pairsOf(tark::Machine& m, tark::Word triple) {
    std::vector<std::vector<tark::Word>> out;
    for (int k = 0; k < 3; k++) {
        // The answer is a block of blocks: each of the triple's three fields is a handle to a
        // pair.
        const BlockHandle pair = HandleOf(m.fetch(HandleOf(triple), k));
        std::vector<tark::Word> fields;
        // All the fields are copied, however many there are, so a pair of the wrong size fails the
        // comparison by its length.
        for (int i = 0; i < m.blockSize(pair); i++) fields.push_back(m.fetch(pair, i));
        out.push_back(fields);
    }
    return out;
}

// Integers are stored as floats in units of 1/255 and turned back when read: 128 is held as about
// 0.502 and answers 128 again. Nothing is clamped, so -3 and 600 survive the trip as well.
TEST_F(Faces, CoordinatesComeBackInTheirUnits) {
    ASSERT_EQ(
        answer("M3setFaceTexCoord", {S(), T(), 0, 1, UVs(UV(128, 1), UV(254, 255), UV(-3, 600))}),
        Val(0));
    const Face& f = face(0);
    EXPECT_FLOAT_EQ(f.uv1[0].u, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(f.uv1[2].v, 600 * 0.003921569f);
    // Kept in a variable of its own because the same triple is handed to a setter at the end of
    // the test.
    const tark::CallResult r = call("M3getFaceTexCoord", {S(), T(), 0, 1});
    using tark::IntValue;
    const std::vector<std::vector<tark::Word>> expected = {
        {IntValue(128), IntValue(1), tark::NIL_VALUE},
        {IntValue(254), IntValue(255), tark::NIL_VALUE},
        {IntValue(-3), IntValue(600), tark::NIL_VALUE}};
    EXPECT_EQ(pairsOf(machine(), r.word()), expected);
    // Set 3 is set 2; the second set was left at its defaults.
    for (int set : {2, 3}) {
        const tark::CallResult r2 = call("M3getFaceTexCoord", {S(), T(), 0, set});
        EXPECT_EQ(
            pairsOf(machine(), r2.word()),
            (std::vector<std::vector<tark::Word>>{{IntValue(0), IntValue(0), tark::NIL_VALUE},
                                                  {IntValue(255), IntValue(0), tark::NIL_VALUE},
                                                  {IntValue(0), IntValue(255), tark::NIL_VALUE}}))
            << set;
    }
    // Written as set 2 and read as set 3, so the alias is checked across a write too. The values
    // are exact in binary, which lets the answered words be compared for equality.
    ASSERT_EQ(answer("M3setFaceTexCoordF",
                     {S(), T(), 1, 2, UVs(UV(0.25f, -0.5f), UV(3.0f, 0.0f), UV(1.0f, 0.125f))}),
              Val(0));
    const tark::CallResult rf = call("M3getFaceTexCoordF", {S(), T(), 1, 3});
    using tark::FloatValue;
    EXPECT_EQ(pairsOf(machine(), rf.word()),
              (std::vector<std::vector<tark::Word>>{
                  {FloatValue(0.25f), FloatValue(-0.5f), tark::NIL_VALUE},
                  {FloatValue(3.0f), FloatValue(0.0f), tark::NIL_VALUE},
                  {FloatValue(1.0f), FloatValue(0.125f), tark::NIL_VALUE}}));
    // The getter's answer is taken back unchanged.
    ASSERT_EQ(answer("M3setFaceTexCoord", {S(), T(), 1, 1, Val::word(r.word())}), Val(0));
    // Face 1 took the triple read from face 0, nil third fields included, and the same integers
    // give the same stored floats.
    EXPECT_EQ(face(1).uv1[0].u, face(0).uv1[0].u);
    EXPECT_EQ(face(1).uv1[2].v, face(0).uv1[2].v);
}

// Set numbers run from 1 to 3, so 0 and 4 are the nearest wrong ones. With two faces, 2 is the
// first index past the end. Nil is refused in both places.
TEST_F(Faces, SetNumbersAndFaceIndicesOutsideTheirRangesAnswerNil) {
    for (Val set : {Val(0), Val(4), Val(-1), Val()}) {
        EXPECT_EQ(answer("M3getFaceTexCoord", {S(), T(), 0, set}), Val()) << set.str();
        EXPECT_EQ(answer("M3getFaceTexCoordF", {S(), T(), 0, set}), Val()) << set.str();
        EXPECT_EQ(answer("M3setFaceTexCoord", {S(), T(), 0, set, firstHalf()}), Val()) << set.str();
    }
    for (Val i : {Val(2), Val(-1), Val(1 << 30), Val()}) {
        const std::string what = i.str();
        EXPECT_EQ(answer("M3setFaceVertRef", {S(), T(), i, V3(0, 1, 2)}), Val()) << what;
        EXPECT_EQ(answer("M3getFaceVertRef", {S(), T(), i}), Val()) << what;
        EXPECT_EQ(answer("M3setFaceMaterial", {S(), T(), i, H(green_)}), Val()) << what;
        EXPECT_EQ(answer("M3getFaceMaterial", {S(), T(), i}), Val()) << what;
        EXPECT_EQ(answer("M3setFaceTexCoord", {S(), T(), i, 1, firstHalf()}), Val()) << what;
        EXPECT_EQ(answer("M3setFaceTexCoordF", {S(), T(), i, 1, firstHalf()}), Val()) << what;
        EXPECT_EQ(answer("M3getFaceTexCoord", {S(), T(), i, 1}), Val()) << what;
        EXPECT_EQ(answer("M3getFaceTexCoordF", {S(), T(), i, 1}), Val()) << what;
    }
    // Green was offered with each bad index, yet face 0 is still red. The static byte would have
    // been cleared by any of these setters had it gone through.
    EXPECT_EQ(face(0).material, object<Material>(red_));
    EXPECT_EQ(topology(t_)->isStatic, 1);
}

// A face is linked as soon as one of its indices is not below the vertex count, and one such face
// marks the whole topology. The square has four vertices, so 3 is still its own and 4 is not.
TEST_F(Faces, IndicesPastTheVerticesLinkTheFace) {
    EXPECT_EQ(answer("M3getFaceVertRef", {S(), T(), 1}), V3(0, 2, 3));
    EXPECT_EQ(topology(t_)->parentLinked, 0);
    // An index equal to the vertex count reaches into a parent mesh.
    ASSERT_EQ(add(V3(0, 1, 4), firstHalf()), Val(0));
    EXPECT_EQ(face(2).linked, 1);
    EXPECT_EQ(topology(t_)->parentLinked, 1);

    // No vertices were added to this topology, so even the indices 0, 1 and 2 lie past its end.
    const Root other = newTopology();
    const Root red = material("red");
    ASSERT_EQ(answer("M3topoAddFace", {S(), H(other), V3(0, 1, 2), firstHalf(), Val(), H(red)}),
              Val(0));
    EXPECT_EQ(topology(other)->faces[0].linked, 1);
    EXPECT_EQ(topology(other)->parentLinked, 1);

    // Replacing indices marks the face as adding it would.
    const Root plain = square();
    // The order is reversed but each index is below four, so nothing becomes linked.
    ASSERT_EQ(answer("M3setFaceVertRef", {S(), H(plain), 0, V3(3, 2, 1)}), Val(0));
    EXPECT_EQ(topology(plain)->parentLinked, 0);
    ASSERT_EQ(answer("M3setFaceVertRef", {S(), H(plain), 1, V3(3, 2, 9)}), Val(0));
    // The index 9 reads back as given; linking does not alter it.
    EXPECT_EQ(answer("M3getFaceVertRef", {S(), H(plain), 1}), V3(3, 2, 9));
    EXPECT_EQ(topology(plain)->faces[1].linked, 1);
    EXPECT_EQ(topology(plain)->faces[0].linked, 0);
    EXPECT_EQ(topology(plain)->parentLinked, 1);
}

// Unlike an index that is too high, a negative one is never taken as a link to a parent. One bad
// index of the three is enough to refuse the call, wherever it stands.
TEST_F(Faces, NegativeIndicesNameNoVertexAndAreRefused) {
    Topology* t = topology(t_);
    // Clears the flags raised by building the square, so that the zeros expected at the end speak
    // for the refused calls alone.
    settle(t);
    for (Val indices : {V3(-1, 0, 1), V3(0, -5, 1), V3(0, 1, -(1 << 30))}) {
        EXPECT_EQ(add(indices, firstHalf()), Val()) << indices.str();
        EXPECT_EQ(answer("M3setFaceVertRef", {S(), T(), 0, indices}), Val()) << indices.str();
    }
    EXPECT_EQ(t->faceCount, 2);
    EXPECT_EQ(t->faces.size(), 2u);
    EXPECT_EQ(answer("M3getFaceVertRef", {S(), T(), 0}), V3(0, 1, 2));
    EXPECT_EQ(t->geometryDirty, 0);
    EXPECT_EQ(session()->topologiesChanged, 0);
}

TEST_F(Faces, MalformedArgumentsAddNothing) {
    const Root elsewhere = newSession();
    load(elsewhere, "material red {\ncolor ff0000\n}\n");
    // Has the same name as the local material, so only the session it belongs to can cause the
    // refusal.
    const Root foreignRed = material("red", &elsewhere);
    // Were this nil, the row for a foreign material would merely repeat the one for a nil
    // material.
    ASSERT_NE(foreignRed.word(), tark::NIL_VALUE);
    using namespace refusal_rows;
    // Each Refused pairs a value that is fine in its place with named bad ones. The nil for set 2
    // in the first row is such a fine value, while in the second row a nil set 1 is refused even
    // though set 2 is complete.
    const Args<NoPlace> rows[] = {
        {S(), T(),
         Refused{V3(0, 1, 2), {{"nil indices", Val()}, {"two indices", Val::tuple({0, 1})}}},
         Refused{firstHalf(),
                 {{"a nil pair", UVs(UV(0, 0), Val(), UV(1, 1))},
                  {"a pair of one", UVs(UV(0, 0), Val::tuple({1}), UV(1, 1))},
                  {"an integer for a pair", UVs(UV(0, 0), 7, UV(1, 1))},
                  {"a short set", Val::tuple({UV(0, 0), UV(1, 1)})}}},
         Refused{Val(), {{"a nil pair in set 2", UVs(Val(), UV(0, 0), UV(1, 1))}}},
         Refused{H(red_),
                 {{"nil material", Val()},
                  {"material of another session", H(foreignRed)},
                  {"topology as material", T()}}}},
        // Set 1 nil, set 2 given.
        {S(), T(), V3(0, 1, 2), Refused{firstHalf(), {{"nil first set", Val()}}}, firstHalf(),
         H(red_)},
    };
    Topology* t = topology(t_);
    // Compared again after all the refusals: a call that took a reference to red before failing on
    // another argument would leave the count too high.
    const int redCount = object<Material>(red_)->referenceCount;
    for (const Args<NoPlace>& args : rows) {
        for (const char* native : {"M3topoAddFace", "M3topoAddFaceF"}) {
            eachRefusal(native, args,
                        [&](const std::vector<Val>& refused, const std::string& what) {
                            // Settled before each call, so a raised session byte points to the
                            // very row named in the message.
                            settle(t);
                            EXPECT_EQ(answer(native, refused), Val()) << what;
                            EXPECT_EQ(t->faceCount, 2) << what;
                            // Checked beside faceCount because a face stored but not counted would
                            // show only here.
                            EXPECT_EQ(t->faces.size(), 2u) << what;
                            EXPECT_EQ(session()->topologiesChanged, 0) << what;
                        });
        }
    }
    EXPECT_EQ(object<Material>(red_)->referenceCount, redCount);
    // The setters apply the same rules as adding does: a foreign material and a nil pair are
    // refused, and face 0 stays red.
    EXPECT_EQ(answer("M3setFaceMaterial", {S(), T(), 0, H(foreignRed)}), Val());
    EXPECT_EQ(answer("M3setFaceTexCoord", {S(), T(), 0, 1, UVs(UV(0, 0), Val(), UV(1, 1))}), Val());
    EXPECT_EQ(face(0).material, object<Material>(red_));
}

// The count is the number of faces using the material, and the test's own handles add nothing to
// it. Red starts at 2 for the square's two faces; moving face 1 to green leaves one each.
TEST_F(Faces, MaterialsAreCountedOncePerFace) {
    Material* red = object<Material>(red_);
    Material* green = object<Material>(green_);
    EXPECT_EQ(red->referenceCount, 2);
    EXPECT_EQ(answer("M3getFaceMaterial", {S(), T(), 1}), H(red_));
    ASSERT_EQ(answer("M3setFaceMaterial", {S(), T(), 1, H(green_)}), Val(0));
    EXPECT_EQ(red->referenceCount, 1);
    EXPECT_EQ(green->referenceCount, 1);
    // The same material again changes no count, but still marks the face.
    settle(topology(t_));
    ASSERT_EQ(answer("M3setFaceMaterial", {S(), T(), 1, H(green_)}), Val(0));
    EXPECT_EQ(green->referenceCount, 1);
    EXPECT_EQ(topology(t_)->groupingDirty, 1);
    EXPECT_EQ(answer("M3getFaceMaterial", {S(), T(), 1}), H(green_));
    // Emptying the topology gives every face's material back.
    ASSERT_EQ(answer("M3cleanTopo", {S(), T()}), Val(0));
    // The raw pointers are still read here, so the test relies on a material outliving its last
    // face while its handle is held.
    EXPECT_EQ(red->referenceCount, 0);
    EXPECT_EQ(green->referenceCount, 0);
}

TEST_F(Faces, GettersThatRunOutOfMemoryAnswerNilAndFail) {
    // The answer takes four blocks, three pairs and the triple around them, so allowances of 0 to
    // 3 stop the getter at each of its allocations.
    for (long allowed : {0L, 1L, 2L, 3L}) {
        machine().failAllocAfter(allowed);
        const tark::CallResult r = machine().call("M3getFaceTexCoord", {S(), T(), 0, 1});
        // Lifts the limit at once, before anything else needs to allocate.
        machine().failAllocAfter(-1);
        // Running out is reported through the status alone, with no error text.
        EXPECT_EQ(r.error, "") << allowed;
        EXPECT_EQ(r.status, -1) << allowed;
    }
    // Three plain indices need a single block, so refusing the first allocation is enough.
    machine().failAllocAfter(0);
    const tark::CallResult r = machine().call("M3getFaceVertRef", {S(), T(), 0});
    machine().failAllocAfter(-1);
    EXPECT_EQ(r.status, -1);
    // Nothing was left behind: the next calls keep the protocol.
    EXPECT_EQ(answer("M3getFaceVertRef", {S(), T(), 0}), V3(0, 1, 2));
    EXPECT_FALSE(answer("M3getFaceTexCoordF", {S(), T(), 0, 1}).isNil());
}

}  // namespace
}  // namespace geometry_test
