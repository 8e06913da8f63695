// Vertex colours: 0xRRGGBB words (red in bits 16 to 23), two sets per
// vertex, one vertex at a time or from a list.
#include "geometry_support.h"

namespace geometry_test {
namespace {

// Fixture with one square topology of four vertices, t_. Tests write through the natives and check
// either through the reading natives or, with vertex, in the stored floats.
class VertexColours : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t_ = square();
    }
    void TearDown() override {
        // Emptied before the base fixture tears down, as the root belongs to its machine.
        t_ = Root();
        GeometryTest::TearDown();
    }
    Val T() const { return H(t_); }
    // i is not checked, so it must be from 0 to 3 for the square.
    const Vertex& vertex(int i) { return topology(t_)->vertices[static_cast<std::size_t>(i)]; }

    Root t_;
};

TEST_F(VertexColours, RedIsTheHighByte) {
    // 0xFF8000 splits into FF, 80 and 00, stored as fractions of 255: red 255/255 = 1, green
    // 128/255 and blue 0.
    ASSERT_EQ(answer("M3topoSetColorVertex", {S(), T(), 1, 1, 0xFF8000}), Val(0));
    EXPECT_EQ(vertex(1).colour1.x, 1.0f);
    EXPECT_FLOAT_EQ(vertex(1).colour1.y, 128.0f / 255.0f);
    EXPECT_EQ(vertex(1).colour1.z, 0.0f);
    EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 1, 1}), Val(0xFF8000));
    // The second set is apart; 3 names it as 2 does.
    ASSERT_EQ(answer("M3topoSetColorVertex", {S(), T(), 1, 3, 0x0000FF}), Val(0));
    EXPECT_EQ(vertex(1).colour2.z, 1.0f);
    EXPECT_EQ(vertex(1).colour2.x, 0.0f);
    EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 1, 2}), Val(0x0000FF));
    EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 1, 1}), Val(0xFF8000));
    // New vertices are white in both sets.
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), T(), 1}),
              Val::list({0xFFFFFF, 0xFF8000, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), T(), 2}),
              Val::list({0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFFFFFF}));
}

TEST_F(VertexColours, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; b++) {
        // The three channels run differently: red rises, green falls, and blue steps by 7, which
        // is odd and so meets each byte value once. For b = 100 the colour is 0x649BBC. As
        // channels are stored as floats, reading must round back to the same byte.
        const int colour = b << 16 | (255 - b) << 8 | (b * 7 & 255);
        ASSERT_EQ(answer("M3topoSetColorVertex", {S(), T(), 2, 1, colour}), Val(0));
        ASSERT_EQ(answer("M3topoGetColorVertex", {S(), T(), 2, 1}), Val(colour)) << b;
    }
}

TEST_F(VertexColours, HighBitsAreIgnoredAndMinusOneIsWhite) {
    // Only the low 24 bits count, so 0x3A123456 is kept as 0x123456.
    ASSERT_EQ(answer("M3topoSetColorVertex", {S(), T(), 0, 1, 0x3A123456}), Val(0));
    EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 0, 1}), Val(0x123456));
    // With its bits all set, -1 leaves 0xFFFFFF in the low 24. The vertex was 0x123456 just
    // before, so white here is a real change.
    ASSERT_EQ(answer("M3topoSetColorVertex", {S(), T(), 0, 1, -1}), Val(0));
    EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 0, 1}), Val(0xFFFFFF));
    // In lists -1 reads as nil and leaves its vertex alone.
    ASSERT_EQ(
        answer("M3setColorVertices", {S(), T(), 1, Val::list({0x010203, -1, Val(), 0x3F000080})}),
        Val(0));
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), T(), 1}),
              Val::list({0x010203, 0xFFFFFF, 0xFFFFFF, 0x000080}));
}

TEST_F(VertexColours, ShortListsChangeTheLeadingVertices) {
    const Root m = newMesh(t_);
    settle(topology(t_));
    // The colours are set through the mesh but land in the topology it uses. Two colours for four
    // vertices leave the last two white.
    ASSERT_EQ(answer("M3setColorVertices", {S(), H(m), 2, Val::list({0x111111, 0x222222})}),
              Val(0));
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), H(m), 3}),
              Val::list({0x111111, 0x222222, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(topology(t_)->isStatic, 1);
    // A change of colour marks the grouping as out of date but not the geometry.
    EXPECT_EQ(topology(t_)->geometryDirty, 0);
    EXPECT_EQ(topology(t_)->groupingDirty, 1);
    // A topology without vertices answers nil.
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), H(newTopology()), 1}), Val());
}

TEST_F(VertexColours, BadSetsAndIndicesAnswerNil) {
    settle(topology(t_));
    // The sets in use are 1, 2 and 3, so 0 and 4 are the nearest values outside.
    for (Val set : {Val(0), Val(4), Val(-1), Val()}) {
        const std::string what = set.str();
        EXPECT_EQ(answer("M3listOfColorVertices", {S(), T(), set}), Val()) << what;
        EXPECT_EQ(answer("M3topoSetColorVertex", {S(), T(), 0, set, 0}), Val()) << what;
        EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), 0, set}), Val()) << what;
        EXPECT_EQ(answer("M3setColorVertices", {S(), T(), set, Val::list({0})}), Val()) << what;
    }
    // The square's indices end at 3, which makes 4 the first one past the end.
    for (Val i : {Val(4), Val(-1), Val()}) {
        EXPECT_EQ(answer("M3topoSetColorVertex", {S(), T(), i, 1, 0}), Val()) << i.str();
        EXPECT_EQ(answer("M3topoGetColorVertex", {S(), T(), i, 1}), Val()) << i.str();
    }
    // A nil colour is refused, although -1 is taken as white by this same native.
    EXPECT_EQ(answer("M3topoSetColorVertex", {S(), T(), 0, 1, Val()}), Val());
    EXPECT_EQ(answer("M3setColorVertices", {S(), T(), 1, Val()}), Val());
    // None of the refused calls may have touched the topology: its grouping is still settled and
    // its colours are still white.
    EXPECT_EQ(topology(t_)->groupingDirty, 0);
    EXPECT_EQ(answer("M3listOfColorVertices", {S(), T(), 1}),
              Val::list({0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
}

}  // namespace
}  // namespace geometry_test
