// The transform natives through a script's eyes: positions in hundredths
// with z reversed, angles in 65536ths of a turn (radians for the F forms)
// given about Y first, scales in hundredths, ranges squared, and motions and
// turns about the node's own axes or its father's.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_support.h"

namespace {

using namespace scene_test;

// A float as an F answer carries it: bit 0 of its bits cleared.
Val F(float x) { return Val(tark::FloatOf(tark::FloatValue(x))); }
using testing_support::ints;
using testing_support::floats;

void expectVector(const KVector3& v, float x, float y, float z, const char* what,
                  double tolerance = 1e-5) {
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

class TransformNatives : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        node_ = shell("N");
        session()->treeChanged = 0;
    }
    void TearDown() override {
        node_ = Root();
        SceneFixture::TearDown();
    }
    Val set(const char* native, Val v) { return answer(native, {S(), H(node_), v}); }
    Val get(const char* native) { return answer(native, {S(), H(node_)}); }
    NodeTransform& t() { return object(node_)->transform; }

    Root node_;
};

TEST_F(TransformNatives, PositionsAreHundredthsWithZReversed) {
    struct Case {
        const char* setter;
        Val value;
        float x, y, z;  // stored, engine units
        Val asInts;
    } cases[] = {
        {"M3setObjVec", ints(0, 0, 100), 0.0f, 0.0f, -1.0f, ints(0, 0, 100)},
        {"M3setObjVec", ints(250, -50, -30), 2.5f, -0.5f, 0.3f, ints(250, -50, -30)},
        {"M3setObjVecF", floats(0.0f, 0.0f, 100.0f), 0.0f, 0.0f, -1.0f, ints(0, 0, 100)},
        // Halves round toward plus infinity.
        {"M3setObjVecF", floats(1.5f, 0.0f, 0.0f), 0.015f, 0.0f, 0.0f, ints(2, 0, 0)},
        {"M3setObjVecF", floats(-1.5f, 0.0f, 0.0f), -0.015f, 0.0f, 0.0f, ints(-1, 0, 0)},
        {"M3setObjVecF", floats(0.0f, 0.0f, -2.5f), 0.0f, 0.0f, 0.025f, ints(0, 0, -2)},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.setter) + " " + c.value.str();
        t().dirty = 0;
        EXPECT_EQ(set(c.setter, c.value), Val(0)) << what;
        expectVector(t().position, c.x, c.y, c.z, what.c_str());
        EXPECT_EQ(t().dirty, 1) << what;
        EXPECT_EQ(get("M3getObjVec"), c.asInts) << what;
    }
    EXPECT_EQ(set("M3setObjVec", ints(0, 0, 100)), Val(0));
    EXPECT_EQ(get("M3getObjVecF"), floats(0.0f, 0.0f, 100.0f));
    EXPECT_EQ(set("M3setObjVecF", floats(12.5f, -3.5f, 7.75f)), Val(0));
    EXPECT_EQ(get("M3getObjVecF"), Val::tuple({F(12.5f), F(-3.5f), F(7.75f)}));
    // No session flag: the next frame only needs the dirty local matrix.
    EXPECT_EQ(session()->treeChanged, 0);
}

TEST_F(TransformNatives, AngleTriplesTurnAboutYFirst) {
    // 16384 is a quarter turn, given about Y, then X, then Z.
    EXPECT_EQ(set("M3setObjAng", ints(16384, 0, 0)), Val(0));
    expectVector(t().angles, 0.0f, 90.0f, 0.0f, "quarter turn about Y");
    EXPECT_EQ(get("M3getObjAng"), ints(16384, 0, 0));
    EXPECT_EQ(get("M3getObjAngF"), Val::tuple({F(1.5707964f), F(0.0f), F(0.0f)}));

    EXPECT_EQ(set("M3setObjAng", ints(8192, -16384, 32768)), Val(0));
    expectVector(t().angles, -90.0f, 45.0f, 180.0f, "mixed");
    EXPECT_EQ(get("M3getObjAng"), ints(8192, -16384, 32768));

    // Angles are stored as given, beyond a turn too.
    EXPECT_EQ(set("M3setObjAng", ints(70000, 0, -70000)), Val(0));
    EXPECT_EQ(get("M3getObjAng"), ints(70000, 0, -70000));

    EXPECT_EQ(set("M3setObjAngF", floats(0.0f, 3.14159265f, -1.57079633f)), Val(0));
    expectVector(t().angles, 180.0f, 0.0f, -90.0f, "radians", 1e-4);
    EXPECT_EQ(get("M3getObjAng"), ints(0, 32768, -16384));

    // The local matrix the next frame builds turns the engine -z (the
    // script's +z) toward engine -x for a quarter turn about Y.
    EXPECT_EQ(set("M3setObjAng", ints(16384, 0, 0)), Val(0));
    t().Update();
    expectVector(RotateVector(t().localMatrix, KVector3(0.0f, 0.0f, -1.0f)), -1.0f, 0.0f, 0.0f,
                 "turned axis");
}

TEST_F(TransformNatives, ScalesAreHundredths) {
    struct Case {
        const char* setter;
        Val value;
        float stored;
        int asInt;
    } cases[] = {
        {"M3setObjScale", Val(150), 1.5f, 150},     {"M3setObjScale", Val(0), 0.0f, 0},
        {"M3setObjScale", Val(-2), -0.02f, -2},     {"M3setObjScaleF", Val(250.0f), 2.5f, 250},
        {"M3setObjScaleF", Val(-1.0f), -0.01f, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.setter) + " " + c.value.str();
        EXPECT_EQ(set(c.setter, c.value), Val(0)) << what;
        EXPECT_FLOAT_EQ(t().scale, c.stored) << what;
        EXPECT_EQ(get("M3getObjScale"), Val(c.asInt)) << what;
    }
    // The integer -1 reads as nil.
    EXPECT_TRUE(set("M3setObjScale", Val(-1)).isNil());
    EXPECT_FLOAT_EQ(t().scale, -0.01f);
    EXPECT_EQ(set("M3setObjScaleF", Val(75.0f)), Val(0));
    EXPECT_EQ(get("M3getObjScaleF"), F(75.0f));
}

// Script integers hold 31 bits: an answer beyond them saturates instead of
// wrapping, infinities go to the nearer end, and NaN answers nil.
TEST_F(TransformNatives, IntegerAnswersSaturateAtTheScriptRange) {
    constexpr int kMax = (1 << 30) - 1, kMin = -(1 << 30);
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char* setter;
        Val value;
        const char* getter;
        Val want;
    } cases[] = {
        {"M3setObjVecF", floats(1.0e9f, -1.0e9f, 0.0f), "M3getObjVec",
         ints(1000000000, -1000000000, 0)},
        {"M3setObjVecF", floats(1.1e9f, -1.1e9f, 1.1e9f), "M3getObjVec", ints(kMax, kMin, kMax)},
        {"M3setObjVecF", floats(inf, -inf, inf), "M3getObjVec", ints(kMax, kMin, kMax)},
        {"M3setObjVecF", floats(nan, 5.0f, 0.0f), "M3getObjVec", Val::tuple({Val::nil(), 5, 0})},
        {"M3setObjScaleF", Val(3.0e9f), "M3getObjScale", Val(kMax)},
        {"M3setObjScaleF", Val(-inf), "M3getObjScale", Val(kMin)},
        {"M3setObjScaleF", Val(nan), "M3getObjScale", Val::nil()},
        {"M3setObjAngF", floats(1.0e30f, 0.0f, -1.0e30f), "M3getObjAng", ints(kMax, 0, kMin)},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.setter) + " " + c.value.str();
        EXPECT_EQ(set(c.setter, c.value), Val(0)) << what;
        EXPECT_EQ(get(c.getter).str(), c.want.str()) << what;
    }
    // Two nodes 2.2e9 hundredths apart are as far apart as an answer can say.
    Root other = shell("other");
    EXPECT_EQ(set("M3setObjScale", Val(100)), Val(0));
    EXPECT_EQ(set("M3setObjAng", ints(0, 0, 0)), Val(0));
    EXPECT_EQ(set("M3setObjVecF", floats(1.1e9f, 0.0f, 0.0f)), Val(0));
    EXPECT_EQ(answer("M3setObjVecF", {S(), H(other), floats(-1.1e9f, 0.0f, 0.0f)}), Val(0));
    EXPECT_EQ(answer("M3distance", {S(), H(node_), H(other)}).str(), Val(kMax).str());
}

TEST_F(TransformNatives, RangesAreStoredSquaredWithAnInfiniteFarMark) {
    const Val infinity = Val::word(machine().constant("RANGE_INFINITY"));
    EXPECT_EQ(answer("KTest", {infinity}), Val(-10));
    EXPECT_EQ(set("M3setObjRange", Val::tuple({100, infinity})), Val(0));
    EXPECT_FLOAT_EQ(object(node_)->nearRangeSquared, 1.0f);
    EXPECT_EQ(object(node_)->farRangeSquared, -10.0f);
    EXPECT_EQ(get("M3getObjRange"), Val::tuple({100, -10}));
    EXPECT_EQ(get("M3getObjRangeF"), Val::tuple({100.0f, -20.0f}));

    EXPECT_EQ(set("M3setObjRange", Val::tuple({300, 500})), Val(0));
    EXPECT_FLOAT_EQ(object(node_)->nearRangeSquared, 9.0f);
    EXPECT_FLOAT_EQ(object(node_)->farRangeSquared, 25.0f);
    EXPECT_EQ(get("M3getObjRange"), Val::tuple({300, 500}));
    // Refused ranges leave both as they were.
    for (const Val& bad : {Val::tuple({100, -5}), Val::tuple({-1, 500}), Val::tuple({-10, 500})}) {
        EXPECT_TRUE(set("M3setObjRange", bad).isNil()) << bad.str();
        EXPECT_EQ(get("M3getObjRange"), Val::tuple({300, 500})) << bad.str();
    }

    // The float form counts whole hundredths; its infinite mark is -20 and
    // everything that truncates to it.
    EXPECT_EQ(set("M3setObjRangeF", Val::tuple({150.9f, 99.9f})), Val(0));
    EXPECT_EQ(get("M3getObjRange"), Val::tuple({150, 99}));
    const float stored = object(node_)->farRangeSquared;
    EXPECT_EQ(set("M3setObjRange", Val::tuple({150, 99})), Val(0));
    EXPECT_EQ(object(node_)->farRangeSquared, stored);
    const Val infinityF = Val::word(machine().constant("RANGE_INFINITY_F"));
    for (const Val& far : {infinityF, Val(-20.9f)}) {
        EXPECT_EQ(set("M3setObjRangeF", Val::tuple({0.0f, far})), Val(0)) << far.str();
        EXPECT_LT(object(node_)->farRangeSquared, 0.0f) << far.str();
        EXPECT_EQ(get("M3getObjRangeF"), Val::tuple({0.0f, -20.0f})) << far.str();
    }
    for (const Val& far : {Val(-19.9f), Val(-21.0f), Val(-10.0f), Val(3e10f)}) {
        EXPECT_TRUE(set("M3setObjRangeF", Val::tuple({0.0f, far})).isNil()) << far.str();
    }
    // The integer mark given to the float form is a NaN there: refused.
    EXPECT_TRUE(set("M3setObjRangeF", Val::tuple({Val(0.0f), infinity})).isNil());
    EXPECT_LT(object(node_)->farRangeSquared, 0.0f);
}

TEST_F(TransformNatives, MotionsAlongTheNodesOwnAxesOrItsFathers) {
    // Turned a quarter about Y, the node's script +z (engine -z) is the
    // father's engine -x.
    struct Case {
        const char* native;
        Val motion;
        float dx, dy, dz;  // in the father's frame, engine units
    } cases[] = {
        {"M3movObj", ints(0, 0, 100), -1.0f, 0.0f, 0.0f},
        {"M3movObjF", floats(0.0f, 0.0f, 100.0f), -1.0f, 0.0f, 0.0f},
        {"M3movObj", ints(100, 0, 0), 0.0f, 0.0f, -1.0f},
        {"M3movObj", ints(0, 50, 0), 0.0f, 0.5f, 0.0f},
        {"M3movObjExt", ints(0, 0, 100), 0.0f, 0.0f, -1.0f},
        {"M3movObjExtF", floats(100.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f},
    };
    for (float scale : {1.0f, 3.0f, -2.0f}) {
        for (const Case& c : cases) {
            const std::string what =
                std::string(c.native) + " " + c.motion.str() + " at scale " + std::to_string(scale);
            t().position.SetCoord(1.0f, 2.0f, 3.0f);
            t().angles.SetCoord(0.0f, 90.0f, 0.0f);
            t().scale = scale;
            t().dirty = 1;
            EXPECT_EQ(set(c.native, c.motion), Val(0)) << what;
            // The scale does not lengthen the motion.
            expectVector(t().position, 1.0f + c.dx, 2.0f + c.dy, 3.0f + c.dz, what.c_str());
            expectVector(t().angles, 0.0f, 90.0f, 0.0f, what.c_str());
            EXPECT_EQ(t().dirty, 1) << what;
        }
    }
}

TEST_F(TransformNatives, TurnsAboutTheNodesOwnAxesGiveCanonicalAngles) {
    EXPECT_EQ(set("M3setObjAng", ints(16384, 0, 0)), Val(0));
    // A quarter turn about the own X after the quarter turn about Y is
    // RotY(90)·RotX(90).
    EXPECT_EQ(set("M3rotateObj", ints(0, 16384, 0)), Val(0));
    t().Update();
    const KMatrix want =
        MatrixProduct(MakeRotateYMatrix(1.5707964f), MakeRotateXMatrix(1.5707964f));
    for (int i = 0; i < 16; i++) EXPECT_NEAR(t().localMatrix.m[i], want.m[i], 1e-5) << i;

    // Four quarter turns come back, the angles kept within their ranges.
    EXPECT_EQ(set("M3setObjAng", ints(4096, 2048, 1024)), Val(0));
    t().Update();
    const KMatrix first = t().localMatrix;
    for (int turn = 1; turn <= 4; turn++) {
        EXPECT_EQ(set(turn % 2 ? "M3rotateObj" : "M3rotateObjF",
                      turn % 2 ? ints(16384, 0, 0) : floats(1.5707964f, 0.0f, 0.0f)),
                  Val(0));
        EXPECT_GE(t().angles.x, -90.0f);
        EXPECT_LE(t().angles.x, 90.0f);
        for (float a : {t().angles.y, t().angles.z}) {
            EXPECT_GE(a, -180.0f);
            EXPECT_LE(a, 180.0f);
        }
    }
    t().Update();
    for (int i = 0; i < 16; i++) EXPECT_NEAR(t().localMatrix.m[i], first.m[i], 1e-4) << i;

    // Turns added to the angles are never brought into a range.
    EXPECT_EQ(set("M3setObjAng", ints(0, 0, 0)), Val(0));
    for (int turn = 0; turn < 4; turn++) {
        EXPECT_EQ(set("M3rotateObjExt", ints(16384, 0, 0)), Val(0));
    }
    EXPECT_FLOAT_EQ(t().angles.y, 360.0f);
    EXPECT_EQ(set("M3rotateObjExtF", floats(0.0f, 3.14159265f, 0.0f)), Val(0));
    expectVector(t().angles, 180.0f, 360.0f, 0.0f, "added radians", 1e-4);
    EXPECT_EQ(get("M3getObjAng"), ints(65536, 32768, 0));
}

TEST_F(TransformNatives, AScaleOfZeroKeepsMotionsAndTurnsFinite) {
    // With no rotation left in the local matrix, the stored angles give it.
    for (const Val& scale : {Val(0), Val(0.0f), Val(1e-40f)}) {
        const bool floatScale = scale.kind() == Val::Kind::Float;
        ASSERT_EQ(set(floatScale ? "M3setObjScaleF" : "M3setObjScale", scale), Val(0));
        t().position.SetNull();
        t().angles.SetCoord(0.0f, 90.0f, 0.0f);
        EXPECT_EQ(set("M3movObj", ints(0, 0, 100)), Val(0)) << scale.str();
        expectVector(t().position, -1.0f, 0.0f, 0.0f, "moved");
        EXPECT_EQ(set("M3rotateObj", ints(16384, 0, 0)), Val(0)) << scale.str();
        EXPECT_FLOAT_EQ(std::fabs(t().angles.y), 180.0f) << scale.str();
        EXPECT_EQ(get("M3getObjVec"), ints(-100, 0, 0)) << scale.str();
    }
}

}  // namespace
