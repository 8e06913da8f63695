// Interpolation of triples, linear and along the shortest rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/module_support.h"

namespace {

using tark::Val;

using testing_support::ints;
using testing_support::floats;

using Interpolation = testing_support::ModuleTest;

TEST_F(Interpolation, VectorsBlendByTheLowEightBitsOfTheFactor) {
    struct Case {
        Val a, b, t, want;
    } cases[] = {
        {ints(0, 0, 0), ints(255, 510, -255), 255, ints(255, 510, -255)},
        {ints(0, 0, 0), ints(255, 510, -255), 0, ints(0, 0, 0)},
        {ints(0, 0, 0), ints(255, 510, -255), 256, ints(0, 0, 0)},
        {ints(0, 0, 0), ints(100, 100, 100), 128, ints(50, 50, 50)},
        {ints(10, -10, 7), ints(20, -20, 7), -1, ints(20, -20, 7)},
        // A nil factor reads as -1: the second triple.
        {ints(10, -10, 7), ints(20, -20, 7), Val(), ints(20, -20, 7)},
        // Fields are not tested: nil reads as -1.
        {Val::tuple({Val(), 0, 0}), ints(0, 0, 0), 0, ints(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer("M3interpVec", {c.a, c.b, c.t}), c.want)
            << c.a.str() << " " << c.b.str() << " " << c.t.str();
    }
    EXPECT_EQ(answer("M3interpVecF", {floats(1.0f, 2.0f, -3.0f), floats(3.0f, 2.0f, 1.0f), 0.25f}),
              floats(1.5f, 2.0f, -2.0f));
    // Not clamped: 2.0 gives 2b - a.
    EXPECT_EQ(answer("M3interpVecF", {floats(1.0f, 2.0f, -3.0f), floats(3.0f, 2.0f, 1.0f), 2.0f}),
              floats(5.0f, 2.0f, 5.0f));
}

TEST_F(Interpolation, AnglesAreGivenAboutXFirstAndMeetTheEnds) {
    // Within the ranges of canonical angles both ends come back as given.
    const Val from = ints(4000, -12000, 3000), to = ints(-2000, 20000, -9000);
    EXPECT_EQ(answer("M3interpAng", {from, to, 0}), from);
    EXPECT_EQ(answer("M3interpAng", {from, to, 255}), to);
    // A quarter turn about Y (the second component) stays about Y: were the
    // components taken about Y first, it would come back about X.
    EXPECT_EQ(answer("M3interpAng", {ints(0, 16384, 0), ints(0, 16384, 0), 0}), ints(0, 16384, 0));
    const Val half = answer("M3interpAng", {ints(0, 0, 0), ints(0, 16384, 0), 128});
    EXPECT_EQ(half.items()[0], Val(0));
    EXPECT_NEAR(half.items()[1].asInt(), 8224, 1);
    EXPECT_EQ(half.items()[2], Val(0));
    const Val f =
        answer("M3interpAngF", {floats(0.0f, 0.0f, 0.0f), floats(0.0f, 0.0f, 1.0f), 0.5f});
    EXPECT_NEAR(f.items()[0].asFloat(), 0.0f, 1e-6);
    EXPECT_NEAR(f.items()[1].asFloat(), 0.0f, 1e-6);
    EXPECT_NEAR(f.items()[2].asFloat(), 0.5f, 1e-5);
}

TEST_F(Interpolation, AnglesGoTheShortWayThroughHalfATurn) {
    // From just below half a turn to just above it (-175.8 degrees).
    for (int axis : {0, 1, 2}) {
        int a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        if (axis == 0) {
            // About X the canonical range is a quarter turn: near 180 it
            // comes back as a turn about Y and Z instead.
            a[0] = 14000;
            b[0] = 18768;
        } else {
            a[axis] = 32000;
            b[axis] = -32000;
        }
        const Val from = ints(a[0], a[1], a[2]), to = ints(b[0], b[1], b[2]);
        for (int t : {64, 128, 192}) {
            const Val r = answer("M3interpAng", {from, to, t});
            if (axis == 0) {
                // Through 16384 (a quarter turn), not back through 0.
                EXPECT_GT(r.items()[0].asInt(), 14000) << r.str();
                continue;
            }
            // Half a turn either way is the same turn.
            const int got = std::abs(r.items()[axis].asInt());
            EXPECT_GT(got, 32000) << axis << " " << t << " " << r.str();
            EXPECT_LE(got, 32768) << axis << " " << t << " " << r.str();
        }
    }
    const Val f =
        answer("M3interpAngF", {floats(0.0f, 3.0f, 0.0f), floats(0.0f, -3.0f, 0.0f), 0.5f});
    EXPECT_NEAR(std::fabs(f.items()[1].asFloat()), 3.14159265f, 1e-4) << f.str();
}

}  // namespace
