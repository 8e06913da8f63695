// The animation key natives: animation nodes evaluated into their fathers'
// transforms, laid by name onto other trees, one source or two blended.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "math/kquat.h"
#include "scene/anim_node.h"
#include "scene/shell_node.h"
#include "scene_support.h"
#include "support/small_stack_support.h"

namespace {

using namespace scene_test;

// Calls the scene's animation natives by name and checks what they write into a node's transform:
// position, angles and the dirty mark. The tests build small trees in which animation nodes hold
// timed keys. They then evaluate them into the fathers (the setAnimKey group) or into like-named
// nodes of a second tree (the applyAnimKey group), with one time or source or two blended. Many
// refused or unmatched calls still answer 0, so a test first places a known position and then
// looks whether it survived. The three flags are separate bits and are combined with |.
constexpr int kPos = 1, kAng = 2, kTop = 4;

struct PosKey {
    int time;
    float x, y, z;
};

// A quarter turn about Y.
KQuat quarterTurnY() { return KQuat(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)); }

// Fixture that builds the trees and wraps the natives. New nodes go in as first sons, so of two
// brothers the one created later comes earlier in the walk; several tests depend on that order.
class AnimNatives : public SceneFixture {
protected:
    // An animation node below father (as its first son) of that length and
    // with those position keys.
    Root anim(const char* name, const Root& father, int length, std::vector<PosKey> keys = {}) {
        auto* a = new AnimNode(session());
        a->SetName(name);
        a->length = length;
        for (const PosKey& k : keys) a->AddPositionKey(k.time, KVector3(k.x, k.y, k.z));
        return adopt(a, &father);
    }
    // The cast is unchecked, so the handle must come from anim() or sweep(), not from shell().
    AnimNode* animOf(const Root& h) { return static_cast<AnimNode*>(object(h)); }
    // The sweep of anim "arm" of length 100: (0, 0, 0) at 0, (10, 0, 0) at 100.
    Root sweep(const char* name, const Root& father) {
        // Between the two keys x is a tenth of the time, so time 50 gives x = 5 and time 30 gives
        // x = 3. The expected values in the tests below are read off this line.
        return anim(name, father, 100, {{0, 0, 0, 0}, {100, 10, 0, 0}});
    }
    NodeTransform& transform(const Root& h) { return object(h)->transform; }
    // Sets a known position and clears dirty, so that a later dirty of 1 can come only from the
    // native under test. The angles are left as they were.
    void place(const Root& h, float x, float y, float z) {
        transform(h).position = KVector3(x, y, z);
        transform(h).dirty = 0;
    }
    void expectAt(const Root& h, float x, float y, float z, const char* what = "") {
        const KVector3& p = transform(h).position;
        EXPECT_NEAR(p.x, x, 1e-4) << object(h)->name << " " << what;
        EXPECT_NEAR(p.y, y, 1e-4) << object(h)->name << " " << what;
        EXPECT_NEAR(p.z, z, 1e-4) << object(h)->name << " " << what;
    }
    Val setKey(const Root& h, Val t) { return answer("M3setAnimKey", {S(), H(h), t}); }
    Val apply(const Root& src, const Root& dst, Val t, Val flags) {
        return answer("M3applyAnimKey", {S(), H(src), H(dst), t, flags});
    }
    Val apply2(const Root& a, const Root& b, const Root& dst, Val ta, Val tb, Val f, Val flags) {
        return answer("M3applyAnimKey2", {S(), H(a), H(b), H(dst), ta, tb, f, flags});
    }
};

TEST_F(AnimNatives, SetKeyWritesEveryAnimationIntoItsFather) {
    Root m = shell("M");
    Root a = sweep("a", m);
    place(m, 0, 0, 0);
    // Half of the sweep gives x = 5. The write also has to raise dirty, which place() had just
    // cleared.
    EXPECT_EQ(setKey(m, 50), Val(0));
    expectAt(m, 5, 0, 0);
    EXPECT_EQ(transform(m).dirty, 1);
    // The animation node itself is the top: nothing below it to evaluate.
    place(m, 0, 0, 0);
    EXPECT_EQ(setKey(a, 50), Val(0));
    expectAt(m, 0, 0, 0);
    EXPECT_EQ(transform(m).dirty, 0);
    EXPECT_EQ(answer("M3setAnimKeyF", {S(), H(m), 25.0f}), Val(0));
    expectAt(m, 2.5f, 0, 0);
}

TEST_F(AnimNatives, TimesOutsideTheLengthWriteNothing) {
    Root m = shell("M");
    sweep("a", m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The float cases lie just outside 0..100 or are not finite. NaN needs its own case because
    // every ordered comparison with it is false, so a check written as t < 0 or t > length would
    // let it through.
    struct Case {
        const char* native;
        Val t;
    } cases[] = {
        {"M3setAnimKey", 150},        {"M3setAnimKey", -1},        {"M3setAnimKeyF", 100.5f},
        {"M3setAnimKeyF", -0.5f},     {"M3setAnimKeyF", Val(nan)}, {"M3setAnimKeyF", Val(inf)},
        {"M3setAnimKeyF", Val(-inf)},
    };
    for (const Case& c : cases) {
        place(m, 1, 2, 3);
        // An out-of-range time is not an error: the answer is 0, the same as for a successful
        // call. Position and dirty are therefore what tell the two apart.
        EXPECT_EQ(answer(c.native, {S(), H(m), c.t}), Val(0)) << c.native << c.t.str();
        expectAt(m, 1, 2, 3, c.t.str().c_str());
        EXPECT_EQ(transform(m).dirty, 0) << c.t.str();
    }
    // At the ends of the length.
    EXPECT_EQ(setKey(m, 100), Val(0));
    // Both ends belong to the range: time 100 gives the last key and time 0 the first.
    expectAt(m, 10, 0, 0);
    EXPECT_EQ(setKey(m, 0), Val(0));
    expectAt(m, 0, 0, 0);
    // Nil times are refused.
    for (const char* native : {"M3setAnimKey", "M3setAnimKeyF"}) {
        EXPECT_TRUE(answer(native, {S(), H(m), Val()}).isNil()) << native;
        // A string holding digits is refused like nil; it is not converted to a number.
        EXPECT_TRUE(answer(native, {S(), H(m), "50"}).isNil()) << native;
    }
}

TEST_F(AnimNatives, TwoTimesBlended) {
    Root m = shell("M");
    sweep("a", m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The integer native takes its factor as a byte scaled by 1/255: 128 gives about 0.502 and so
    // x of about 5.02, while 255 reaches the second time exactly. The float native takes the
    // factor directly. One bad time, such as 101 on a length of 100, cancels the whole write even
    // when the other time is valid.
    struct Case {
        const char* native;
        Val t1, t2, f;
        float x;  // nan: unchanged
    } cases[] = {
        {"M3setAnimKey2", 0, 100, 128, 10.0f * 128 * 0.003921569f},
        {"M3setAnimKey2", 0, 100, 0, 0.0f},
        {"M3setAnimKey2", 0, 100, 255, 10.0f},
        // Only the low eight bits count, and nil reads as -1, all ones.
        {"M3setAnimKey2", 0, 100, 256, 0.0f},
        {"M3setAnimKey2", 0, 100, Val(), 10.0f},
        {"M3setAnimKey2", 20, 100, 0, 2.0f},
        {"M3setAnimKey2", 0, 101, 128, nan},
        {"M3setAnimKey2F", 0.0f, 100.0f, 0.25f, 2.5f},
        {"M3setAnimKey2F", 0.0f, 100.0f, -1.0f, 0.0f},
        {"M3setAnimKey2F", 0.0f, 100.0f, 2.0f, 10.0f},
        // Beyond 0..1 the factor picks one time, infinite factors too.
        {"M3setAnimKey2F", 0.0f, 100.0f, Val(inf), 10.0f},
        {"M3setAnimKey2F", 0.0f, 100.0f, Val(-inf), 0.0f},
        {"M3setAnimKey2F", Val(nan), 100.0f, 0.5f, nan},
        {"M3setAnimKey2F", 0.0f, Val(nan), 0.5f, nan},
        {"M3setAnimKey2F", 0.0f, 100.0f, Val(nan), nan},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a result cannot be left over from the case before. No case
        // expects 7 as a written value.
        place(m, 7, 7, 7);
        const std::string what =
            std::string(c.native) + " " + c.t1.str() + " " + c.t2.str() + " " + c.f.str();
        EXPECT_EQ(answer(c.native, {S(), H(m), c.t1, c.t2, c.f}), Val(0)) << what;
        // NaN compares unequal to everything, itself included, so the marker has to be tested with
        // isnan.
        if (std::isnan(c.x)) {
            expectAt(m, 7, 7, 7, what.c_str());
        } else {
            expectAt(m, c.x, 0, 0, what.c_str());
        }
    }
    for (const char* native : {"M3setAnimKey2", "M3setAnimKey2F"}) {
        EXPECT_TRUE(answer(native, {S(), H(m), Val(), 0, 0}).isNil()) << native;
        EXPECT_TRUE(answer(native, {S(), H(m), 0, Val(), 0}).isNil()) << native;
    }
}

TEST_F(AnimNatives, EveryDepthBelowTheTopAndTheLastBrotherWins) {
    Root top = shell("top");
    Root m = shell("M", &top);
    // Both nodes write into M. This one is made first and so sits behind its brother; it is
    // evaluated last, and its x of 2 replaces the 1.
    anim("second", m, 10, {{0, 2, 0, 0}});
    anim("first", m, 10, {{0, 1, 0, 0}});  // first son: evaluated first
    Root c = shell("C", &m);
    anim("deep", c, 10, {{0, 0, 3, 0}});
    // A brother of the top and the top's father are not visited.
    Root brother = shell("brother");
    anim("b", brother, 10, {{0, 9, 9, 9}});
    Root owner = shell("owner");
    Root topAnim = anim("topAnim", owner, 10, {{0, 8, 8, 8}});
    // An animation node can itself be a father: this one writes into topAnim's transform, while
    // topAnim's own key would go to owner.
    anim("below", topAnim, 10, {{0, 4, 0, 0}});
    for (const Root* r : {&m, &c, &brother, &owner, &topAnim}) place(*r, 0, 0, 0);

    EXPECT_EQ(setKey(top, 5), Val(0));
    expectAt(m, 2, 0, 0);
    expectAt(c, 0, 3, 0);
    expectAt(brother, 0, 0, 0);
    // Starting at topAnim evaluates what hangs below it, so topAnim receives x = 4. Its own key of
    // 8, 8, 8 must not reach owner.
    EXPECT_EQ(setKey(topAnim, 5), Val(0));
    expectAt(owner, 0, 0, 0);
    expectAt(topAnim, 4, 0, 0);
}

TEST_F(AnimNatives, RotationKeysWriteAngles) {
    Root m = shell("M");
    Root a = anim("a", m, 10);
    // The single key at time 0 also holds at time 3. Its quaternion has sine and cosine of the
    // half angle both at about 0.707, a half angle of 45 degrees, so the Y angle read back is 90.
    animOf(a)->AddRotationKey(0, quarterTurnY());
    EXPECT_EQ(setKey(m, 3), Val(0));
    EXPECT_NEAR(transform(m).angles.x, 0.0f, 1e-3);
    EXPECT_NEAR(transform(m).angles.y, 90.0f, 1e-3);
    EXPECT_NEAR(transform(m).angles.z, 0.0f, 1e-3);
    expectAt(m, 0, 0, 0);  // no position key: the position stays
}

TEST_F(AnimNatives, ApplyWithAChildlessSource) {
    Root holder = shell("holder");
    Root s = sweep("S", holder);
    Root d = shell("D");
    // Writing into the destination's top takes kTop together with a channel bit: kPos | kAng
    // without kTop writes nothing, and so does kTop alone. Nil flags act as if all bits were set.
    struct Case {
        Val flags;
        bool written;
    } cases[] = {{kTop | kPos | kAng, true}, {kPos | kAng, false}, {Val(), true}, {kTop, false}};
    for (const Case& c : cases) {
        place(d, 1, 1, 1);
        // The source S has no sons, and that is what the -1 reports. It comes back whether or not
        // the top was written.
        EXPECT_EQ(apply(s, d, 50, c.flags), Val(-1)) << c.flags.str();
        if (c.written) {
            expectAt(d, 5, 0, 0, c.flags.str().c_str());
        } else {
            expectAt(d, 1, 1, 1, c.flags.str().c_str());
        }
    }
    place(d, 1, 1, 1);
    EXPECT_EQ(answer("M3applyAnimKeyF", {S(), H(s), H(d), 30.0f, kTop | kPos}), Val(-1));
    expectAt(d, 3, 0, 0);
    // A source that is no animation node writes nothing into the top.
    place(d, 1, 1, 1);
    // The holder has a son, so the answer is 0 and not -1. D has no sons, so S finds no partner
    // there either.
    EXPECT_EQ(apply(holder, d, 50, kTop | kPos), Val(0));
    expectAt(d, 1, 1, 1);
}

TEST_F(AnimNatives, ApplyMatchesSonsByExactName) {
    Root src = shell("src");
    sweep("arm", src);
    Root dst = shell("dst");
    Root second = shell("arm", &dst);
    Root first = shell("arm", &dst);
    Root x = shell("x", &dst);
    Root deeper = shell("arm", &x);
    Root upper = shell("Arm", &dst);  // sons of dst: Arm x arm arm
    // All four candidates start at 1, 1, 1, so any wrongly chosen partner shows up as a moved
    // node.
    for (const Root* r : {&second, &first, &deeper, &upper}) place(*r, 1, 1, 1);
    // Matching goes level by level, and the first son with the exact name wins. Arm stands at the
    // front of the list, so a comparison that ignored case would have picked it. The arm below x
    // stays out of reach because the source has no x.
    EXPECT_EQ(apply(src, dst, 100, kPos | kAng), Val(0));
    expectAt(first, 10, 0, 0);
    expectAt(second, 1, 1, 1);
    expectAt(deeper, 1, 1, 1);
    expectAt(upper, 1, 1, 1);
    // Without a partner of its name a source is skipped with its subtree.
    Root other = shell("other");
    Root legs = shell("legs", &other);
    sweep("arm", legs);
    place(first, 1, 1, 1);
    // The source arm hangs below legs, which dst lacks, so it must not fall back to the arm
    // directly below dst.
    EXPECT_EQ(apply(other, dst, 100, kPos), Val(0));
    expectAt(first, 1, 1, 1);
}

TEST_F(AnimNatives, ApplyDescendsThroughMatchingNodes) {
    Root src = shell("src");
    Root body = shell("body", &src);
    Root arm = sweep("arm", body);
    animOf(arm)->AddRotationKey(0, quarterTurnY());
    Root dst = shell("dst");
    Root dstBody = shell("body", &dst);
    Root dstArm = shell("arm", &dstBody);
    place(dstArm, 1, 2, 3);
    // The body nodes carry no keys and serve as the path down to arm. The angles are applied
    // first, while the position is still 1, 2, 3, to show that kAng leaves it alone.
    EXPECT_EQ(apply(src, dst, 50, kAng), Val(0));
    expectAt(dstArm, 1, 2, 3);
    EXPECT_NEAR(transform(dstArm).angles.y, 90.0f, 1e-3);
    EXPECT_EQ(apply(src, dst, 50, kPos), Val(0));
    expectAt(dstArm, 5, 0, 0);
    EXPECT_TRUE(answer("M3applyAnimKey", {S(), H(src), H(dst), Val(), kPos}).isNil());
    EXPECT_TRUE(answer("M3applyAnimKeyF", {S(), H(src), H(dst), Val(), kPos}).isNil());
}

TEST_F(AnimNatives, BlendingASourceWithItselfIsApplyingIt) {
    Root src = shell("src");
    Root body = shell("body", &src);
    Root arm = anim("arm", body, 100, {{0, 0, 0, 0}, {100, 10, -4, 2}});
    animOf(arm)->AddRotationKey(0, KQuat(0, 0, 0, 1));
    animOf(arm)->AddRotationKey(100, quarterTurnY());
    // Two destination trees of the same shape.
    auto tree = [&](const char* name) {
        Root top = shell(name);
        Root b = shell("body", &top);
        Root a = shell("arm", &b);
        place(a, 0, 0, 0);
        return std::pair<Root, Root>(top, a);
    };
    auto [applied, appliedArm] = tree("applied");
    ASSERT_EQ(apply(src, applied, 30, kPos | kAng), Val(0));
    for (int f : {0, 1, 128, 254, 255}) {
        // A fresh tree for each factor, so nothing from the previous blend can carry over.
        auto [blended, blendedArm] = tree("blended");
        ASSERT_EQ(apply2(src, src, blended, 30, 30, f, kPos | kAng), Val(0));
        const NodeTransform& want = transform(appliedArm);
        const NodeTransform& got = transform(blendedArm);
        // Positions are compared exactly. With equal ends a blend of the form a + (b - a) * f
        // returns a for each of these factors, while weighting both ends and adding them could
        // round differently. Angles get a tolerance.
        EXPECT_EQ(got.position.x, want.position.x) << f;
        EXPECT_EQ(got.position.y, want.position.y) << f;
        EXPECT_EQ(got.position.z, want.position.z) << f;
        EXPECT_NEAR(got.angles.x, want.angles.x, 1e-3) << f;
        EXPECT_NEAR(got.angles.y, want.angles.y, 1e-3) << f;
        EXPECT_NEAR(got.angles.z, want.angles.z, 1e-3) << f;
    }
}

TEST_F(AnimNatives, TwoSourcesBlended) {
    Root a = shell("A");
    Root aArm = sweep("arm", a);
    animOf(aArm)->AddRotationKey(0, quarterTurnY());
    Root b = shell("B");
    Root bArm = anim("arm", b, 10, {{0, 0, 10, 0}});
    Root bare = shell("bare");
    anim("arm", bare, 10);  // no keys at all
    Root d = shell("D");
    Root dArm = shell("arm", &d);
    // Factor 51 is 51/255 = 0.2, so A's x of 5 becomes 4 and B's y of 10 becomes 2. Each source is
    // held to its own length: 101 exceeds A's 100 and 11 exceeds B's 10, and either one cancels
    // the write even though factor 0 or the other time would be fine.
    struct Case {
        const Root* second;
        Val ta, tb, f, flags;
        float x, y, z;  // nan: unchanged
    } cases[] = {
        {&b, 50, 0, 0, kPos, 5, 0, 0},
        {&b, 50, 0, 255, kPos, 0, 10, 0},
        {&b, 50, 0, 51, kPos, 4, 2, 0},
        // A track without keys stands for the destination's own value.
        {&bare, 50, 0, 255, kPos, 1, 2, 3},
        {&bare, 100, 0, 0, kPos, 10, 0, 0},
        {&b, 101, 0, 0, kPos, NAN, 0, 0},
        {&b, 50, 11, 0, kPos, NAN, 0, 0},
        {&b, 50, 0, 0, kAng, 1, 2, 3},
    };
    for (const Case& c : cases) {
        place(dArm, 1, 2, 3);
        const std::string what = c.ta.str() + " " + c.tb.str() + " " + c.f.str();
        EXPECT_EQ(apply2(a, *c.second, d, c.ta, c.tb, c.f, c.flags), Val(0)) << what;
        if (std::isnan(c.x)) {
            expectAt(dArm, 1, 2, 3, what.c_str());
        } else {
            expectAt(dArm, c.x, c.y, c.z, what.c_str());
        }
    }
    // Rotations: B has none, so the destination's current rotation is the
    // other end of the blend.
    transform(dArm).angles = KVector3(0, 30, 0);
    transform(dArm).dirty = 1;
    // Factor 255 takes B's end, which here is the destination's own 30 degrees; factor 0 then
    // takes A's 90.
    EXPECT_EQ(apply2(a, b, d, 0, 0, 255, kAng), Val(0));
    EXPECT_NEAR(transform(dArm).angles.y, 30.0f, 1e-3);
    EXPECT_EQ(apply2(a, b, d, 0, 0, 0, kAng), Val(0));
    EXPECT_NEAR(transform(dArm).angles.y, 90.0f, 1e-3);
    // The call before left 90 degrees in the destination. Without this reset both ends would be
    // 90; with it, halfway between 90 and 30 is 60.
    transform(dArm).angles = KVector3(0, 30, 0);
    transform(dArm).dirty = 1;
    EXPECT_EQ(answer("M3applyAnimKey2F", {S(), H(a), H(b), H(d), 0.0f, 0.0f, 0.5f, kAng}), Val(0));
    EXPECT_NEAR(transform(dArm).angles.y, 60.0f, 1e-3);
    transform(dArm).dirty = 1;
    place(dArm, 1, 2, 3);
    // A NaN factor cancels the write but still answers 0, as in the blend of two times.
    EXPECT_EQ(answer("M3applyAnimKey2F",
                     {S(), H(a), H(b), H(d), 0.0f, 0.0f, Val(std::nanf("")), kPos | kAng}),
              Val(0));
    expectAt(dArm, 1, 2, 3);
}

TEST_F(AnimNatives, TwoSourcesNeedPartnersInBothTrees) {
    Root a = shell("A");
    sweep("arm", a);
    Root b = shell("B");
    anim("leg", b, 100, {{0, 0, 10, 0}});
    Root d = shell("D");
    Root dArm = shell("arm", &d);
    place(dArm, 1, 2, 3);
    // B has no arm, so nothing is written, although factor 0 would have used A's value alone.
    EXPECT_EQ(apply2(a, b, d, 50, 0, 0, kPos), Val(0));
    expectAt(dArm, 1, 2, 3);
    // With ANIM_TOP the two tops blend into the destination's top when both
    // are animation nodes; a childless A answers -1.
    Root holder = shell("holder");
    Root topA = sweep("topA", holder);
    Root topB = anim("topB", holder, 100, {{0, 0, 10, 0}});
    place(d, 0, 0, 0);
    EXPECT_EQ(apply2(topA, topB, d, 50, 0, 255, kTop | kPos), Val(-1));
    expectAt(d, 0, 10, 0);
    place(d, 0, 0, 0);
    // B is a plain shell here, so the tops are not blended. The -1 still comes back because topA
    // has no sons.
    EXPECT_EQ(apply2(topA, b, d, 50, 0, 255, kTop | kPos), Val(-1));
    expectAt(d, 0, 0, 0);
    // Indexes 4 and 5 are the two times. The float native accepts a float in that place while the
    // other numbers stay integers, but it refuses nil.
    for (int nilAt : {4, 5}) {
        std::vector<Val> args = {S(), H(a), H(b), H(d), 50, 0, 0, kPos};
        args[nilAt] = Val();
        EXPECT_TRUE(answer("M3applyAnimKey2", args).isNil()) << nilAt;
        args[nilAt] = 0.0f;
        EXPECT_EQ(answer("M3applyAnimKey2F", args), Val(0)) << nilAt;
        args[nilAt] = Val();
        EXPECT_TRUE(answer("M3applyAnimKey2F", args).isNil()) << nilAt;
    }
}

TEST_F(AnimNatives, AnimLengthIsTheLongestBelowTheNode) {
    Root top = shell("top");
    Root c = shell("c", &top);
    anim("a40", top, 40);
    anim("a250", c, 250);
    Root a100 = anim("a100", c, 100);
    anim("a-5", a100, -5);
    EXPECT_EQ(answer("M3getAnimLength", {S(), H(top)}), Val(250));
    // The node's own length counts too: 100 here, against -5 below it.
    EXPECT_EQ(answer("M3getAnimLength", {S(), H(a100)}), Val(100));
    Root plain = shell("plain");
    shell("son", &plain);
    EXPECT_EQ(answer("M3getAnimLength", {S(), H(plain)}), Val(0));
    Root holder = shell("holder");
    Root negative = anim("negative", holder, -7);
    // The result does not drop below zero, even when the only length found is negative.
    EXPECT_EQ(answer("M3getAnimLength", {S(), H(negative)}), Val(0));
    // Brothers of the node do not count.
    Root brother = shell("brother");
    anim("long", brother, 900);
    EXPECT_EQ(answer("M3getAnimLength", {S(), H(top)}), Val(250));
}

TEST_F(AnimNatives, LongChainsOfBrothers) {
    machine().setStress(false);
    // On a 256 KiB stack a walk that recursed once per brother would
    // overflow long before the end of these chains.
    constexpr int kBrothers = 20000;
    Root m = shell("M");
    Root src = shell("src");
    Root a = shell("A");
    Root b = shell("B");
    anim("arm", b, 10, {{0, 0, 10, 0}});
    for (int i = 0; i < kBrothers; i++) {
        // Attached as first sons: the one made first ends up last.
        const float x = i == 0 ? 1.0f : 2.0f;
        // In each chain the node made first ends up last, and it alone has x = 1 and length 500. A
        // walk that stopped early would therefore yield x = 2 or length 10. The nodes are attached
        // directly, without a Root for each.
        for (const Root* father : {&m, &src, &a}) {
            auto* n = new AnimNode(session());
            n->SetName("arm");
            n->length = i == 0 ? 500 : 10;
            n->AddPositionKey(0, KVector3(x, 0, 0));
            n->Attach(object(*father));
        }
    }
    Root d = shell("D");
    Root dArm = shell("arm", &d);
    // 256 KiB over 20000 brothers leaves about 13 bytes for each, less than a call frame needs, so
    // the walks must loop along brothers.
    ASSERT_TRUE(testing_support::RunOnSmallStack(256 << 10, [&] {
        EXPECT_EQ(setKey(m, 5), Val(0));
        EXPECT_EQ(answer("M3getAnimLength", {S(), H(m)}), Val(500));
        EXPECT_EQ(apply(src, d, 5, kPos), Val(0));
    }));
    // The last brother wins in both cases. In src every node is named arm, so all of them match
    // the same dArm and the final write remains.
    expectAt(m, 1, 0, 0);
    expectAt(dArm, 1, 0, 0);
    // The apply call already left x = 1 here, so it has to be cleared before the blend can prove
    // the same value.
    place(dArm, 0, 0, 0);
    ASSERT_TRUE(testing_support::RunOnSmallStack(256 << 10, [&] {
        EXPECT_EQ(apply2(a, b, d, 5, 5, 0, kPos), Val(0));
    }));
    expectAt(dArm, 1, 0, 0);
}

}  // namespace
