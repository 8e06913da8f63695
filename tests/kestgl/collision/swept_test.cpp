/*
 * Checks collisions of models that move during a step from time 0 to 1, using hand-worked cases,
 * static brute force at sampled times and the double-precision reference. collideSwept takes a
 * motion for each model and leaves its results in the shared gExactCollision: the status (-1
 * touching at the start, 1 hit during the step, 0 neither), the contacts and the earliest time. A
 * later successful call replaces these, so a test comparing two runs copies them first.
 * TestExactCollision is checked for cutting a mesh's motion at the hit.
 */
#include <gtest/gtest.h>

#include "collision/exact_overlap.h"
#include "exact_support.h"
#include "swept_reference_support.h"

namespace {

using namespace exact_test;

const Tri kFloor = T(V(0, 0, 0), V(4, 0, 0), V(0, 4, 0));

TEST(ExactSwept, FaceOnApproach) {
    // The first triangle moves up along z towards the same triangle above it.
    auto p = build({kFloor});
    struct Case {
        const char* what;
        float gap, speed;
        int answer, status;
        float time;
        int contacts;
    };
    // Times are gap / speed: 4 / 10 = 0.4 and 4 / 4 = 1, while 4 / 3.99 lies past the step. For
    // two one-triangle models the returned answer is that pair's own: 1 for a hit, 10 for a miss,
    // -1 for touching at the start. The tests with larger meshes expect kExactOk whatever the
    // status.
    const Case cases[] = {
        {"hit at 40 %", 4, 10, 1, 1, 0.4f, 1},
        {"hit at the end of the step", 4, 4, 1, 1, 1.0f, 1},
        {"short of it", 4, 3.99f, 10, 0, 1.0f, 0},
        {"moving away", 4, -10, 10, 0, 1.0f, 0},
        {"standing still", 4, 0, 10, 0, 1.0f, 0},
        {"touching at the start", 0, 10, -1, -1, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = build({T(V(0, 0, c.gap), V(4, 0, c.gap), V(0, 4, c.gap))});
        EXPECT_EQ(collideSwept(*p, identity(), V(0, 0, c.speed), *q, identity(), V(0, 0, 0)),
                  c.answer);
        EXPECT_EQ(gExactCollision.sweptStatus, c.status);
        EXPECT_EQ(gExactCollision.earliestTime, c.time);
        EXPECT_EQ(gExactCollision.contactCount, c.contacts);
        // An earliest time of 1 stands both for a miss and for a hit at the very end, so
        // sweptStatus must tell them apart.
        const bool timed = c.status == 1 && c.time < 1.0f;  // a hit at 1 records no time
        EXPECT_EQ(gExactCollision.earliestPairIds[0], timed ? 0 : -1);
        EXPECT_EQ(gExactCollision.earliestPairIds[1], timed ? 0 : -1);
        // The two faces are parallel, so both normals reach the hit at the same time and both
        // entries are set.
        EXPECT_EQ(gExactCollision.decidingNormal[0], timed ? 1 : -1);
        EXPECT_EQ(gExactCollision.decidingNormal[1], timed ? 2 : -1);
    }
}

TEST(ExactSwept, EitherModelMayMove) {
    // Moving the first by V or the second by -V is one relative motion.
    const Mesh ball = sphere(V(0, 0, 0), 1, 10, 7);
    const Mesh ring = torus(V(0, 0, 0), 2, 0.5f, 14, 6);
    auto mb = build(ball), mr = build(ring);
    const ExactPlacement pb = place(V(1, 0, 1), 0.3f, V(6, 0.2f, 0.1f));
    const ExactPlacement pr = place(V(0, 1, 0), -0.4f, V(0, 0, 0));
    const ExactVector v = V(-4, 0, 0.3f);
    const int first = collideSwept(*mb, pb, v, *mr, pr, V(0, 0, 0));
    const auto contacts = contactList();
    const int status = gExactCollision.sweptStatus;
    const float time = gExactCollision.earliestTime;
    const int ids[2] = {gExactCollision.earliestPairIds[0], gExactCollision.earliestPairIds[1]};
    ASSERT_EQ(status, 1);
    EXPECT_LT(time, 1.0f);
    EXPECT_GT(time, 0.0f);

    EXPECT_EQ(collideSwept(*mb, pb, V(0, 0, 0), *mr, pr, Scale(-1, v)), first);
    EXPECT_EQ(contactList(), contacts);
    EXPECT_EQ(gExactCollision.sweptStatus, status);
    EXPECT_EQ(gExactCollision.earliestTime, time);
    EXPECT_EQ(gExactCollision.earliestPairIds[0], ids[0]);
    EXPECT_EQ(gExactCollision.earliestPairIds[1], ids[1]);
}

// The placement of `p` moved by `by`.
ExactPlacement moved(ExactPlacement p, ExactVector by) {
    p.translation = Add(p.translation, by);
    return p;
}

// The swept contacts are bracketed rather than matched: they must lie within the brute-force swept
// set, and must include the pairs that touch at the sampled times.
TEST(ExactSwept, ContactsBetweenSampledAndBruteForce) {
    const Mesh ball = sphere(V(0, 0, 0), 1.5f, 12, 8);
    const Mesh ring = torus(V(0, 0, 0), 3, 0.7f, 16, 7);
    auto mb = build(ball), mr = build(ring);
    struct Case {
        const char* what;
        ExactPlacement pb, pr;
        ExactVector vb, vr;
        int status;
    };
    // The hole case runs from y = 6 to y = -6 through the middle of the ring without touching it.
    // The last two give both models one velocity, so their relative motion is zero.
    const Case cases[] = {
        {"ball into the tube", place(V(0, 1, 0), 0.2f, V(8, 0, 0)), identity(), V(-5, 0, 0.2f),
         V(0, 0, 0), 1},
        {"both moving", place(V(1, 1, 0), 0.5f, V(6, 1, 0)), place(V(0, 0, 1), 0.3f, V(0, 0, 0)),
         V(-2, -1, 0), V(1.5f, 0, 0.3f), 1},
        {"through the hole", place(V(0, 0, 1), 0, V(0, 6, 0)), identity(), V(0, -12, 0), V(0, 0, 0),
         0},
        {"intersecting at the start", place(V(0, 1, 0), 0, V(3, 0, 0)), identity(), V(0, 0, 1),
         V(0, 0, 0), -1},
        {"apart and staying apart", place(V(0, 1, 0), 0, V(20, 0, 0)), identity(), V(3, 3, 0),
         V(3, 3, 0), 0},
        {"touching, moving together", place(V(0, 1, 0), 0, V(3, 0, 0)), identity(), V(3, 3, 0),
         V(3, 3, 0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(collideSwept(*mb, c.pb, c.vb, *mr, c.pr, c.vr), kExactOk);
        const PairSet got = contactSet();
        EXPECT_EQ(contactList().size(), got.size()) << "a pair listed twice";
        EXPECT_EQ(gExactCollision.sweptStatus, c.status);
        const int status = gExactCollision.sweptStatus;
        const float time = gExactCollision.earliestTime;
        const PairSet brute = bruteSwept(ball, c.pb, c.vb, ring, c.pr, c.vr);
        for (const auto& pair : got) EXPECT_EQ(brute.count(pair), 1u);
        // Samples 0.05 apart run to the end of the step, past the earliest hit: the contact list
        // has to cover the whole motion, not just the first touch.
        for (int i = 0; i <= 20; i++) {
            const float t = i / 20.0f;
            const PairSet at =
                bruteStatic(ball, moved(c.pb, Scale(t, c.vb)), ring, moved(c.pr, Scale(t, c.vr)));
            for (const auto& pair : at) EXPECT_EQ(got.count(pair), 1u) << "at t = " << t;
        }
        // Same motion: what touches at the start is all there is.
        if (c.vb[0] == c.vr[0] && c.vb[1] == c.vr[1] && c.vb[2] == c.vr[2]) {
            EXPECT_EQ(got, bruteStatic(ball, c.pb, ring, c.pr));
            // Without relative motion no time is recorded, which leaves 1 even where the models
            // touch from the start.
            EXPECT_EQ(time, 1.0f);
        }
        if (status == 0) {
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST(ExactSwept, EdgeAxisHitWhilePlanesCrossIsTimed) {
    // Each plane already cuts the other triangle; the two cut lines lie on
    // one line, 1 apart, and close as the first moves by 2 along x: an edge
    // axis decides, at half the step, and neither normal does.
    auto p = build({T(V(0, -1, 0), V(0, 1, 0), V(-2, 0, 0))});
    auto q = build({T(V(1, 0, -1), V(1, 0, 1), V(3, 0, 0))});
    EXPECT_EQ(collideSwept(*p, identity(), V(2, 0, 0), *q, identity(), V(0, 0, 0)), 1);
    EXPECT_EQ(gExactCollision.sweptStatus, 1);
    EXPECT_EQ(gExactCollision.contactCount, 1);
    EXPECT_FLOAT_EQ(gExactCollision.earliestTime, 0.5f);
    EXPECT_EQ(gExactCollision.earliestPairIds[0], 0);
    EXPECT_EQ(gExactCollision.earliestPairIds[1], 0);
    EXPECT_EQ(gExactCollision.decidingNormal[0], -1);
    EXPECT_EQ(gExactCollision.decidingNormal[1], -1);
    // The motion of a mesh stops there.
    ExactVector motion = V(2, 0, 0);
    // The motion is the last argument and is cut in place: 2 * 0.5 = 1.
    EXPECT_TRUE(TestExactCollision(p.get(), identity(), q.get(), identity(), motion));
    EXPECT_FLOAT_EQ(motion[0], 1.0f);
    // Stopping short of the meeting.
    EXPECT_EQ(collideSwept(*p, identity(), V(0.9f, 0, 0), *q, identity(), V(0, 0, 0)), 10);
    EXPECT_EQ(gExactCollision.earliestTime, 1.0f);
}

// The reference's view of one pair: the second triangle moving by w.
exact_reference::Sweep referenceSweep(const Tri& p, const Tri& q, ExactVector w) {
    auto point = [](const ExactVector& x) { return exact_reference::P3{x[0], x[1], x[2]}; };
    return {{point(p.a), point(p.b), point(p.c)}, {point(q.a), point(q.b), point(q.c)}, point(w)};
}

// A copy of the first triangle passes over it and past its edge: along x
// it is over the first only for t in [1/6, 1/2], and it comes down to the
// first's plane only at t = 0.746, after it has left.
const Tri kBelow = T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
const Tri kPassing = T(V(2, 0, 0.5968f), V(3, 0, 0.5968f), V(2, 1, 0.5968f));
const ExactVector kPassMotion = V(-6, 0, -0.8f);

// Both axes are entered within the step, x at 1/6 and z at 0.746, but x is left at 1/2. Checking
// that each axis closes in time is therefore not enough: the latest entry must not come after the
// earliest exit.
TEST(ExactSwept, PassingNearIsNoHit) {
    const exact_reference::Sweep s = referenceSweep(kBelow, kPassing, kPassMotion);
    // A positive lowest distance shows, independently of the code under test, that the pair stays
    // apart.
    ASSERT_NEAR(exact_reference::LowestOver(s).value, 0.195, 1e-3);
    auto p = build({kBelow}), q = build({kPassing});
    EXPECT_EQ(collideSwept(*p, identity(), V(0, 0, 0), *q, identity(), kPassMotion), 10);
    EXPECT_EQ(gExactCollision.sweptStatus, 0);
    EXPECT_EQ(gExactCollision.contactCount, 0);
    EXPECT_EQ(gExactCollision.earliestTime, 1.0f);
    // The motion is kept whole.
    ExactVector motion = Scale(-1, kPassMotion);
    // Here the first model moves, so it gets the opposite of the second's motion.
    EXPECT_FALSE(TestExactCollision(p.get(), identity(), q.get(), identity(), motion));
    EXPECT_EQ(motion[0], 6.0f);
}

TEST(ExactSwept, PassingNearDoesNotHideALaterHit) {
    // A second triangle moving with the passing one cuts the first's
    // hypotenuse edge later in the step.
    const Tri later = T(V(5.8f, 0.6f, 0.22f), V(5.8f, 0.6f, 1.22f), V(5.8f, 0.2f, 0.72f));
    // The hit falls near t = 0.84: the later triangle is then at x = 5.8 - 6 * 0.84 = 0.76, and
    // its lower edge cuts the first's plane near y = 0.24, on the hypotenuse x + y = 1.
    const exact_reference::Sweep s = referenceSweep(kBelow, later, kPassMotion);
    const double want = exact_reference::FirstTimeAtMost(s, exact_reference::LowestOver(s), 0);
    // Keeps the hit later than the passing triangle's arrival in the plane at 0.746, the order
    // this test is about.
    ASSERT_GT(want, 0.8);
    auto p = build({kBelow}), q = build({kPassing, later});
    EXPECT_EQ(collideSwept(*p, identity(), V(0, 0, 0), *q, identity(), kPassMotion), kExactOk);
    EXPECT_EQ(gExactCollision.sweptStatus, 1);
    // Only the later triangle may be listed; a false hit on the passing one would also set too
    // early a time.
    EXPECT_EQ(contactList(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_NEAR(gExactCollision.earliestTime, want, 1e-5);
    EXPECT_EQ(gExactCollision.earliestPairIds[0], 0);
    EXPECT_EQ(gExactCollision.earliestPairIds[1], 1);
}

TEST(ExactSwept, TriangleEntryTimes) {
    const ExactVector p1 = V(0, 0, 0), p2 = V(1, 0, 0), p3 = V(0, 1, 0);
    const ExactVector x = V(1, 0, 0);
    struct Case {
        const char* what;
        ExactVector q1, w;
        int answer;
        // Along x the first covers [0, 1] and the second [q1.x, q1.x + 1]. From 3 at speed -8 they
        // touch after 2 / 8 = 0.25 and part after 4 / 8 = 0.5. An exit past the step, such as 0.5
        // / 0.25 = 2, is cut to 1.
        float t, leave;
    };
    // The second triangle is q1, q1 + (1, 0, 0), q1 + (0, 1, 0).
    const Case cases[] = {
        {"above, approaching", V(3, 0, 0), V(-4, 0, 0), 1, 0.5f, 1.0f},
        {"above, passing through", V(3, 0, 0), V(-8, 0, 0), 1, 0.25f, 0.5f},
        {"below, approaching", V(-4, 0, 0), V(6, 0, 0), 1, 0.5f, 0.8333333f},
        {"above, reaching at the end", V(3, 0, 0), V(-2, 0, 0), 1, 1.0f, 1.0f},
        {"above, short of it", V(3, 0, 0), V(-1.5f, 0, 0), 0, -1, -1},
        {"above, moving away", V(3, 0, 0), V(1, 0, 0), 0, -1, -1},
        {"above, still", V(3, 0, 0), V(0, 0, 0), 0, -1, -1},
        {"overlapping, leaving", V(0.5f, 0, 0), V(5, 0, 0), -1, -1, 0.1f},
        {"overlapping, staying", V(0.5f, 0, 0), V(0.25f, 0, 0), -1, -1, 1.0f},
        {"overlapping, still", V(0.5f, 0, 0), V(0, 0, 0), -1, -1, 1.0f},
        {"touching, leaving at once", V(1, 0, 0), V(5, 0, 0), -1, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1, leave = -1;  // written only when the answer is not 0
        EXPECT_EQ(TriangleAxisEntryTime(x, p1, p2, p3, c.q1, Add(c.q1, V(1, 0, 0)),
                                        Add(c.q1, V(0, 1, 0)), c.w, t, leave),
                  c.answer);
        EXPECT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(leave, c.leave);
    }
}

TEST(ExactSwept, ZeroAreaLeafIsNeverCulled) {
    ::testing::internal::CaptureStderr();
    auto flat = build({T(V(0, 0, 10), V(1, 0, 10), V(2, 0, 10))});
    ::testing::internal::GetCapturedStderr();
    auto face = build({kFloor});
    // Being 10 apart and at rest, the pair could be dropped at the boxes, yet one triangle test is
    // expected: a leaf without area is passed on, and the test itself reports no hit.
    EXPECT_EQ(collideSwept(*flat, identity(), V(0, 0, 0), *face, identity(), V(0, 0, 0)), 10);
    EXPECT_EQ(gExactCollision.triangleTestCount, 1);
    EXPECT_EQ(gExactCollision.contactCount, 0);
}

TEST(ExactSwept, FirstContactModeStopsAtOne) {
    const Mesh ball = sphere(V(0, 0, 0), 1.5f, 12, 8);
    auto mb = build(ball);
    ASSERT_EQ(collideSwept(*mb, identity(), V(2, 0, 0), *mb, place(V(0, 0, 1), 0, V(3.5f, 0, 0)),
                           V(0, 0, 0), kExactFirstContact),
              kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 1);
    EXPECT_EQ(gExactCollision.sweptStatus, 1);
}

TEST(ExactSwept, ContactListThatCannotGrowKeepsWhatWasFound) {
    Mesh strips;
    for (int i = 0; i < 12; i++)
        strips.push_back(T(V(float(i), 0, -1), V(float(i), 0, 1), V(float(i), 2, 0)));
    auto ms = build(strips);
    // The beam goes from y = 3 to 0.5 and meets the strips' tips at y = 2 after 1 / 2.5 = 0.4 of
    // the step, so 12 contacts are due where 10 fit.
    auto beam = build({T(V(-1, 3, -0.2f), V(100, 3, -0.2f), V(-1, 3, 0.2f))});
    resetExactState();
    // Reserved up front, so that the one allocation let through is the contact list's.
    ASSERT_TRUE(ReserveExactDescent(ms->depth + beam->depth));
    failNothrowAllocation(1);  // the first 10 entries, then no growth
    const int r = collideSwept(*ms, identity(), V(0, 0, 0), *beam, identity(), V(0, -2.5f, 0));
    stopFailingAllocations();
    EXPECT_EQ(r, kExactErrContactMemory);
    EXPECT_EQ(gExactCollision.contactCount, 10);
    EXPECT_EQ(gExactCollision.sweptStatus, 1);
    EXPECT_LT(gExactCollision.earliestTime, 1.0f);
    resetExactState();
}

TEST(ExactSwept, UnbuiltModelTouchesNothing) {
    auto p = build({kFloor});
    // A triangle against itself touches at the start, which leaves results that a failed call
    // would visibly disturb.
    ASSERT_EQ(collideSwept(*p, identity(), V(0, 0, 0), *p, identity(), V(0, 0, 0)), -1);
    ExactModel empty;
    EXPECT_EQ(collideSwept(*p, identity(), V(0, 0, 1), empty, identity(), V(0, 0, 0)),
              kExactErrNotBuilt);
    EXPECT_EQ(gExactCollision.sweptStatus, -1);
    EXPECT_EQ(gExactCollision.contactCount, 1);
}

}  // namespace
