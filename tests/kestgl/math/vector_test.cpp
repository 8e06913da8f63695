/*
 * Checks the small vector types: normalising, conversion between sizes, indexing, transformation
 * by a matrix, arithmetic, memory alignment and colour packing. Inputs are mostly small whole
 * numbers or halves, so results are exact and equality can be demanded. The transform tests treat
 * a vector as a row multiplied by the matrix, with the translation in the last row, and repeat
 * each transform with input and output being the same object.
 */
#include <cstdint>
#include <vector>

#include "math/colour.h"
#include "math/kmatrix.h"
#include "math/kuv.h"
#include "math/kvector.h"
#include "math_support.h"

namespace {

using namespace mathtest;

// The cases place the cut-off between lengths 9e-7 and 2e-6: shorter vectors come back as they
// were, which also keeps the zero vector from being divided by zero.
TEST(KVectorNormalize, UnitLengthOrUnchangedWhenTooShort) {
    struct Case {
        KVector3 in, want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{5e-7f, 0, 0}, {5e-7f, 0, 0}},
        {{0, -9e-7f, 0}, {0, -9e-7f, 0}}, {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2e-6f, 0}, {0, -1, 0}},     {{1, 1, 1}, {0.57735027f, 0.57735027f, 0.57735027f}},
    };
    for (const Case& c : cases) {
        KVector3 v = c.in;
        KVector3& ret = v.Normalize();
        // The returned reference is the vector itself, not a copy.
        EXPECT_EQ(&ret, &v);
        ExpectVec(v, c.want.x, c.want.y, c.want.z, 1e-7, "normalize");
    }
    // w counts towards the length of a four-component vector: sqrt(9 + 16) = 5, giving 0.6 and
    // 0.8.
    KVector4 v4(0, 3, 0, 4);
    v4.Normalize();
    EXPECT_NEAR(v4.y, 0.6, 1e-7);
    EXPECT_NEAR(v4.w, 0.8, 1e-7);
    KVector4 tiny(1e-7f, 0, 0, 1e-7f);
    tiny.Normalize();
    EXPECT_EQ(tiny.x, 1e-7f);
    EXPECT_EQ(KVector4(1, 2, 2, 4).Length(), 5.0f);
    EXPECT_EQ(KVector3(2, 3, 6).Length(), 7.0f);
    EXPECT_EQ(KVector4(1, 2, 2, 4).SqLength(), 25.0f);
}

TEST(KVectorConversions, WhatEachAssignmentKeeps) {
    // Starts at 9 so that the zero in w must come from the assignment. With w = 0 the result
    // transforms as a direction, not as a point.
    KVector4 v4(9, 9, 9, 9);
    v4 = KVector3(1, 2, 3);
    EXPECT_EQ(v4.w, 0.0f);
    EXPECT_EQ(v4.z, 3.0f);

    KVector3 v3(7, 7, 7);
    v3 = KVector4(4, 5, 6, 8);
    ExpectVec(v3, 4, 5, 6, 0, "w dropped");

    KUV uv;
    uv = KVector3(1, 2, 3);
    EXPECT_EQ(uv.u, 1.0f);
    EXPECT_EQ(uv.v, 2.0f);
    uv = KVector4(5, 6, 7, 8);
    EXPECT_EQ(uv.u, 5.0f);
    EXPECT_EQ(uv.v, 6.0f);
    // Traced for u: 5 + 1 = 6, doubled to 12, less 0.5 is 11.5.
    uv += KUV(1, 1);
    uv *= 2.0f;
    uv -= KUV(0.5f, 0.5f);
    EXPECT_EQ(uv.u, 11.5f);
    EXPECT_EQ(uv.v, 13.5f);
    uv.SetNull();
    EXPECT_EQ(uv.u, 0.0f);
}

TEST(KVectorConversions, IndexingStaysInsideTheVector) {
    KVector4 v(1, 2, 3, 4);
    const KVector4& cv = v;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cv[i], static_cast<float>(i + 1));
    v(2) = 30;
    EXPECT_EQ(v.z, 30.0f);
    // Indexes wrap round at both ends. A plain remainder would not do for the second check, since
    // -1 % 4 is -1 in C++.
    EXPECT_EQ(&v[4], &v.x);
    EXPECT_EQ(&v[-1], &v.w);
}

TEST(KVectorTransform, PointsMoveDirectionsDoNot) {
    const KMatrix t = MakeTranslateMatrix(5, 6, 7);
    KVector3 p(1, 2, 3);
    // A three-component vector is taken as a point, as if w were 1, so the translation is added in
    // full.
    p *= t;
    ExpectVec(p, 6, 8, 10, 0, "point");

    KVector4 point(1, 2, 3, 1), dir(1, 2, 3, 0);
    point *= t;
    dir *= t;
    EXPECT_EQ(point.x, 6.0f);
    EXPECT_EQ(point.z, 10.0f);
    EXPECT_EQ(point.w, 1.0f);
    EXPECT_EQ(dir.x, 1.0f);
    EXPECT_EQ(dir.z, 3.0f);
    EXPECT_EQ(dir.w, 0.0f);
}

TEST(KVectorTransform, InPlaceTransformsReadEverythingFirst) {
    // A matrix that mixes every component into every other one.
    KMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const KVector4 v(1, -1, 2, 0.5f);
    KVector4 separate;
    TransformVector4(m, v, separate);
    // x takes the first column, elements 0, 4, 8 and 12: 1·1 - 1·5 + 2·9 + 0.5·13 = 20.5.
    EXPECT_EQ(separate.x, 1 - 5 + 18 + 6.5f);
    EXPECT_EQ(separate.w, 4 - 8 + 24 + 8.0f);
    KVector4 same = v;
    // Output and input are one object here. If x were stored before y was computed, y would be
    // built from 20.5 instead of 1.
    TransformVector4(m, same, same);
    KVector4 op = v;
    op *= m;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(same[i], separate[i]) << i;
        EXPECT_EQ(op[i], separate[i]) << i;
    }

    const KVector3 p(1, -1, 2);
    const KVector3 want = TransformPoint(m, p);
    // The last term is the whole 13, not 6.5, because a point's implied w is 1.
    EXPECT_EQ(want.x, 1 - 5 + 18 + 13.0f);
    KVector3 inPlace = p;
    TransformPointInto(m, inPlace, inPlace);
    ExpectVec(inPlace, want.x, want.y, want.z, 0, "out = v");
    KVector3 op3 = p;
    op3 *= m;
    ExpectVec(op3, want.x, want.y, want.z, 0, "*=");

    KVector3 out;
    out.pad = 42.0f;
    TransformPointInto(m, p, out);
    EXPECT_EQ(out.pad, 42.0f);  // the fourth word is not written
    ExpectVec(out, want.x, want.y, want.z, 0, "out");
}

TEST(KVectorHelpers, SumsDifferencesScaleAndDot) {
    const KVector3 a(1, 2, 3), b(-4, 5, 0.5f);
    ExpectVec(AddVector3(a, b), -3, 7, 3.5, 0, "add");
    ExpectVec(SubVector3(a, b), 5, -3, 2.5, 0, "sub");
    ExpectVec(ScaleVector3(-2, a), -2, -4, -6, 0, "scale");
    EXPECT_EQ(DotVector3(a, b), -4 + 10 + 1.5f);
    KVector3 c = a;
    c += b;
    c -= KVector3(1, 1, 1);
    c *= 2;
    ExpectVec(c, -8, 12, 5, 0, "compound");
    EXPECT_EQ(c.SqLength(), 64 + 144 + 25.0f);
    c.SetNull();
    ExpectVec(c, 0, 0, 0, 0, "null");
}

TEST(KVectorLayout, ArraysOfVectorsAndQuaternionsAreAligned) {
    // Several elements test the stride as well as the start: with 12 bytes per vector, the second
    // would sit at offset 12.
    std::vector<KVector3> vs(5);
    std::vector<KQuat> qs(3);
    for (const KVector3& v : vs) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&v) % 16, 0u);
    for (const KQuat& q : qs) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&q.y) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&q.w) % 16, 0u);
    }
}

// Arguments run b, g, r from the high byte down, so 0x11, 0x22, 0x33 pack to 0x112233.
TEST(PackedColour, RedInTheLowByte) {
    struct Case {
        std::uint8_t b, g, r;
        PackedColour word;
    } cases[] = {
        {0x11, 0x22, 0x33, 0x112233}, {0xFF, 0, 0, 0xFF0000}, {0, 0, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFFFFFF}, {0, 0x80, 0, 0x8000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackColour(c.b, c.g, c.r), c.word);
        // Set to 1, a value found in none of the cases, so that a channel expected to be 0 proves
        // it was written.
        std::uint8_t b = 1, g = 1, r = 1;
        // The top byte never reaches the results.
        UnpackColour(c.word | static_cast<PackedColour>(0xFF000000u), &b, &g, &r);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(r, c.r);
    }
    std::uint8_t r = 0;
    // Channels passed as null are skipped, so a caller can ask for one alone; the low byte of
    // 0x123456 is 0x56.
    UnpackColour(0x123456, nullptr, nullptr, &r);
    EXPECT_EQ(r, 0x56);
}

}  // namespace
