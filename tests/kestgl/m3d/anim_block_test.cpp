// "anim" blocks: the animation node, its length and its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestgl/m3d/m3d_support.h"
#include "scene/anim_node.h"
#include "scene/object_type.h"

namespace {

using tark::Val;

// Loads the text of one anim block in a fresh line of log and reads the resulting node from the
// session's tree. The helpers return just the key times, in stored order, so a test can compare a
// whole track with one list.
class AnimBlocks : public M3dSessionTest {
protected:
    // Opens the block but does not close it: the body has to bring its own closing brace, which
    // lets a test leave it out. Clearing the log first keeps messages of an earlier load from
    // satisfying a check.
    Val loadAnim(const std::string& body) {
        machine().clearLog();
        return load("anim a {\n" + body);
    }
    // Gives the first child of the world root, or null if there is none or it is of another type.
    // Tests that load several times rely on the newest block being that child.
    AnimNode* anim() {
        TreeNode* n = engineSession->worldRoot->firstChild;
        return n && n->type == kObjAnim ? static_cast<AnimNode*>(n) : nullptr;
    }
    // Uses the node without a null check, so a load must have left an anim node first.
    std::vector<int> positionTimes() {
        std::vector<int> t;
        for (const PositionKey& k : anim()->positionKeys) t.push_back(k.time);
        return t;
    }
    std::vector<int> rotationTimes() {
        std::vector<int> t;
        for (const RotationKey& k : anim()->rotationKeys) t.push_back(k.time);
        return t;
    }
};

TEST_F(AnimBlocks, LengthAndKeysInTheEnginesUnits) {
    ASSERT_EQ(loadAnim("length 40\n"
                       "position 0 100 0 0 10 200 300 400\n"
                       "rotation 0 1 2 3 4\n"
                       "}\n"),
              Val(0))
        << machine().logText();
    AnimNode* a = anim();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "a");
    EXPECT_TRUE(registered(a));
    EXPECT_EQ(a->length, 40);
    ASSERT_EQ(positionTimes(), (std::vector<int>{0, 10}));
    // The line holds two keys of four numbers, a time and x, y, z. Positions are divided by 100
    // and z changes sign: 200 300 400 becomes 2, 3, -4.
    const KVector3& p = a->positionKeys[1].position;
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 3);
    EXPECT_FLOAT_EQ(p.z, -4);
    EXPECT_FLOAT_EQ(a->positionKeys[0].position.x, 1);
    ASSERT_EQ(rotationTimes(), (std::vector<int>{0}));
    // From 1 2 3 4 the x and y parts change sign while z and w stay. No scaling takes place, so
    // the values are compared exactly.
    const KQuat& q = a->rotationKeys[0].rotation;
    EXPECT_EQ(q.x, -1.0f);
    EXPECT_EQ(q.y, -2.0f);
    EXPECT_EQ(q.z, 3.0f);
    EXPECT_EQ(q.w, 4.0f);
    EXPECT_EQ(a->firstPositionTime, 0);
    EXPECT_EQ(a->lastPositionTime, 10);
}

TEST_F(AnimBlocks, KeyLinesInAnyOrderAndNumber) {
    // A position line needs groups of four numbers and a rotation line groups of five; three or
    // four numbers there add no key. Times written as 5, 2, 9 come out sorted as 2, 5, 9.
    struct Case {
        const char* what;
        const char* body;
        int length;
        std::vector<int> positions, rotations;
    } cases[] = {
        {"a node header comes first and changes nothing", "1 2 3 4 5 6\nlength 5\n}\n", 5, {}, {}},
        {"a negative length gives 0", "length -5\n}\n", 0, {}, {}},
        {"lines of the wrong size are passed over",
         "length 9\nposition 0 0 0\nrotation 0 1 2 3\nposition 4 0 0 0\nother 1 2\n}\n",
         9,
         {4},
         {}},
        {"alternating lines, times out of order",
         "length 9\nposition 5 0 0 0\nrotation 7 0 0 0 1\nposition 2 0 0 0 9 0 0 0\n"
         "rotation 1 0 0 0 1 3 0 0 0 1\n}\n",
         9,
         {2, 5, 9},
         {1, 3, 7}},
        {"blank lines and comments",
         "\nlength 3 # frames\n\n# keys\nposition 1 0 0 0\n}\n",
         3,
         {1},
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(loadAnim(c.body), Val(0)) << c.what << machine().logText();
        EXPECT_EQ(anim()->length, c.length) << c.what;
        EXPECT_EQ(positionTimes(), c.positions) << c.what;
        EXPECT_EQ(rotationTimes(), c.rotations) << c.what;
    }
}

TEST_F(AnimBlocks, TheFirstKeyWrittenForATimeWins) {
    // The first line already gives time 3 the position 100, so the 200 of the second line is
    // dropped and x stays 1.
    ASSERT_EQ(loadAnim("length 9\nposition 3 100 0 0 1 0 0 0\nposition 3 200 0 0\n}\n"), Val(0));
    ASSERT_EQ(positionTimes(), (std::vector<int>{1, 3}));
    EXPECT_FLOAT_EQ(anim()->positionKeys[1].position.x, 1);
}

TEST_F(AnimBlocks, ManyKeysInFallingOrderLoadQuickly) {
    // Every key would go to the front of its track.
    std::string body = "length 100000\n";
    // Times fall from 100000 to 1 over 2000 lines of 50 keys. Inserted one at a time at the front
    // of an array, they would cost about 100000 * 100000 / 2 = 5 billion moves.
    for (int line = 0; line < 2000; line++) {
        body += "position";
        for (int k = 0; k < 50; k++)
            body += " " + std::to_string(100000 - (line * 50 + k)) + " 0 0 0";
        body += "\n";
    }
    ASSERT_EQ(loadAnim(body + "}\n"), Val(0));
    ASSERT_EQ(anim()->positionKeys.size(), 100000u);
    EXPECT_EQ(anim()->positionKeys.front().time, 1);
    EXPECT_EQ(anim()->positionKeys.back().time, 100000);
}

TEST_F(AnimBlocks, ChildBlocksEndTheKeys) {
    ASSERT_EQ(loadAnim("length 2\nposition 0 0 0 0\nshell s {\n0 0 0 0 0 0\n}\n}\n"), Val(0));
    ASSERT_NE(anim()->firstChild, nullptr);
    EXPECT_EQ(anim()->firstChild->name, "s");
    EXPECT_EQ(positionTimes(), (std::vector<int>{0}));
    // A key line after a child block is no key and no block.
    EXPECT_EQ(loadAnim("length 2\nshell s {\n0 0 0 0 0 0\n}\nposition 1 0 0 0\n}\n"), Val(-1));
    EXPECT_TRUE(logged("} expected - M3DloadAnim in Anim : a\n")) << machine().logText();
    // The stray position line ended the load with an error and its key was not stored.
    EXPECT_EQ(positionTimes(), (std::vector<int>{}));
}

TEST_F(AnimBlocks, FailuresReportTheirMessagesAndKeepWhatWasRead) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"", "unexpected end of file - M3DloadAnim in Anim : a\n"},
        {"1 2 3 4 5 6\n", "unexpected end of file - M3DloadAnim in Anim : a\n"},
        {"position 0 0 0 0\n}\n", "animation length expected - M3DloadAnim in Anim : a\n"},
        {"length\n}\n", "animation length expected - M3DloadAnim in Anim : a\n"},
        {"length 4\nposition 2 0 0 0\n", "unexpected end of file - M3DloadAnim in Anim : a\n"},
    };
    // A failed load still leaves its node in the tree and registered, under each of these
    // messages.
    for (const Case& c : cases) {
        EXPECT_EQ(loadAnim(c.body), Val(-1)) << c.body;
        EXPECT_TRUE(logged(c.message)) << c.body << machine().logText();
        ASSERT_NE(anim(), nullptr);
        EXPECT_TRUE(registered(anim()));
    }
    // The node of the last case keeps the key read before the text ran out.
    EXPECT_EQ(positionTimes(), (std::vector<int>{2}));
}

TEST_F(AnimBlocks, AnimBlocksOpenInsideNodeBlocks) {
    ASSERT_EQ(load("shell s {\n0 0 0 0 0 0\n  anim spin {\n  length 1\n  }\n}\n"), Val(0));
    // The anim block hangs under the shell here, so the anim() helper would return null and the
    // tree is walked by hand.
    TreeNode* s = engineSession->worldRoot->firstChild;
    ASSERT_NE(s->firstChild, nullptr);
    EXPECT_EQ(s->firstChild->type, kObjAnim);
    EXPECT_EQ(s->firstChild->name, "spin");
}

}  // namespace
