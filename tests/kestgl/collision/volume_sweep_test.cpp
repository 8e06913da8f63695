// What happens when one object moves towards another: the first contact of
// their volumes, its time and pair, and the slide response.
#include "collision/collision_sweep.h"
#include "collision/volume_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "volume_support.h"

namespace {

using namespace volume_test;

TEST(ImpactTime, TheFirstRootWithinTheMotion) {
    struct Case {
        float a, b, c;
        int result;
        float t;
    } cases[] = {
        {1, -2, 0.75f, 1, 0.5f},   // f(1) < 0: the root before it
        {0, -2, 1, 1, 0.5f},       // linear, crossing within the motion
        {0, -1, 2, 0, 2},          // linear, crossing after it
        {1, -2, -1, 0, 1},         // overlapping at the start
        {1, 0, 1, 0, 1},           // not approaching
        {1, 2, 1, 0, 1},           // moving apart
        {1, -3, 2.5f, 0, 1},       // the lowest point lies after t = 1
        {1, -1, 1, 0, 1},          // never reaching 0
        {4, -4, 1, 1, 0.5f},       // grazing
        {4, -4, 0.75f, 1, 0.25f},  // two roots inside: the first
        {1, -1, 0, 1, 0},          // touching at the start and approaching
        // Only touching 0, where rounding leaves b^2 - 4ac just below it:
        // (0.3 t - 0.1)^2 in single precision.
        {0.3f * 0.3f, -2.0f * 0.1f * 0.3f, 0.1f * 0.1f, 1, 1.0f / 3},
    };
    for (const Case& c : cases) {
        float t = -7;
        EXPECT_EQ(SolveImpactTime(c.a, c.b, c.c, &t), c.result) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(t, c.t) << c.a << " " << c.b << " " << c.c;
    }
}

class Sweep : public VolumeScene {
protected:
    int test(SceneNode* a, SceneNode* b, KVector3 motion, float gap = 0) {
        hitA = hitB = nullptr;
        time = 7;
        response = Vec(7, 7, 7);
        return TestCollision(&session, a, b, motion, &time, &response, gap, &hitA, &hitB);
    }
    void expectResponse(float x, float y, float z) {
        EXPECT_NEAR(response.x, x, 1e-5f);
        EXPECT_NEAR(response.y, y, 1e-5f);
        EXPECT_NEAR(response.z, z, 1e-5f);
    }
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    float time = 0;
    KVector3 response;
};

TEST_F(Sweep, SpheresMeetWithoutANormal) {
    ShellNode* a = shell();
    CollisionNode* sa = sphere(a, Vec(0, 0, 0), 1);
    ShellNode* b = shell(nullptr, Vec(4, 0, 0));
    CollisionNode* sb = sphere(b, Vec(0, 0, 0), 1);
    ASSERT_EQ(test(a, b, Vec(4, 0, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
    EXPECT_EQ(hitA, sa);
    EXPECT_EQ(hitB, sb);
    expectResponse(0, 0, 0);
    // A motion that stops exactly at the contact does not reach it.
    EXPECT_EQ(test(a, b, Vec(2, 0, 0)), kSweepNone);
    EXPECT_EQ(time, 1.0f);
    EXPECT_EQ(hitA, nullptr);
    EXPECT_EQ(response.x, 7.0f);  // not written
    // Touching at the start: a contact at once moving together, none apart.
    b->transform.position = Vec(2, 0, 0);
    b->transform.dirty = 1;
    ASSERT_EQ(test(a, b, Vec(1, 0, 0)), kSweepContact);
    EXPECT_EQ(time, 0.0f);
    EXPECT_EQ(test(a, b, Vec(-1, 0, 0)), kSweepNone);
    // Overlapping at the start.
    b->transform.position = Vec(1.5f, 0, 0);
    b->transform.dirty = 1;
    ASSERT_EQ(test(a, b, Vec(1, 0, 0)), kSweepStartOverlap);
    EXPECT_EQ(time, -1.0f);
    EXPECT_EQ(hitA, sa);
    EXPECT_EQ(hitB, sb);
}

TEST_F(Sweep, ASphereSlidesAlongABoxFace) {
    // The sphere's surface reaches the face x = 6 after half the motion; the
    // normal is the box's half axis with its length.
    ShellNode* a = shell();
    sphere(a, Vec(0, 0, 0), 1);
    ShellNode* b = shell(nullptr, Vec(8, 0, 0));
    box(b, Vec(0, 0, 0), Vec(2, 2, 2));
    ASSERT_EQ(test(a, b, Vec(10, 5, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
    // The blocked rest (5, 2.5, 0) loses its part along x.
    expectResponse(-5, 0, 0);
    ASSERT_EQ(test(a, b, Vec(10, 5, 0), 0.5f), kSweepContact);
    expectResponse(-5.5f, 0, 0);  // and keeps the gap
    // Straight at the face: the response cancels the rest of the motion.
    ASSERT_EQ(test(a, b, Vec(10, 0, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
    expectResponse(-5, 0, 0);
    // From the other side the normal points against the motion: the push
    // still goes back the way the sphere came.
    b->transform.position = Vec(-8, 0, 0);
    b->transform.dirty = 1;
    ASSERT_EQ(test(a, b, Vec(-10, 5, 0), 0.5f), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
    expectResponse(5.5f, 0, 0);
    // The same with the box moving into the sphere.
    ASSERT_EQ(test(b, a, Vec(10, -5, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
    expectResponse(-5, 0, 0);
}

TEST_F(Sweep, BoxesMeetAtTheLatestEntryOverTheAxes) {
    ShellNode* a = shell();
    CollisionNode* ba = box(a, Vec(0, 0, 0), Vec(1, 1, 1));
    ShellNode* b = shell(nullptr, Vec(5, 0.5f, 0));
    box(b, Vec(0, 0, 0), Vec(1, 1, 1));
    // Overlapping on y and z from the start, entering on x at 0.3.
    ASSERT_EQ(test(a, b, Vec(10, 0, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.3f);
    expectResponse(-7, 0, 0);
    // Entering on x at 0.3 and on y at 0.4: the later one counts.
    b->transform.position = Vec(5, 4, 0);
    b->transform.dirty = 1;
    ASSERT_EQ(test(a, b, Vec(10, 5, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.4f);
    expectResponse(0, -3, 0);
    // Never reaching the other on z: no contact at all.
    b->transform.position = Vec(5, 0, 3);
    b->transform.dirty = 1;
    EXPECT_EQ(test(a, b, Vec(10, 0, 0)), kSweepNone);
    // Faces touching at the start count as overlapping.
    b->transform.position = Vec(2, 0, 0);
    b->transform.dirty = 1;
    ASSERT_EQ(test(a, b, Vec(1, 0, 0)), kSweepStartOverlap);
    EXPECT_EQ(hitA, ba);
}

TEST_F(Sweep, FlatBoxesLandingFlatMeetWhenTheyReachEachOther) {
    // Boxes without height, turned about z, the first coming down onto the
    // second (and sideways) so that they overlap across when they meet at
    // t: that they touch only for an instant must not lose the contact.
    std::mt19937 rng(49);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    ShellNode* a = shell();
    CollisionNode* plate = box(a, Vec(0, 0, 0), Vec(1, 1, 0));
    ShellNode* b = shell();
    CollisionNode* ground = box(b, Vec(0, 0, 0), Vec(1, 1, 0));
    auto flat = [&uniform](CollisionNode* n, double scale, double half) {
        const double angle = uniform(0, M_PI);
        const float x = float(scale * uniform(0.5, 1) * half),
                    y = float(scale * uniform(0.5, 1) * half);
        n->halfAxes[0] = Vec(float(x * std::cos(angle)), float(x * std::sin(angle)), 0);
        n->halfAxes[1] = Vec(float(-y * std::sin(angle)), float(y * std::cos(angle)), 0);
    };
    int missed = 0;
    for (int i = 0; i < 300; i++) {
        const double scale = std::pow(10.0, uniform(-1.5, 1.5));
        flat(plate, scale, 1);
        flat(ground, scale, 4);
        const double t = uniform(0.05, 0.95), height = scale * uniform(0.1, 3);
        // Where the plate's centre is at t, within the ground's inner part.
        const double x = scale * uniform(-1, 1), y = scale * uniform(-1, 1);
        const double dx = scale * uniform(-2, 2), dy = scale * uniform(-2, 2);
        a->transform.position = Vec(float(x - t * dx), float(y - t * dy), float(height));
        a->transform.dirty = 1;
        const KVector3 motion = Vec(float(dx), float(dy), float(-height / t));
        const int r = test(a, b, motion);
        const double want = a->transform.position.z / -double(motion.z);
        if (r != kSweepContact || std::fabs(time - want) > 1e-3) {
            if (++missed <= 5)
                ADD_FAILURE() << "case " << i << ": result " << r << ", time " << time
                              << ", wanted " << want;
        }
    }
    EXPECT_EQ(missed, 0) << "of 300";
}

TEST_F(Sweep, EveryContactShortensTheMotionOfTheLaterTests) {
    // Two volumes of one group: the second pair is tried with the motion the
    // first contact left, and the times multiply to the earliest contact.
    ShellNode* a = shell();
    group(a, Vec(0, 0, 0), sphereVolume(Vec(0, 0, 0), 1), sphereVolume(Vec(3, 0, 0), 1));
    ShellNode* b = shell(nullptr, Vec(10, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    ASSERT_EQ(test(a, b, Vec(10, 0, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
}

TEST_F(Sweep, AChildsContactShortensTheMotionOnce) {
    // Three collision nodes met in the order first (at 0.8 of the motion),
    // its child (at 0.4) and then its brother (at 0.3): the brother is
    // tested with the motion the child's contact left, which still reaches
    // it. Once from the moving side, once from the other.
    for (bool movingSide : {true, false}) {
        SCOPED_TRACE(movingSide ? "nodes of the moving object" : "nodes of the other object");
        session.Reset();
        const float s = movingSide ? -1.0f : 1.0f;  // where the row lies
        ShellNode* row = shell();
        CollisionNode* brother = sphere(row, Vec(5 * s, 0, 0), 1);
        CollisionNode* first = sphere(row, Vec(10 * s, 0, 0), 1);
        CollisionNode* child = sphere(first, Vec(-4 * s, 0, 0), 1);
        ShellNode* single = shell();
        CollisionNode* lone = sphere(single, Vec(0, 0, 0), 1);
        ShellNode* mover = movingSide ? row : single;
        ShellNode* other = movingSide ? single : row;
        ASSERT_EQ(test(mover, other, Vec(10, 0, 0)), kSweepContact);
        EXPECT_NEAR(time, 0.3f, 1e-6f);
        EXPECT_EQ(movingSide ? hitA : hitB, brother);
        EXPECT_EQ(movingSide ? hitB : hitA, lone);
        (void)child;
    }
}

TEST_F(Sweep, AChildlessGroupReachedBelowOverlapsFromTheStart) {
    ShellNode* a = shell();
    group(a, Vec(0, 0, 0), groupVolume());
    ShellNode* b = shell(nullptr, Vec(100, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    EXPECT_EQ(test(a, b, Vec(1, 0, 0)), kSweepStartOverlap);
    EXPECT_EQ(time, -1.0f);
}

TEST_F(Sweep, ParentVolumesThatDoNotMeetPruneTheirChildren) {
    ShellNode* a = shell();
    CollisionNode* around = sphere(a, Vec(0, 0, 0), 0.5f);
    around->firstVolume = boxVolume(Vec(0, 0, 0), Vec(1, 1, 1));
    ShellNode* b = shell(nullptr, Vec(0, 1.8f, 10));
    sphere(b, Vec(0, 0, 0), 1);
    // The box would brush the sphere; its bounding sphere passes by.
    EXPECT_EQ(test(a, b, Vec(0, 0, 20)), kSweepNone);
    around->radius = 2;
    ASSERT_EQ(test(a, b, Vec(0, 0, 20)), kSweepContact);
    EXPECT_NEAR(time, 0.4f, 1e-6f);
}

TEST_F(Sweep, TheSameNodeTwiceWritesNothing) {
    ShellNode* a = shell();
    sphere(a, Vec(0, 0, 0), 1);
    EXPECT_EQ(test(a, a, Vec(1, 0, 0)), -1);
    EXPECT_EQ(time, 7.0f);
    EXPECT_EQ(response.x, 7.0f);
}

TEST_F(Sweep, ALongRowOfBrothersNeedsNoDeepStack) {
    ShellNode* a = shell();
    sphere(a, Vec(0, 0, 0), 1);
    for (int i = 0; i < 100000; i++) shell(a);
    ShellNode* b = shell(nullptr, Vec(4, 0, 0));
    sphere(b, Vec(0, 0, 0), 1);
    ASSERT_EQ(test(a, b, Vec(4, 0, 0)), kSweepContact);
    EXPECT_FLOAT_EQ(time, 0.5f);
}

}  // namespace
