// Vertices through the natives: positions in hundredths (integers and
// floats) with z reversed, list setters that stop with their lists, and
// morphing between two shapes.
#include <cmath>

#include "geometry_support.h"

namespace geometry_test {
namespace {

// Gives each test an empty topology, held by t_ and passed to the natives through T(). TearDown
// clears t_ before the base fixture is taken down, so that the root no longer holds its handle by
// then.
class Vertices : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t_ = newTopology();
    }
    void TearDown() override {
        t_ = Root();
        GeometryTest::TearDown();
    }
    Val T() const { return H(t_); }
    // Reads the stored position past the natives, in engine units with z reversed: a script's
    // [100, 200, 300] is (1, 2, -3) here.
    const KVector3& position(int i) {
        return topology(t_)->vertices[static_cast<std::size_t>(i)].position;
    }
    int vertexCount() { return topology(t_)->vertexCount; }
    // n vertices at [100 i, 0, 0].
    void addRow(int n) {
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(answer("M3topoAddVertex", {S(), T(), V3(100 * i, 0, 0)}), Val(vertexCount()));
        }
    }

    Root t_;
};

TEST_F(Vertices, IntegerPositionsSurviveTheRoundTrip) {
    ASSERT_EQ(answer("M3topoAddVertex", {S(), T(), V3(100, 200, 300)}), Val(0));
    EXPECT_EQ(position(0).x, 1.0f);
    EXPECT_EQ(position(0).y, 2.0f);
    EXPECT_EQ(position(0).z, -3.0f);
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(100, 200, 300));
    EXPECT_EQ(answer("M3topoGetVertexF", {S(), T(), 0}), V3(100.0f, 200.0f, 300.0f));
    // A vertex added by position alone has its colour components at 1 and a null normal.
    const Vertex& v = topology(t_)->vertices[0];
    EXPECT_EQ(v.colour1.x, 1.0f);
    EXPECT_EQ(v.colour2.z, 1.0f);
    EXPECT_EQ(v.normal.SqLength(), 0.0f);

    // Most of these have no exact float once divided by 100, so the getter must round, not
    // truncate. 999999 is stored as about 9999.99, where floats lie roughly 0.001 apart; the error
    // is at most about 0.05 hundredths, well short of the half that would change the answer.
    const int values[] = {0,      1,       -1,     7,      -49,     50,      99,
                          12345,  -67891,  333333, 999999, -999999, 1000000, -1000000,
                          765433, -123457, 500001, 2,      -3,      101,     -99999};
    const int n = static_cast<int>(std::size(values));
    for (int i = 0; i < n; i++) {
        // The shifts by 5 and 11, wrapping round the list, take each value through x, y and z in
        // turn. The first triple is (0, 50, -999999). Setting vertex 0 to the same values in
        // another order tests the setter as well as the adder.
        const int a = values[i], b = values[(i + 5) % n], c = values[(i + 11) % n];
        const Val answered = answer("M3topoAddVertex", {S(), T(), V3(a, b, c)});
        ASSERT_FALSE(answered.isNil());
        EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), answered}), V3(a, b, c));
        ASSERT_EQ(answer("M3topoSetVertex", {S(), T(), 0, V3(c, a, b)}), Val(0));
        EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(c, a, b));
    }
}

TEST_F(Vertices, FloatPositionsAreHundredthsToo) {
    ASSERT_EQ(answer("M3topoAddVertexF", {S(), T(), V3(150.0f, -25.0f, 400.0f)}), Val(0));
    EXPECT_FLOAT_EQ(position(0).x, 1.5f);
    EXPECT_FLOAT_EQ(position(0).y, -0.25f);
    EXPECT_FLOAT_EQ(position(0).z, -4.0f);
    const Val back = answer("M3topoGetVertexF", {S(), T(), 0});
    ASSERT_EQ(back.items().size(), 3u);
    EXPECT_FLOAT_EQ(back.items()[0].asFloat(), 150.0f);
    EXPECT_FLOAT_EQ(back.items()[1].asFloat(), -25.0f);
    EXPECT_FLOAT_EQ(back.items()[2].asFloat(), 400.0f);
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(150, -25, 400));
    // Halves of a hundredth round toward plus infinity.
    ASSERT_EQ(answer("M3topoSetVertexF", {S(), T(), 0, V3(12.5f, -12.5f, 37.5f)}), Val(0));
    // The z value shows that rounding comes after the sign is turned back: 37.5 goes up to 38,
    // whereas rounding the stored -37.5 up to -37 and then reversing it would give 37.
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(13, -12, 38));
}

TEST_F(Vertices, AddingFromListsSkipsNilEntries) {
    EXPECT_EQ(answer("M3topoAddVertices", {S(), T(), Val()}), Val());
    // A list with nothing usable in it is still a list, so it answers 0, whereas a nil list
    // answers nil.
    EXPECT_EQ(answer("M3topoAddVertices", {S(), T(), Val::list({Val()})}), Val(0));
    EXPECT_EQ(vertexCount(), 0);
    // The number 5 and the pair are skipped like the nil, as neither is a triple. The two vertices
    // left get indices 0 and 1, and the answer is the last of them; the single float vertex added
    // next answers 2.
    EXPECT_EQ(
        answer("M3topoAddVertices",
               {S(), T(),
                Val::list({V3(100, 200, 300), Val(), 5, Val::tuple({1, 2}), V3(400, 500, 600)})}),
        Val(1));
    EXPECT_EQ(vertexCount(), 2);
    EXPECT_EQ(answer("M3topoAddVerticesF", {S(), T(), Val::list({V3(100.0f, 200.0f, 300.0f)})}),
              Val(2));
    EXPECT_EQ(answer("M3listOfVertices", {S(), T()}),
              Val::list({V3(100, 200, 300), V3(400, 500, 600), V3(100, 200, 300)}));
    EXPECT_EQ(answer("M3listOfVerticesF", {S(), T()}),
              Val::list({V3(100.0f, 200.0f, 300.0f), V3(400.0f, 500.0f, 600.0f),
                         V3(100.0f, 200.0f, 300.0f)}));
    EXPECT_EQ(answer("M3listOfVertices", {S(), H(newTopology())}), Val());
}

TEST_F(Vertices, ACyclicListEndsWhereItTurnsBack) {
    // [a [b <the first cell>]]
    tark::Machine& m = machine();
    // A list cell is a tuple of two: the entry in slot 0, the rest of the list in slot 1. The
    // second cell is hung on the rooted first one before KTest is called with new tuples, so both
    // cells are reachable from a root while those are built.
    const BlockHandle first = m.alloc(2, tark::BLOCK_TUPLE);
    const Root firstRoot(m, tark::BlockRef(first));
    const BlockHandle second = m.alloc(2, tark::BLOCK_TUPLE);
    m.store(first, 1, tark::BlockRef(second));
    // KTest answers its argument, which here serves to turn a triple into a word of the machine
    // that can be stored in a cell.
    const Root p(m, call("KTest", {V3(1, 1, 1)}).word());
    const Root q(m, call("KTest", {V3(2, 2, 2)}).word());
    m.store(first, 0, p.word());
    m.store(second, 0, q.word());
    m.store(second, 1, tark::BlockRef(first));
    const Val answered = answer("M3topoAddVertices", {S(), T(), Val::word(firstRoot.word())});
    ASSERT_FALSE(answered.isNil());
    // The walk must end by itself, having taken each cell at least once and at most twice; where
    // exactly it stops is left open.
    EXPECT_LE(vertexCount(), 4);
    EXPECT_GE(vertexCount(), 2);
}

TEST_F(Vertices, IndicesOutsideTheVerticesAnswerNil) {
    addRow(3);
    // Starts from a clean, static topology, so that the two checks at the end show that no refused
    // call marked it as changed.
    settle(topology(t_));
    // With three vertices, 3 is the first index past the end; the others are negative, very large
    // and nil.
    for (Val i : {Val(3), Val(-1), Val(1 << 29), Val()}) {
        const std::string what = i.str();
        EXPECT_EQ(answer("M3topoSetVertex", {S(), T(), i, V3(1, 1, 1)}), Val()) << what;
        EXPECT_EQ(answer("M3topoSetVertexF", {S(), T(), i, V3(1.0f, 1.0f, 1.0f)}), Val()) << what;
        EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), i}), Val()) << what;
        EXPECT_EQ(answer("M3topoGetVertexF", {S(), T(), i}), Val()) << what;
        EXPECT_EQ(answer("M3deltaVertex", {S(), T(), i, V3(1, 1, 1)}), Val()) << what;
        EXPECT_EQ(answer("M3morphVertex", {S(), T(), i, V3(1, 1, 1), V3(2, 2, 2), 0}), Val())
            << what;
    }
    EXPECT_EQ(topology(t_)->geometryDirty, 0);
    EXPECT_EQ(topology(t_)->isStatic, 1);
}

// Setters and offsets walk list and vertices together and stop at whichever ends first, so the
// fourth entry of the "nil entries" case is ignored. All of them set geometryDirty, but isStatic
// drops to 0 only when the walk gets to the end of the vertices: three offsets for three vertices
// clear it, two float entries do not. A nil entry counts as a step.
TEST_F(Vertices, ListSettersStopWithTheirList) {
    addRow(3);
    struct Case {
        const char* what;
        const char* native;
        Val list;
        Val expected;
        int isStatic;
    } cases[] = {
        {"fewer entries", "M3setVertices", Val::list({V3(5, 5, 5)}),
         Val::list({V3(5, 5, 5), V3(100, 0, 0), V3(200, 0, 0)}), 1},
        {"nil entries keep their vertex", "M3setVertices",
         Val::list({Val(), V3(7, 7, 7), Val(), V3(9, 9, 9)}),
         Val::list({V3(0, 0, 0), V3(7, 7, 7), V3(200, 0, 0)}), 0},
        {"floats", "M3setVerticesF", Val::list({V3(1.0f, 2.0f, 3.0f), V3(4.0f, 5.0f, 6.0f)}),
         Val::list({V3(1, 2, 3), V3(4, 5, 6), V3(200, 0, 0)}), 1},
        {"offsets", "M3deltaVertices", Val::list({V3(1, 2, 3), V3(-100, 0, 0), V3(0, 0, 50)}),
         Val::list({V3(1, 2, 3), V3(0, 0, 0), V3(200, 0, 50)}), 0},
        {"float offsets", "M3deltaVerticesF", Val::list({V3(0.6f, 0.0f, 0.0f), Val()}),
         Val::list({V3(1, 0, 0), V3(100, 0, 0), V3(200, 0, 0)}), 1},
    };
    for (const Case& c : cases) {
        // Each case gets its own settled row at x = 0, 100 and 200, since offsets depend on the
        // old positions and the flags must start out known.
        Root fresh = newTopology();
        t_ = fresh;
        addRow(3);
        settle(topology(t_));
        EXPECT_EQ(answer(c.native, {S(), T(), c.list}), Val(0)) << c.what;
        EXPECT_EQ(answer("M3listOfVertices", {S(), T()}), c.expected) << c.what;
        EXPECT_EQ(topology(t_)->isStatic, c.isStatic) << c.what;
        EXPECT_EQ(topology(t_)->geometryDirty, 1) << c.what;
    }
    // An empty topology is reached at once.
    Root empty = newTopology();
    settle(topology(empty));
    EXPECT_EQ(answer("M3setVertices", {S(), H(empty), Val::list({V3(1, 1, 1)})}), Val(0));
    EXPECT_EQ(topology(empty)->vertexCount, 0);
    EXPECT_EQ(topology(empty)->isStatic, 0);
    EXPECT_EQ(answer("M3setVertices", {S(), H(empty), Val()}), Val());
}

// The result is first + (second - first) * factor, where the integer factor counts 65536ths. At
// 16384, a quarter, y is 1000 - 2000 / 4 = 500 and z is -400 + 800 / 4 = -200. At 131072, twice
// the way, x reaches 4000.
TEST_F(Vertices, MorphFactorsBlendFromTheFirstPositionToTheSecond) {
    addRow(1);
    const Val a = V3(0, 1000, -400), b = V3(2000, -1000, 400);
    struct Case {
        Val factor;
        Val expected;
    } cases[] = {
        {0, V3(0, 1000, -400)},      {32768, V3(1000, 0, 0)},         {65536, V3(2000, -1000, 400)},
        {16384, V3(500, 500, -200)}, {131072, V3(4000, -3000, 1200)},  // factors past 1 extrapolate
    };
    for (const Case& c : cases) {
        ASSERT_EQ(answer("M3morphVertex", {S(), T(), 0, a, b, c.factor}), Val(0)) << c.factor.str();
        EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), c.expected) << c.factor.str();
    }
    // The float form takes the factor as it is, so 2.0 goes twice the way: z ends at -100.
    ASSERT_EQ(answer("M3morphVertexF",
                     {S(), T(), 0, V3(0.0f, 0.0f, 0.0f), V3(100.0f, 0.0f, -50.0f), 2.0f}),
              Val(0));
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(200, 0, -100));
    // A factor of -1 reads as nil.
    EXPECT_EQ(answer("M3morphVertex", {S(), T(), 0, a, b, -1}), Val());
    EXPECT_EQ(answer("M3morphVertices", {S(), T(), Val::list({a}), Val::list({b}), -1}), Val());
    // Still the result of the float call: the refused factors moved nothing.
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(200, 0, -100));
}

TEST_F(Vertices, MorphingListsWalksBothInStep) {
    addRow(3);
    settle(topology(t_));
    const Val first = Val::list({V3(0, 0, 0), V3(100, 100, 100), Val(), V3(5, 5, 5)});
    const Val second = Val::list({V3(200, 200, 200), Val(), V3(9, 9, 9), V3(6, 6, 6)});
    // Only the first pair is complete within the three vertices, and half of the way to 200 is
    // 100. A nil on either side leaves its vertex alone but still uses up a step, so the walk
    // reaches the end and isStatic drops.
    ASSERT_EQ(answer("M3morphVertices", {S(), T(), first, second, 32768}), Val(0));
    EXPECT_EQ(answer("M3listOfVertices", {S(), T()}),
              Val::list({V3(100, 100, 100), V3(100, 0, 0), V3(200, 0, 0)}));
    EXPECT_EQ(topology(t_)->isStatic, 0);
    settle(topology(t_));
    ASSERT_EQ(answer("M3morphVerticesF",
                     {S(), T(), Val::list({V3(0.0f, 0.0f, 0.0f)}),
                      Val::list({V3(10.0f, 20.0f, 30.0f), V3(1.0f, 1.0f, 1.0f)}), 0.5f}),
              Val(0));
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 0}), V3(5, 10, 15));
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 1}), V3(100, 0, 0));
    // The shorter list ends the walk after one vertex, so vertex 1 stays put and the topology
    // remains static.
    EXPECT_EQ(topology(t_)->isStatic, 1);
}

TEST_F(Vertices, OffsetsMoveOneVertex) {
    addRow(2);
    ASSERT_EQ(answer("M3deltaVertex", {S(), T(), 1, V3(-50, 25, 300)}), Val(0));
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 1}), V3(50, 25, 300));
    ASSERT_EQ(answer("M3deltaVertexF", {S(), T(), 1, V3(0.5f, -25.0f, -300.0f)}), Val(0));
    // The offsets add to what is stored, not to the rounded answer: x becomes 50.5 and reads as
    // 51, while y and z return to 0.
    EXPECT_EQ(answer("M3topoGetVertex", {S(), T(), 1}), V3(51, 0, 0));
}

TEST_F(Vertices, AListThatCannotBeBuiltAnswersNilAndFails) {
    addRow(4);
    // Lets the build fail at its first block and at two later points, with part of the list
    // already made.
    for (long allowed : {0L, 2L, 5L}) {
        machine().failAllocAfter(allowed);
        const tark::CallResult r = machine().call("M3listOfVertices", {S(), T()});
        // Lifts the limit before anything else runs, so that only the listing meets the failure.
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.error, "") << allowed;
        EXPECT_NE(r.status, 0) << allowed;
    }
    // The same call now gives the full list, so the failed attempts harmed neither the vertices
    // nor the machine.
    EXPECT_EQ(answer("M3listOfVertices", {S(), T()}),
              Val::list({V3(0, 0, 0), V3(100, 0, 0), V3(200, 0, 0), V3(300, 0, 0)}));
}

}  // namespace
}  // namespace geometry_test
