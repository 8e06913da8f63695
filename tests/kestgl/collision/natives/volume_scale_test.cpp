// The bounding-volume tests at every size and distance, as a script sees
// them: pass-bys and contacts from 10 to 10,000 units away with gaps down to
// 1e-4 of the volumes' size, the flat plate of [300 400 0], tiny boxes, small
// volumes coming from far away, and point boxes and spheres, each in both
// argument orders, against answers worked out here in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/session_support.h"

namespace {

using tark::Root;
using tark::Val;

// Engine units, with z as the engine has it.
struct Point {
    double x, y, z;
};

Point scaled(const Point& p, double by) { return {p.x * by, p.y * by, p.z * by}; }

std::string text(const Point& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

// What M3testCollF answered, back in engine units.
struct Answer {
    bool contact = false;
    bool startOverlap = false;
    Point stop{};
};

class VolumeScales : public testing_support::SessionTest {
protected:
    // A sphere of the radius, or a box of the half sizes, in engine units.
    Root sphere(double radius) {
        return call("M3createSphere", {S(), int(std::lround(radius * 100))}).value;
    }
    Root box(double x, double y, double z) {
        return call("M3createObb",
                    {S(), Val::tuple({int(std::lround(x * 100)), int(std::lround(y * 100)),
                                      int(std::lround(z * 100))})})
            .value;
    }
    static Val vec(const Point& p) {
        return Val::tuple({float(p.x * 100), float(p.y * 100), float(-p.z * 100)});
    }
    void place(const Root& h, const Point& p) {
        ASSERT_EQ(answer("M3setObjVecF", {S(), H(h), vec(p)}), Val(0));
    }
    void scale(const Root& h, double by) {
        ASSERT_EQ(answer("M3setObjScaleF", {S(), H(h), float(by * 100)}), Val(0));
    }
    bool touching(const Root& a, const Root& b) {
        return !answer("M3testInter", {S(), H(a), H(b)}).isNil();
    }
    Answer collide(const Root& a, const Root& b, const Point& motion) {
        const Val r = answer("M3testCollF", {S(), H(a), H(b), vec(motion), 0.0f});
        Answer got;
        if (r.isNil()) return got;
        got.contact = true;
        got.startOverlap = r.items().at(3).isNil();
        const auto& part = r.items().at(2).items();
        got.stop = {part.at(0).asFloat() / 100.0, part.at(1).asFloat() / 100.0,
                    -part.at(2).asFloat() / 100.0};
        return got;
    }
    // The contact (or none) of a moving by `motion` towards b, and of b
    // moving the other way towards a: within `near` of the stop wanted.
    void expectSweep(const Root& a, const Root& b, const Point& motion, bool contact,
                     const Point& stop, double near) {
        for (bool turned : {false, true}) {
            SCOPED_TRACE(turned ? "the second moving the other way" : "the first moving");
            const Answer got = turned ? collide(b, a, scaled(motion, -1)) : collide(a, b, motion);
            ASSERT_EQ(got.contact, contact) << "stopped at " << text(got.stop);
            if (!contact) continue;
            EXPECT_FALSE(got.startOverlap);
            const Point want = turned ? scaled(stop, -1) : stop;
            EXPECT_NEAR(got.stop.x, want.x, near);
            EXPECT_NEAR(got.stop.y, want.y, near);
            EXPECT_NEAR(got.stop.z, want.z, near);
        }
    }
};

double length(const Point& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Volumes of size 1 (spheres of radius 1, boxes of half size 1) passing one
// another a gap away, or coming that much closer: a gap of 1e-4 is as much
// a miss 10,000 units away as 10 units away.
TEST_F(VolumeScales, PassingByFarAwayIsNoHitAndComingCloserIs) {
    enum Kind { kSpheres, kBoxes, kSphereAndBox, kBoxAndSphere };
    const struct {
        const char* what;
        Kind kind;
    } pairs[] = {{"spheres", kSpheres},
                 {"boxes", kBoxes},
                 {"a sphere and a box", kSphereAndBox},
                 {"a box and a sphere", kBoxAndSphere}};
    for (const auto& pair : pairs) {
        for (double distance : {10.0, 100.0, 1000.0, 10000.0}) {
            for (double gap : {1e-4, 1e-3, 1e-2}) {
                for (double side : {1.0, -1.0}) {  // apart by the gap, or overlapping by it
                    const bool first = pair.kind == kSpheres || pair.kind == kSphereAndBox;
                    const bool second = pair.kind == kSpheres || pair.kind == kBoxAndSphere;
                    const Root a = first ? sphere(1) : box(1, 1, 1);
                    const Root b = second ? sphere(1) : box(1, 1, 1);
                    Point at{}, motion{}, stop{};
                    if (pair.kind == kSpheres) {
                        // Passing at 2 + gap from the other's centre, along x.
                        const double y = 2 + side * gap;
                        at = {distance, y, 0};
                        motion = {2 * distance, 0, 0};
                        stop = {distance - std::sqrt(std::fmax(4 - y * y, 0.0)), 0, 0};
                        place(b, at);
                    } else {
                        // Along x past b, coming down slowly in y: along both
                        // the two meet within 2 of each other (the sphere
                        // counts as the box grown by its radius), and a's
                        // corner passes b's the gap above it, or below.
                        const double fall = 4;
                        const double leaves = (distance + 2) / (2 * distance);
                        const double y = 2 + fall * leaves + side * gap;
                        motion = {2 * distance, -fall, 0};
                        const double t = std::fmax((distance - 2) / (2 * distance), (y - 2) / fall);
                        stop = scaled(motion, t);
                        place(a, {0, y, 0});
                        place(b, {distance, 0, 0});
                    }
                    SCOPED_TRACE(std::string(pair.what) + " " + std::to_string(distance) +
                                 " away, " + (side > 0 ? "apart by " : "overlapping by ") +
                                 std::to_string(gap));
                    expectSweep(a, b, motion, side < 0, stop, 1e-5 * length(motion));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// A box without height is a face along the node's own z: what lies above or
// below it, or beside it, does not touch it, and what falls onto it stops
// there.
TEST_F(VolumeScales, AFlatPlateIsMetOnlyWhereItIs) {
    const Root plate = box(3, 4, 0);
    const struct {
        const char* what;
        bool ball;  // a ball of radius 0.1, else a cube of half size 0.1
        Point at;
        bool touching;
        Point motion;
        bool contact;
        Point stop;
    } cases[] = {
        {"a ball above", true, {1, 1, 2}, false, {0.5, 0, 0}, false, {}},
        {"a ball falling onto it", true, {1, 1, 2}, false, {0, 0, -5}, true, {0, 0, -1.9}},
        {"a ball rising against it", true, {1, 1, -2}, false, {0, 0, 5}, true, {0, 0, 1.9}},
        {"a ball beside", true, {3.2, 1, 0}, false, {0, 0.5, 0}, false, {}},
        {"a ball falling beside", true, {3.2, 1, 2}, false, {0, 0, -5}, false, {}},
        {"a ball rolling to its edge", true, {3.2, 1, 0}, false, {-0.5, 0, 0}, true, {-0.1, 0, 0}},
        {"a ball in it", true, {1, 1, 0.05}, true, {0, 0, -1}, true, {}},
        {"a cube above", false, {1, 1, 2}, false, {0.5, 0, 0}, false, {}},
        {"a cube falling onto it", false, {1, 1, 2}, false, {0, 0, -5}, true, {0, 0, -1.9}},
        {"a cube falling on its edge", false, {3.05, 1, 2}, false, {0, 0, -5}, true, {0, 0, -1.9}},
        {"a cube falling beside", false, {3.2, 1, 2}, false, {0, 0, -5}, false, {}},
        {"a cube sliding to its edge", false, {-3.2, 1, 0}, false, {0.5, 0, 0}, true, {0.1, 0, 0}},
        {"a cube across it", false, {1, 1, 0.05}, true, {1, 0, 0}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Root v = c.ball ? sphere(0.1) : box(0.1, 0.1, 0.1);
        place(v, c.at);
        EXPECT_EQ(touching(v, plate), c.touching);
        EXPECT_EQ(touching(plate, v), c.touching);
        if (c.touching) {
            // Already overlapping: going nowhere.
            const Answer got = collide(v, plate, c.motion);
            EXPECT_TRUE(got.contact && got.startOverlap);
            continue;
        }
        expectSweep(v, plate, c.motion, c.contact, c.stop, 1e-5);
    }
}

// Boxes and spheres of size 1e-5 to 1e-3 (unit volumes scaled down) whose
// faces lie 4 sizes apart, the first coming 5 sizes: they meet at 80 %.
TEST_F(VolumeScales, TinyVolumesMeetWhereTheyReachEachOther) {
    for (double size : {1e-5, 5e-5, 1e-4, 3e-4, 1e-3}) {
        for (bool spheres : {false, true}) {
            SCOPED_TRACE((spheres ? "spheres of radius " : "boxes of half size ") +
                         std::to_string(size));
            const Root a = spheres ? sphere(1) : box(1, 1, 1);
            const Root b = spheres ? sphere(1) : box(1, 1, 1);
            scale(a, size);
            scale(b, size);
            place(b, {6 * size, 0.5 * size, 0});
            const Point motion = {5 * size, 0, 0};
            // Spheres 0.5 off the line meet sqrt(4 - 0.25) sizes apart.
            const double reach = spheres ? std::sqrt(3.75) : 2;
            expectSweep(a, b, motion, true, {(6 - reach) * size, 0, 0}, 1e-5 * 5 * size);
            // Twice the size off the line and a hair more, they pass by.
            place(b, {6 * size, 2.001 * size, 0});
            expectSweep(a, b, motion, false, {}, 0);
        }
    }
}

// Small volumes (size 0.1) coming from 100 to 10,000 units away stop where
// they meet, not a square's rounding beyond.
TEST_F(VolumeScales, SmallVolumesFromFarAwayStopWhereTheyMeet) {
    for (double distance : {100.0, 1000.0, 3000.0, 10000.0}) {
        for (int kind = 0; kind < 4; kind++) {
            const bool first = kind == 1 || kind == 2, second = kind == 1 || kind == 3;
            SCOPED_TRACE(std::string(first ? "a sphere" : "a box") + " and " +
                         (second ? "a sphere " : "a box ") + std::to_string(distance) + " away");
            const Root a = first ? sphere(0.1) : box(0.1, 0.1, 0.1);
            const Root b = second ? sphere(0.1) : box(0.1, 0.1, 0.1);
            place(b, {distance, 0, 0});
            const Point motion = {2 * distance, 0, 0};
            expectSweep(a, b, motion, true, {distance - 0.2, 0, 0}, 1e-5 * length(motion));
        }
    }
}

// A box of no size has a face along each of the node's axes; a point box
// and a sphere of radius 0 meet only where they reach each other.
TEST_F(VolumeScales, PointVolumesMeetWhereTheyReachEachOther) {
    for (int kind = 0; kind < 3; kind++) {
        const char* what[] = {"point boxes", "a point sphere and a point box", "point spheres"};
        SCOPED_TRACE(what[kind]);
        const Root a = kind == 0 ? box(0, 0, 0) : sphere(0);
        const Root b = kind == 2 ? sphere(0) : box(0, 0, 0);
        place(a, {1, 1, 1});
        place(b, {3, 1, 1});
        EXPECT_FALSE(touching(a, b));
        expectSweep(a, b, {3, 0, 0}, true, {2, 0, 0}, 1e-5);
        expectSweep(a, b, {1.5, 0, 0}, false, {}, 0);
        // A point passing another a little off its line.
        place(b, {3, 1.001, 1});
        expectSweep(a, b, {3, 0, 0}, false, {}, 0);
    }
}

// Radii are not checked for their sign, and the tests square the sum of
// the reaches: a sphere of radius -3 meets a ball of radius 1, or a box of
// half size 1, where one of radius 1 would.
TEST_F(VolumeScales, ANegativeRadiusReachesAsTheSquaresTakeIt) {
    const Root a = call("M3createSphere", {S(), -300}).value;
    const Root ball = sphere(1), crate = box(1, 1, 1);
    place(ball, {5, 0.5, 0});
    place(crate, {0, 5, 0});
    expectSweep(a, ball, {10, 0, 0}, true, {5 - std::sqrt(3.75), 0, 0}, 1e-5);
    expectSweep(a, crate, {0, 10, 0}, true, {0, 3, 0}, 1e-5);
}

}  // namespace
