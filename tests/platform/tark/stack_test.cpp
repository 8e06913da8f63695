// The script stack, and the services that build values on it.
#include "tark_support.h"

namespace tark_test {
namespace {

class TarkStack : public TarkTest {};

TEST_F(TarkStack, DepthsIncludingAboveTheTop) {
    // The two pops lower the top but leave the words in their slots, so -1 still reads the 4 and
    // -2 the 5.
    for (int i = 1; i <= 5; i++) ASSERT_EQ(S->HostPush(&m, IntValue(i)), 0);
    S->HostPop(&m);
    S->HostPop(&m);
    // [1 2 3] with 4 and 5 just above the top.
    struct Case {
        int depth;
        int value;
    } cases[] = {{0, 3}, {1, 2}, {2, 1}, {-1, 4}, {-2, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(S->HostGetStack(&m, c.depth), IntValue(c.value)) << c.depth;
    S->HostSetStack(&m, 0, IntValue(30));
    S->HostSetStack(&m, 2, IntValue(10));
    // Writing above the top is allowed and does not move it: the depth stays 3.
    S->HostSetStack(&m, -1, IntValue(40));
    EXPECT_EQ(m.peek(0), IntValue(30));
    EXPECT_EQ(m.peek(2), IntValue(10));
    EXPECT_EQ(m.peek(-1), IntValue(40));
    EXPECT_EQ(m.depth(), 3);
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkStack, OutOfRangeDepthsAreFaults) {
    S->HostPush(&m, IntValue(1));
    // With one word on the stack, depth 1 is already below the bottom. The last two values are the
    // largest and smallest int, where careless index arithmetic would overflow; the smallest is
    // written as a subtraction because its literal would not be an int.
    for (int depth : {1, 7, 100000, -100000, 0x7FFFFFFF, -0x7FFFFFFF - 1}) {
        m.clearFaults();
        EXPECT_EQ(S->HostGetStack(&m, depth), NIL_VALUE) << depth;
        S->HostSetStack(&m, depth, IntValue(5));
        // One fault for the read and one for the write, which must not change any word.
        EXPECT_EQ(faultCount(), 2) << depth;
    }
    EXPECT_EQ(m.peek(0), IntValue(1));
    m.clearFaults();
    S->HostPop(&m);
    EXPECT_EQ(S->HostPop(&m), NIL_VALUE);
    EXPECT_EQ(faultCount(), 1);
    EXPECT_EQ(m.depth(), 0);
}

TEST_F(TarkStack, PushPastTheLimitFails) {
    m.setStackLimit(4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(S->HostPush(&m, IntValue(i)), 0);
    EXPECT_NE(S->HostPush(&m, IntValue(9)), 0);
    EXPECT_NE(S->HostPushString(&m, "no room"), 0);
    EXPECT_NE(m.pushVal(Val::tuple({1})), 0);
    EXPECT_EQ(m.depth(), 4);
    EXPECT_EQ(m.peek(0), IntValue(3));
    EXPECT_EQ(faultCount(), 0);  // a full stack is an answer, not a misuse
    // Room comes from the limit alone: once it is raised, the next push works.
    m.setStackLimit(1 << 16);
    EXPECT_EQ(S->HostPush(&m, IntValue(9)), 0);
}

TEST_F(TarkStack, PushValLeavesNothingWhenItFails) {
    // Four fields do not fit in three words, so the push fails partway and must take back what it
    // has put down. Two fields fit, even with a count above them.
    m.setStackLimit(3);
    EXPECT_NE(m.pushVal(Val::tuple({1, 2, 3, 4})), 0);
    EXPECT_EQ(m.depth(), 0);
    EXPECT_EQ(m.pushVal(Val::tuple({1, 2})), 0);
    EXPECT_EQ(m.depth(), 1);
}

TEST_F(TarkStack, MakeTupleTakesTheFirstPushedAsFieldZero) {
    S->HostPush(&m, IntValue(99));  // below the values, untouched
    for (int v : {10, 20, 30}) S->HostPush(&m, IntValue(v));
    // The count goes on top and is not a field: 99, 10, 20, 30, 3 becomes 99 and the tuple.
    S->HostPush(&m, IntValue(3));
    ASSERT_EQ(S->HostMakeTuple(&m), 0);
    EXPECT_EQ(m.depth(), 2);
    EXPECT_EQ(m.decode(m.peek(0), "[I I I]"), Val::tuple({10, 20, 30}));
    EXPECT_EQ(m.peek(1), IntValue(99));
    // A count of 0 takes nothing but itself and makes a block with no fields; the tuple below is
    // not used up.
    S->HostPush(&m, IntValue(0));
    ASSERT_EQ(S->HostMakeTuple(&m), 0);
    EXPECT_EQ(S->HostBlockSize(&m, HandleOf(m.peek(0))), 0);
}

TEST_F(TarkStack, MakeTupleRefusals) {
    struct Case {
        Word count;
        const char* why;
    } cases[] = {
        {IntValue(3), "more values than the stack holds"},
        {IntValue(-1), "negative count"},
        {NIL_VALUE, "nil count"},
        {BlockRef(1), "reference as count"},
    };
    for (const Case& c : cases) {
        while (m.depth()) m.pop();
        S->HostPush(&m, IntValue(1));
        S->HostPush(&m, IntValue(2));
        S->HostPush(&m, c.count);
        // A refusal leaves the count on the stack too, so the caller still has three words to
        // clear.
        EXPECT_NE(S->HostMakeTuple(&m), 0) << c.why;
        EXPECT_EQ(m.depth(), 3) << c.why;
        EXPECT_EQ(m.peek(0), c.count) << c.why;
    }
    while (m.depth()) m.pop();
    // On an empty stack there is not even a count to read.
    EXPECT_NE(S->HostMakeTuple(&m), 0);
}

TEST_F(TarkStack, MakeTupleKeepsFreshValuesThroughACollection) {
    m.setStress(true);
    // Lists are built as the modules build them: elements, nil, then pairs.
    for (const char* s : {"a", "b", "c"}) ASSERT_EQ(S->HostPushString(&m, s), 0);
    S->HostPush(&m, NIL_VALUE);
    // Each round joins the top two words, the lower one as field 0: "c" with nil, then "b" with
    // that pair, then "a". The list is built from its end, and its parts are held by nothing but
    // the stack while the tuples are allocated.
    for (int i = 0; i < 3; i++) {
        S->HostPush(&m, IntValue(2));
        ASSERT_EQ(S->HostMakeTuple(&m), 0);
    }
    EXPECT_EQ(m.decode(m.peek(0), "[S r1]"), Val::list({"a", "b", "c"}));
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkStack, ConcatStrings) {
    struct Case {
        Val list;
        std::string joined;
    } cases[] = {
        {Val::nil(), ""},
        {Val::list({"ab"}), "ab"},
        {Val::list({"ab", "", "cd"}), "abcd"},
        {Val::list({std::string("x\0y", 3), "z"}), std::string("x\0yz", 4)},
        {Val::list({"0123", "4567", "89"}), "0123456789"},
    };
    // The result is allocated while the strings are still being read from the list, so a
    // collection must not take them.
    m.setStress(true);
    for (const Case& c : cases) {
        S->HostPush(&m, IntValue(5));
        ASSERT_EQ(m.pushVal(c.list), 0);
        ASSERT_EQ(S->HostConcatStrings(&m), 0) << c.list.str();
        ASSERT_EQ(m.depth(), 2);
        BlockHandle h = HandleOf(m.peek(0));
        EXPECT_EQ(m.stringOf(m.peek(0)), c.joined);
        EXPECT_EQ(S->HostStringLength(&m, h), static_cast<int>(c.joined.size()));
        // A zero byte follows the last counted one. The length must come from HostStringLength all
        // the same, since the fourth case holds a zero byte inside its text.
        EXPECT_EQ(S->HostStringBytes(&m, h)[c.joined.size()], '\0');
        m.pop();
        EXPECT_EQ(m.pop(), IntValue(5));
    }
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkStack, ConcatStringsRefusesOtherValues) {
    // The mixed list starts with a proper string, so checking the first element is not enough. The
    // last case has a list where a string should be.
    Val cases[] = {Val(3), Val("not a list"), Val::list({"a", 1}), Val::tuple({"a", "b", "c"}),
                   Val::list({Val::list({"nested"})})};
    for (const Val& v : cases) {
        ASSERT_EQ(m.pushVal(v), 0);
        Word w = m.peek(0);
        EXPECT_NE(S->HostConcatStrings(&m), 0) << v.str();
        EXPECT_EQ(m.depth(), 1);
        // The refused value is still the same word, so nothing was consumed or replaced.
        EXPECT_EQ(m.pop(), w);
    }
}

}  // namespace
}  // namespace tark_test
