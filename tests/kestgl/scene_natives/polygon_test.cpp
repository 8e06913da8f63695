// Polygon lists: every face's material, indices and first texture set as
// one script list, and the first sets set, moved and blended from such
// lists, where a four-corner polygon covers two faces.
#include <cmath>

#include "geometry_support.h"

namespace geometry_test {
namespace {

// A triangle for corners 0, 1 and 2 with a u for each and one v for all three. Its material is
// nil, since the setters tested here take only the coordinates from it.
Val tri(int u0, int u1, int u2, int v = 0) {
    return polygon(Val(), {corner(0, u0, v), corner(1, u1, v), corner(2, u2, v)});
}

// Holds a two-face square and the red material that its faces use.
class Polygons : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t_ = square();
        red_ = material("red");
    }
    void TearDown() override {
        t_ = red_ = Root();
        GeometryTest::TearDown();
    }
    Val T() const { return H(t_); }
    // A strip of n faces whose corners all have u = v = 0.5 (set 1).
    Root strip(int n) {
        // All faces use the same three vertices, as only their coordinates matter to these tests.
        Root t = newTopology();
        EXPECT_EQ(answer("M3topoAddVertices",
                         {S(), H(t), Val::list({V3(0, 0, 0), V3(100, 0, 0), V3(0, 100, 0)})}),
                  Val(2));
        const Val half = UVs(UV(0.5f, 0.5f), UV(0.5f, 0.5f), UV(0.5f, 0.5f));
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(answer("M3topoAddFaceF", {S(), H(t), V3(0, 1, 2), half, Val(), H(red_)}),
                      Val(0));
        }
        return t;
    }
    // The u of set 1 of the faces, in 255ths.
    std::vector<std::vector<int>> us(const Root& t) {
        std::vector<std::vector<int>> out;
        for (const Face& f : topology(t)->faces) {
            out.push_back({texCoord(f.uv1[0].u), texCoord(f.uv1[1].u), texCoord(f.uv1[2].u)});
        }
        return out;
    }
    // The starting value 0.5 gives 127.5, which lround takes away from zero to 128. A 128 in the
    // expected lists is thus a corner that nobody has changed.
    static int texCoord(float u) { return static_cast<int>(std::lround(u * 255.0f)); }

    Root t_, red_;
};

TEST_F(Polygons, TheListDescribesEveryFace) {
    const Val mat = H(red_);
    // The square is split along the diagonal from corner 0 to corner 2, so both faces list these
    // two. A coordinate of 1.0 reads as 255 in the integer list.
    EXPECT_EQ(answer("M3listOfPolygons", {S(), T()}),
              Val::list({polygon(mat, {corner(0, 0, 0), corner(1, 255, 0), corner(2, 255, 255)}),
                         polygon(mat, {corner(0, 0, 0), corner(2, 255, 255), corner(3, 0, 255)})}));
    const Val f0 = Val(0.0f), f1 = Val(1.0f);
    const Root m = newMesh(t_);
    EXPECT_EQ(answer("M3listOfPolygonsF", {S(), H(m)}),
              Val::list({polygon(mat, {corner(0, f0, f0), corner(1, f1, f0), corner(2, f1, f1)}),
                         polygon(mat, {corner(0, f0, f0), corner(2, f1, f1), corner(3, f0, f1)})}));
    EXPECT_EQ(answer("M3listOfPolygons", {S(), H(newTopology())}), Val());
    // In level mode without levels the mesh has no topology to describe, so it answers nil as the
    // empty topology does.
    ASSERT_EQ(answer("M3meshSetType", {S(), H(m), 2}), Val(0));
    EXPECT_EQ(answer("M3listOfPolygons", {S(), H(m)}), Val());
}

TEST_F(Polygons, TheListGoesBackUnchanged) {
    // 300 and -20 lie outside the range 0 to 255, so the round trip would show any clamping or
    // wrapping.
    ASSERT_EQ(
        answer("M3setFaceTexCoord", {S(), T(), 1, 1, UVs(UV(17, 300), UV(-20, 128), UV(1, 2))}),
        Val(0));
    const std::vector<Face> before = topology(t_)->faces;
    const tark::CallResult list = call("M3listOfPolygons", {S(), T()});
    ASSERT_EQ(answer("M3setPolygons", {S(), T(), Val::word(list.word())}), Val(0));
    auto expectFaces = [&](bool exact) {
        for (std::size_t i = 0; i < before.size(); i++) {
            for (int k = 0; k < 3; k++) {
                const KUV& now = topology(t_)->faces[i].uv1[k];
                if (exact) {
                    EXPECT_EQ(now.u, before[i].uv1[k].u) << i << " " << k;
                    EXPECT_EQ(now.v, before[i].uv1[k].v) << i << " " << k;
                } else {
                    // Floats reach scripts with their last bit cleared.
                    EXPECT_FLOAT_EQ(now.u, before[i].uv1[k].u) << i << " " << k;
                    EXPECT_FLOAT_EQ(now.v, before[i].uv1[k].v) << i << " " << k;
                }
            }
        }
    };
    // The integer list must restore every float exactly, while the float list is held only to
    // nearly equal values.
    expectFaces(true);
    const tark::CallResult floats = call("M3listOfPolygonsF", {S(), T()});
    ASSERT_EQ(answer("M3setPolygonsF", {S(), T(), Val::word(floats.word())}), Val(0));
    expectFaces(false);
    // One corner outside the range is enough to clear the byte for the face: u has -20 and v has
    // 300.
    EXPECT_EQ(topology(t_)->faces[1].u1Inside, 0);
    EXPECT_EQ(topology(t_)->faces[1].v1Inside, 0);
}

TEST_F(Polygons, AQuadCoversTwoFaces) {
    // The quad's corners 0, 1, 2 go to face 0 as 10, 20, 30, and its corners 0, 2, 3 to face 1 as
    // 10, 30, 40. The fifth corner, 99, is ignored.
    const Root t = strip(4);
    // A quad, then a triangle: faces 0 and 1, then face 2; face 3 keeps its
    // coordinates.
    const Val quad = polygon(Val(), {corner(0, 10, 0), corner(1, 20, 0), corner(2, 30, 0),
                                     corner(3, 40, 0), corner(4, 99, 0)});
    ASSERT_EQ(answer("M3setPolygons", {S(), H(t), Val::list({quad, tri(50, 60, 70)})}), Val(0));
    EXPECT_EQ(us(t), (std::vector<std::vector<int>>{
                         {10, 20, 30}, {10, 30, 40}, {50, 60, 70}, {128, 128, 128}}));
    EXPECT_EQ(topology(t)->geometryDirty, 1);  // the list ended before the faces
    // Extra polygons past the faces are ignored.
    settle(topology(t));
    ASSERT_EQ(
        answer("M3setPolygons",
               {S(), H(t),
                Val::list({tri(1, 1, 1), tri(2, 2, 2), tri(3, 3, 3), tri(4, 4, 4), tri(5, 5, 5)})}),
        Val(0));
    EXPECT_EQ(us(t), (std::vector<std::vector<int>>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
    EXPECT_EQ(topology(t)->geometryDirty, 0);
}

TEST_F(Polygons, CornersNotGivenKeepTheirValues) {
    const Root t = strip(4);
    const Val two = polygon(Val(), {corner(0, 10, 0), corner(1, 20, 0)});
    // -100.0 as a float u keeps the corner.
    const Val sentinel =
        polygon(Val(), {corner(0, Val(0.2f), Val(0.0f)), corner(1, Val(-100.0f), Val(0.9f)),
                        corner(2, Val(0.4f), Val(0.0f))});
    // A nil corner and a corner of the wrong shape are not filled.
    const Val holes = polygon(Val(), {Val(), Val::tuple({1, 2}), corner(2, 7, 0)});
    // Each nil polygon uses up one face, so holes lands on face 3, where only its last corner is
    // taken.
    ASSERT_EQ(answer("M3setPolygons", {S(), H(t), Val::list({two, Val(), Val(), holes})}), Val(0));
    ASSERT_EQ(answer("M3setPolygonsF", {S(), H(t), Val::list({Val(), sentinel})}), Val(0));
    // Face 1 shows 0.2 as 51 and 0.4 as 102, with the old 128 between them.
    EXPECT_EQ(us(t), (std::vector<std::vector<int>>{
                         {10, 20, 128}, {51, 128, 102}, {128, 128, 128}, {128, 128, 7}}));
    // The kept corner ignores its v as well: 0.9 was given, but 0.5 stays.
    EXPECT_FLOAT_EQ(topology(t)->faces[1].uv1[1].v, 0.5f);
}

TEST_F(Polygons, MorphFactorsBlendTheFirstListIntoTheSecond) {
    const Root t = strip(2);
    const Val first = Val::list({tri(0, 100, 200), tri(10, 10, 10)});
    const Val second = Val::list({tri(200, 100, 0), Val()});
    struct Case {
        Val factor;
        // The factor is the weight of the first list in 65536ths. At 32768 corner 0 gets half of 0
        // plus half of 200, which is 100, and the other two corners also come to 100.
        std::vector<int> face0;
    } cases[] = {{65536, {0, 100, 200}}, {0, {200, 100, 0}}, {32768, {100, 100, 100}}};
    for (const Case& c : cases) {
        ASSERT_EQ(answer("M3morphPolygons", {S(), H(t), first, second, c.factor}), Val(0))
            << c.factor.str();
        EXPECT_EQ(us(t)[0], c.face0) << c.factor.str();
        // A nil polygon in either list leaves its face alone.
        EXPECT_EQ(us(t)[1], (std::vector<int>{128, 128, 128})) << c.factor.str();
    }
    // A negative factor is refused.
    EXPECT_EQ(answer("M3morphPolygons", {S(), H(t), first, second, -1}), Val());
    const Val ff = Val::list({polygon(Val(), {corner(0, Val(1.0f), Val(0.0f))})});
    const Val fs = Val::list({polygon(Val(), {corner(0, Val(0.0f), Val(1.0f))})});
    // The float factor runs from 0 to 1: u is 1.0 * 0.25 + 0.0 * 0.75 = 0.25, and v is 0.0 * 0.25
    // + 1.0 * 0.75 = 0.75.
    ASSERT_EQ(answer("M3morphPolygonsF", {S(), H(t), ff, fs, 0.25f}), Val(0));
    EXPECT_FLOAT_EQ(topology(t)->faces[0].uv1[0].u, 0.25f);
    EXPECT_FLOAT_EQ(topology(t)->faces[0].uv1[0].v, 0.75f);
    // 0.25 is 63.75 in 255ths and rounds to 64. The other two corners were not in the lists and
    // keep the 100 from the last case above.
    EXPECT_EQ(us(t)[0], (std::vector<int>{64, 100, 100}));
}

TEST_F(Polygons, OffsetsMoveTheCoordinatesAndTheirInsideBytes) {
    const Root t = strip(2);
    // An offset of 255 is a whole 1.0, so u goes from 0.5 to 1.5 and leaves the range, while v
    // moves by 0 and stays inside.
    const Val shift = tri(255, 255, 255);
    ASSERT_EQ(answer("M3deltaPolygons", {S(), H(t), Val::list({shift, shift})}), Val(0));
    for (const Face& f : topology(t)->faces) {
        EXPECT_FLOAT_EQ(f.uv1[0].u, 1.5f);
        EXPECT_FLOAT_EQ(f.uv1[2].v, 0.5f);
        EXPECT_EQ(f.u1Inside, 0);
        EXPECT_EQ(f.v1Inside, 1);
    }
    // The list has one polygon, so only face 0 moves back to u = 0.5 and has its inside byte set
    // again. Face 1 stays at 1.5.
    ASSERT_EQ(answer("M3deltaPolygonsF",
                     {S(), H(t),
                      Val::list({polygon(Val(), {corner(0, Val(-1.0f), Val(0.25f)),
                                                 corner(1, Val(-1.0f), Val(0.0f)),
                                                 corner(2, Val(-1.0f), Val(0.0f))})})}),
              Val(0));
    EXPECT_FLOAT_EQ(topology(t)->faces[0].uv1[0].v, 0.75f);
    EXPECT_EQ(topology(t)->faces[0].u1Inside, 1);
    EXPECT_EQ(topology(t)->faces[1].u1Inside, 0);
}

TEST_F(Polygons, BadListsAnswerNil) {
    // The change flags are cleared first, so that the two checks below prove that refused calls
    // mark nothing as changed.
    settle(topology(t_));
    for (const char* native :
         {"M3setPolygons", "M3setPolygonsF", "M3deltaPolygons", "M3deltaPolygonsF"}) {
        EXPECT_EQ(answer(native, {S(), T(), Val()}), Val()) << native;
    }
    EXPECT_EQ(answer("M3morphPolygons", {S(), T(), Val(), Val::list({tri(0, 0, 0)}), 0}), Val());
    EXPECT_EQ(answer("M3morphPolygonsF", {S(), T(), Val::list({tri(0, 0, 0)}), Val(), 0.5f}),
              Val());
    // Empty lists don't excuse a nil factor.
    EXPECT_EQ(answer("M3morphPolygonsF", {S(), T(), Val::list({}), Val::list({}), Val()}), Val());
    EXPECT_EQ(topology(t_)->groupingDirty, 0);
    EXPECT_EQ(session()->topologiesChanged, 0);
    // Entries that are no polygon leave their faces alone.
    ASSERT_EQ(answer("M3setPolygons", {S(), T(), Val::list({7, Val::tuple({Val()})})}), Val(0));
    // These are still the square's own values: u is 0, 1, 1 at corners 0, 1, 2 and 0, 1, 0 at
    // corners 0, 2, 3.
    EXPECT_EQ(us(t_), (std::vector<std::vector<int>>{{0, 255, 255}, {0, 255, 0}}));
}

}  // namespace
}  // namespace geometry_test
