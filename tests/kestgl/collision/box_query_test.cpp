#include <cmath>
#include <string>

#include "box_support.h"
#include "collision/box_queries.h"

namespace {

using box_test::at;
using box_test::Cell;
using box_test::kRoomA;
using box_test::kRoomB;
using box_test::kRoomC;
using box_test::pos;
using box_test::twoRooms;
using box_test::worldText;
using tark::Val;

class BoxQuery : public box_test::BoxTest {
protected:
    void SetUp() override {
        BoxTest::SetUp();
        ASSERT_EQ(load(twoRooms()), 0);
    }
    void setActive(int cell, bool on) {
        EXPECT_EQ(ask(on ? "MBOXactivate" : "MBOXdesactivate", {w(), cell}, "I"), Val(0));
    }
};

TEST_F(BoxQuery, ASphereInsideStaysWhereItIs) {
    EXPECT_EQ(move(0, pos(50, 50, 50), 10), at(0, 50, 50, 50));
    EXPECT_EQ(move(1, pos(150, 50, 50), 30), at(1, 150, 50, 50));
    EXPECT_EQ(project(pos(50, 50, 50), 40), at(0, 50, 50, 50));
    EXPECT_EQ(project(pos(150, 50, 50), 10), at(1, 150, 50, 50));
}

TEST_F(BoxQuery, PushOutByAFaceAnEdgeAndACorner) {
    struct Case {
        const char* name;
        Val p;
        Val answer;
    } cases[] = {
        {"face", pos(50, -5, 50), at(0, 50, 10, 50)},
        {"face, just touching", pos(50, 9, 50), at(0, 50, 10, 50)},
        {"edge", pos(-5, -5, 50), at(0, 10, 10, 50)},
        {"corner", pos(-5, -5, -5), at(0, 10, 10, 10)},
        {"far corner of the second room", pos(230, 120, 105), at(1, 190, 90, 90)},
        {"beyond the second room's end", pos(195, 50, 50), at(1, 190, 50, 50)},
        // Both rooms need the same move: the earlier one wins.
        {"a tie", pos(100, -5, 50), at(0, 90, 10, 50)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project(c.p, 10), c.answer) << c.name;
    }
    // From the first room, by its neighbours' rule.
    EXPECT_EQ(move(0, pos(-5, -5, -5), 10), at(0, 10, 10, 10));
    EXPECT_EQ(move(0, pos(195, 50, 50), 10), at(1, 190, 50, 50));
}

TEST_F(BoxQuery, ARadiusTooBigForEveryCell) {
    EXPECT_TRUE(project(pos(50, 50, 50), 41).isNil());
    EXPECT_EQ(move(0, pos(50, 50, 50), 41), at(0, 50, 50, 50));
    EXPECT_EQ(move(0, pos(-5, -5, -5), 41), at(0, -5, -5, -5));
    // Too big for the second room only: the first takes it.
    EXPECT_EQ(project(pos(150, 50, 50), 35), at(0, 65, 50, 50));
    EXPECT_EQ(move(0, pos(150, 50, 50), 35), at(0, 65, 50, 50));
}

TEST_F(BoxQuery, MovesFollowTheLinks) {
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    EXPECT_EQ(move(1, pos(50, 50, 50), 10), at(0, 50, 50, 50));
    // Between the rooms, the smaller correction wins.
    EXPECT_EQ(move(0, pos(105, 50, 50), 10), at(1, 110, 50, 50));
    EXPECT_EQ(move(1, pos(95, 50, 50), 10), at(0, 90, 50, 50));
    // A room not linked to the start is never entered, though it holds the
    // sphere; placing it anywhere finds it.
    call("MBOXreset", {w()});
    ASSERT_EQ(load(worldText({kRoomA, kRoomB, kRoomC}, "0 1\n")), 0);
    EXPECT_EQ(move(0, pos(250, 50, 50), 10), at(1, 190, 50, 50));
    EXPECT_EQ(project(pos(250, 50, 50), 10), at(2, 250, 50, 50));
}

TEST_F(BoxQuery, OverlappingCellsAnswerTheEarlier) {
    const Cell wide{5, 40, {50, 0, 0}, {150, 100, 100}};
    call("MBOXreset", {w()});
    ASSERT_EQ(load(worldText({kRoomB, wide, kRoomA})), 0);
    EXPECT_EQ(project(pos(120, 50, 50), 10), at(0, 120, 50, 50));
    EXPECT_EQ(project(pos(80, 50, 50), 10), at(1, 80, 50, 50));
    // Among neighbours, the one linked last is tried first.
    const Cell twin{6, 30, {100, 0, 0}, {200, 100, 100}};
    call("MBOXreset", {w()});
    ASSERT_EQ(load(worldText({kRoomA, kRoomB, twin}, "0 1\n2 0\n")), 0);
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(2, 150, 50, 50));
    // Equal corrections: the neighbour met first.
    EXPECT_EQ(move(0, pos(105, 50, 50), 10), at(2, 110, 50, 50));
}

TEST_F(BoxQuery, DeactivatedCells) {
    setActive(1, false);
    // Never entered, never placed in.
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(0, 90, 50, 50));
    EXPECT_EQ(project(pos(150, 50, 50), 10), at(0, 90, 50, 50));
    setActive(1, true);
    setActive(0, false);
    // A switched-off start cell still takes the sphere back...
    EXPECT_EQ(move(0, pos(50, 50, 50), 10), at(0, 50, 50, 50));
    EXPECT_EQ(move(0, pos(-5, 50, 50), 10), at(0, 10, 50, 50));
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    // ...but placing skips it.
    EXPECT_EQ(project(pos(50, 50, 50), 10), at(1, 110, 50, 50));
    setActive(1, false);
    EXPECT_TRUE(project(pos(50, 50, 50), 10).isNil());
    setActive(0, true);
    setActive(1, true);
    EXPECT_EQ(project(pos(150, 50, 50), 10), at(1, 150, 50, 50));
}

// ---- planes that give no direction to move along

BoxCell axisCell() {
    BoxCell c{};
    c.id = 1;
    c.firstLink = -1;
    c.active = 1;
    c.size = 40;
    const BoxVec n[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}};
    const float o[6] = {0, 0, 0, 100, 100, 100};
    for (int k = 0; k < 6; k++) {
        c.planeNormals[k] = n[k];
        c.planeOffsets[k] = o[k];
    }
    return c;
}

TEST(BoxPushOut, PlanesThatWouldDivideByZeroAreNotTaken) {
    struct Case {
        const char* name;
        int plane;
        BoxVec normal;
        float offset;
        BoxVec p;
        BoxVec q;
        float answer;
    } cases[] = {
        // Plane 1 facing plane 0 in a slab 10 wide: after the first move
        // the second plane is parallel to the first.
        {"a second plane parallel to the first", 1, {-1, 0, 0}, 10, {5, 50, 50}, {10, 50, 50}, 25},
        // Plane 2's normal lies across the edge of planes 0 and 1.
        {"an edge along the third plane",
         2,
         {-0.70710678f, -0.70710678f, 0},
         10,
         {-5, -5, 50},
         {10, 10, 50},
         450},
    };
    for (const Case& c : cases) {
        BoxCell cell = axisCell();
        cell.planeNormals[c.plane] = c.normal;
        cell.planeOffsets[c.plane] = c.offset;
        BoxVec q{};
        const float answer = PushSphereOutOfCell(c.p, cell, &q, 10);
        EXPECT_FLOAT_EQ(answer, c.answer) << c.name;
        EXPECT_FLOAT_EQ(q.x, c.q.x) << c.name;
        EXPECT_FLOAT_EQ(q.y, c.q.y) << c.name;
        EXPECT_FLOAT_EQ(q.z, c.q.z) << c.name;
    }
}

TEST(BoxPushOut, AnEdgeBetweenSlantedPlanesKeepsTheFirstDistance) {
    // Plane 1 leans 60 degrees from plane 0. The second move keeps the
    // distance to the first plane taken, so the sphere ends touching both.
    BoxCell cell = axisCell();
    cell.planeNormals[1] = {0.5f, 0.8660254f, 0};
    BoxVec q{};
    const BoxVec p{-5, -20, 50};
    const float answer = PushSphereOutOfCell(p, cell, &q, 10);
    const auto depth = [&](int k) {
        const BoxVec& n = cell.planeNormals[k];
        return 10 - (n.x * q.x + n.y * q.y + n.z * q.z + cell.planeOffsets[k]);
    };
    EXPECT_NEAR(depth(0), 0, 1e-4);
    EXPECT_NEAR(depth(1), 0, 1e-4);
    EXPECT_FLOAT_EQ(q.z, 50);
    const float dx = q.x - p.x, dy = q.y - p.y;
    EXPECT_NEAR(answer, dx * dx + dy * dy, 1e-2);
}

}  // namespace
