/*
 * Exercises AnimNode's keyframe tracks: inserting position and rotation keys in time order, and
 * evaluating them into a NodeTransform at one time or at a blend of two times. The evaluation
 * tests fill a target with marked(), call Evaluate or EvaluateBlend, then compare either the
 * interpolated values or, through untouched(), the marks a refused call must leave. A node's
 * length is set before evaluating, since times outside 0 to length are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <limits>
#include <string>

#include "scene/anim_node.h"
#include "scene/node_transform.h"
#include "scene/object_type.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes degrees because the checks compare angles in degrees; MakeRotateYMatrix wants radians, so
// 180 is passed as pi.
KQuat aboutY(float degrees) { return MakeRotateYMatrix(degrees * std::numbers::pi_v<float> / 180.0f).GetQuat(); }

// A target whose values show whether anything was written.
NodeTransform marked() {
    NodeTransform t;
    t.position.SetCoord(-7.0f, -7.0f, -7.0f);
    t.angles.SetCoord(11.0f, 12.0f, 13.0f);
    // Starts at 0 so that a 1 seen later can only come from the evaluation.
    t.dirty = 0;
    return t;
}

bool untouched(const NodeTransform& t) {
    // Exact comparison works because these small whole numbers have exact float values and an
    // unwritten field keeps its bits.
    return t.position.x == -7.0f && t.position.y == -7.0f && t.angles.x == 11.0f &&
           t.angles.y == 12.0f && t.angles.z == 13.0f && t.dirty == 0;
}

// Puts a space after each time, so one string comparison covers both the order and the number of
// keys.
std::string times(const AnimNode& a) {
    std::string s;
    for (const PositionKey& k : a.positionKeys) s += std::to_string(k.time) + " ";
    return s;
}

TEST(AnimNode, KeysInsertInTimeOrderAndRefuseDuplicates) {
    AnimNode a(nullptr);
    EXPECT_EQ(a.type, kObjAnim);
    // The order 10, 0, 5 covers an insertion into an empty list, one at the front and one between
    // two keys.
    EXPECT_TRUE(a.AddPositionKey(10, KVector3(10, 0, 0)));
    EXPECT_TRUE(a.AddPositionKey(0, KVector3(0, 0, 0)));
    EXPECT_TRUE(a.AddPositionKey(5, KVector3(5, 0, 0)));
    // The refused keys carry x = 99, so a duplicate that replaced the stored key would show in the
    // position checks below.
    EXPECT_FALSE(a.AddPositionKey(10, KVector3(99, 0, 0)));
    EXPECT_FALSE(a.AddPositionKey(0, KVector3(99, 0, 0)));
    EXPECT_EQ(times(a), "0 5 10 ");
    EXPECT_EQ(a.positionKeys[2].position.x, 10.0f);
    EXPECT_EQ(a.positionKeys[0].position.x, 0.0f);
    EXPECT_EQ(a.firstPositionTime, 0);
    EXPECT_EQ(a.lastPositionTime, 10);
    // The rotation track keeps its own times.
    EXPECT_EQ(a.firstRotationTime, 100000000);
    // An empty track has its first time far above its last. The first key replaces both, which is
    // why time 3 becomes first and last below.
    EXPECT_EQ(a.lastRotationTime, 0);
    EXPECT_TRUE(a.AddRotationKey(3, aboutY(10)));
    EXPECT_FALSE(a.AddRotationKey(3, aboutY(20)));
    EXPECT_EQ(a.rotationKeys.size(), 1u);
    EXPECT_EQ(a.firstRotationTime, 3);
    EXPECT_EQ(a.lastRotationTime, 3);
}

TEST(AnimNode, PositionAtTimes) {
    AnimNode a(nullptr);
    a.length = 10;
    a.AddPositionKey(0, KVector3(0, 0, 0));
    a.AddPositionKey(4, KVector3(4, 8, -4));
    // Uneven gaps show that the fraction is taken within the segment: at time 7 it is (7 - 4) /
    // (10 - 4) = 0.5, so y falls from 8 halfway to 0, giving 4.
    a.AddPositionKey(10, KVector3(10, 0, 0));
    // Both ends of the length are in range, and -0.0 equals 0, so it plays. NaN compares false
    // with everything, so a check that only looked for t < 0 or t > length would let it through.
    struct Case {
        float t;
        bool played;
        float x, y;
    } cases[] = {
        {0.0f, true, 0, 0},   {2.0f, true, 2, 4},   {4.0f, true, 4, 8},   {7.0f, true, 7, 4},
        {10.0f, true, 10, 0}, {10.5f, false, 0, 0}, {-1.0f, false, 0, 0}, {-0.0f, true, 0, 0},
        {kNaN, false, 0, 0},  {kInf, false, 0, 0},  {-kInf, false, 0, 0},
    };
    for (const Case& c : cases) {
        NodeTransform t = marked();
        EXPECT_EQ(a.Evaluate(&t, c.t, kAnimPosition | kAnimRotation), c.played) << c.t;
        if (!c.played) {
            EXPECT_TRUE(untouched(t)) << c.t;
            continue;
        }
        EXPECT_FLOAT_EQ(t.position.x, c.x) << c.t;
        EXPECT_FLOAT_EQ(t.position.y, c.y) << c.t;
        EXPECT_EQ(t.dirty, 1) << c.t;
        // No rotation keys: the angles keep their values.
        EXPECT_EQ(t.angles.y, 12.0f) << c.t;
    }
    EXPECT_FALSE(a.Evaluate(nullptr, 1.0f, kAnimPosition));
}

TEST(AnimNode, SingleKeyAndZeroLength) {
    AnimNode a(nullptr);
    a.length = 8;
    // One key has no neighbour to interpolate with, so its value must hold before, at and after
    // time 4.
    a.AddPositionKey(4, KVector3(1, 2, 3));
    for (float t : {0.0f, 1.5f, 4.0f, 6.25f, 8.0f}) {
        NodeTransform n = marked();
        ASSERT_TRUE(a.Evaluate(&n, t, kAnimPosition)) << t;
        EXPECT_EQ(n.position.x, 1.0f) << t;
        EXPECT_EQ(n.position.z, 3.0f) << t;
    }
    // With length 0 only time 0 is in range, though the key itself sits at 4.
    a.length = 0;
    NodeTransform n = marked();
    EXPECT_TRUE(a.Evaluate(&n, 0.0f, kAnimPosition));
    // Marked again because the successful call above has written to it.
    n = marked();
    EXPECT_FALSE(a.Evaluate(&n, 0.001f, kAnimPosition));
    EXPECT_TRUE(untouched(n));
}

TEST(AnimNode, FlagsChooseTheTracks) {
    AnimNode a(nullptr);
    a.length = 10;
    a.AddPositionKey(0, KVector3(5, 5, 5));
    a.AddRotationKey(0, aboutY(30));
    // Bit 1 selects position and bit 2 rotation; -1 sets every bit, so unknown bits must not
    // disturb the result. With flags 0 the call still succeeds but writes nothing, and dirty stays
    // 0.
    struct Case {
        int flags;
        bool position, angles;
    } cases[] = {
        {0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {-1, true, true}};
    for (const Case& c : cases) {
        NodeTransform t = marked();
        ASSERT_TRUE(a.Evaluate(&t, 1.0f, c.flags));
        EXPECT_EQ(t.position.x == 5.0f, c.position) << c.flags;
        // The angle goes through a quaternion and back, so it needs a tolerance; the mark of 12 is
        // far enough from 30 to tell the cases apart.
        EXPECT_EQ(std::fabs(t.angles.y - 30.0f) < 1e-3f, c.angles) << c.flags;
        EXPECT_EQ(t.dirty, c.position || c.angles ? 1 : 0) << c.flags;
    }
}

TEST(AnimNode, RotationSlerpsBetweenKeys) {
    AnimNode a(nullptr);
    a.length = 10;
    a.AddRotationKey(0, aboutY(90));
    a.AddRotationKey(10, aboutY(180));
    NodeTransform t = marked();
    ASSERT_TRUE(a.Evaluate(&t, 5.0f, kAnimRotation));
    // A turn of 135 about Y could also be written as angles (180, 45, 180); zero x and z pin down
    // the plain form.
    EXPECT_NEAR(t.angles.x, 0.0f, 1e-3f);
    EXPECT_NEAR(t.angles.y, 135.0f, 1e-3f);
    EXPECT_NEAR(t.angles.z, 0.0f, 1e-3f);
    EXPECT_EQ(t.position.x, -7.0f);
}

TEST(AnimNode, BlendOfTwoTimes) {
    AnimNode a(nullptr);
    a.length = 10;
    a.AddPositionKey(0, KVector3(0, 0, 0));
    // x equals the time, y is twice x and the angle is ten times the time, so results can be read
    // off: times 2 and 8 blended by 0.5 give x = 5, y = 10 and angle 50.
    a.AddPositionKey(10, KVector3(10, 20, 0));
    a.AddRotationKey(0, aboutY(0));
    a.AddRotationKey(10, aboutY(100));
    // A blend outside 0 to 1 is clamped, infinities included, but a NaN blend is refused. Both
    // times must be in range.
    struct Case {
        float t1, t2, b;
        bool played;
        float x, angle;
    } cases[] = {
        {2, 8, -0.5f, true, 2, 20}, {2, 8, 0.0f, true, 2, 20},    {2, 8, 0.5f, true, 5, 50},
        {2, 8, 1.0f, true, 8, 80},  {2, 8, 2.0f, true, 8, 80},    {2, 11, 0.5f, false, 0, 0},
        {-1, 8, 0.5f, false, 0, 0}, {kNaN, 8, 0.5f, false, 0, 0}, {2, kNaN, 0.5f, false, 0, 0},
        {2, 8, kNaN, false, 0, 0},  {2, 8, kInf, true, 8, 80},    {2, 8, -kInf, true, 2, 20},
    };
    for (const Case& c : cases) {
        NodeTransform t = marked();
        EXPECT_EQ(a.EvaluateBlend(&t, c.t1, c.t2, c.b, kAnimPosition | kAnimRotation), c.played)
            << c.t1 << " " << c.t2 << " " << c.b;
        if (!c.played) {
            // With times 2 and 11 the first is valid and the second is not, so nothing from the
            // first may have been written.
            EXPECT_TRUE(untouched(t));
            continue;
        }
        EXPECT_NEAR(t.position.x, c.x, 1e-5f) << c.b;
        EXPECT_NEAR(t.position.y, 2 * c.x, 1e-5f) << c.b;
        EXPECT_NEAR(t.angles.y, c.angle, 1e-3f) << c.b;
    }
    // Out-of-range blends give exactly the values at the chosen time.
    NodeTransform low = marked(), at2 = marked();
    a.EvaluateBlend(&low, 2, 8, -0.5f, kAnimPosition | kAnimRotation);
    a.Evaluate(&at2, 2, kAnimPosition | kAnimRotation);
    EXPECT_EQ(low.position.x, at2.position.x);
    EXPECT_EQ(low.angles.y, at2.angles.y);
    EXPECT_FALSE(a.EvaluateBlend(nullptr, 1, 2, 0.5f, kAnimPosition));
}

// Keys copied in without the insertions: the cached first and last times may
// not match them. The search must still stay within the list.
TEST(AnimNode, LookupStaysInsideTheKeysWhateverTheCachedTimes) {
    AnimNode a(nullptr);
    a.length = 40;
    a.positionKeys.push_back({5, KVector3(5, 0, 0)});
    a.positionKeys.push_back({10, KVector3(10, 0, 0)});
    // These times claim a wider span than the keys at 5 and 10, so 2 and 20 lie inside the cached
    // range but outside the list. They must take the nearest end key, while 7.5 still
    // interpolates.
    a.firstPositionTime = -5;
    a.lastPositionTime = 50;
    struct Case {
        float t, x;
    } cases[] = {{2.0f, 5.0f}, {7.5f, 7.5f}, {10.0f, 10.0f}, {20.0f, 10.0f}, {40.0f, 10.0f}};
    for (const Case& c : cases) {
        NodeTransform t = marked();
        ASSERT_TRUE(a.Evaluate(&t, c.t, kAnimPosition));
        EXPECT_FLOAT_EQ(t.position.x, c.x) << c.t;
    }
}

}  // namespace
