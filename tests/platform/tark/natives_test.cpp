// Registering natives, calling them by name, and the protocol check.
#include "tark_support.h"

namespace tark_test {
namespace {

// fun [I I] I: pops the last, overwrites the first.
int nAdd(Machine* m) {
    // With 2 and 40 on the stack the pop gives 40, depth 0 is then the 2, and it becomes 42: one
    // word stands where two arguments were, as the protocol wants.
    auto* S = m->services();
    int b = IntOf(S->HostPop(m));
    int a = IntOf(S->HostGetStack(m, 0));
    S->HostSetStack(m, 0, IntValue(a + b));
    return 0;
}

// fun [S I] [S I]: pops both, pushes a tuple.
int nPair(Machine* m) {
    auto* S = m->services();
    // The last argument is on top, so n comes off before s. They go back as s, n and the count 2,
    // because HostMakeTuple makes the first pushed word field 0. At its peak this needs one word
    // more than the two arguments.
    Word n = S->HostPop(m);
    Word s = S->HostPop(m);
    if (int r = S->HostPush(m, s)) return r;
    if (int r = S->HostPush(m, n)) return r;
    if (int r = S->HostPush(m, IntValue(2))) return r;
    return S->HostMakeTuple(m);
}

// fun [] S: no argument, pushes its answer.
int nHello(Machine* m) { return m->services()->HostPushString(m, "hello"); }

// Leaves its argument where it is and pushes on top of it, so two words remain.
int nLeavesTwo(Machine* m) { return m->services()->HostPush(m, IntValue(1)); }

// Takes its argument and gives no answer, so no word remains.
int nLeavesNone(Machine* m) {
    m->services()->HostPop(m);
    return 0;
}

// Takes the word below its one argument and puts two back: the count is
// right, the caller's word is gone.
int nDigs(Machine* m) {
    // With 999, 1000 and the argument 1 on the stack, the pops take 1 and 1000 and the pushes
    // leave 999, 1, 2. The depth is 3 before and after, so comparing depths would not notice it.
    auto* S = m->services();
    S->HostPop(m);
    S->HostPop(m);
    S->HostPush(m, IntValue(1));
    return S->HostPush(m, IntValue(2));
}

int nFails(Machine* m) {
    // Leaves three words, the argument and two more, so that the caller has something to clear
    // away after the failure.
    auto* S = m->services();
    S->HostPush(m, IntValue(1));
    S->HostPush(m, IntValue(2));
    return -1;
}

// fun [fun [I] I I] I: applies the function to the integer.
int nApply(Machine* m) {
    auto* S = m->services();
    // The arguments arrive with the function below the integer, but HostCallFunction wants the
    // function on top, so the two are swapped. Its answer stays on the stack as the answer of this
    // native.
    Word x = S->HostPop(m);
    Word f = S->HostPop(m);
    S->HostPush(m, x);
    S->HostPush(m, f);
    return S->HostCallFunction(m) < 0 ? -1 : 0;
}

class TarkNatives : public TarkTest {
protected:
    void SetUp() override {
        // The number in a row is the argument count of a native, -1 for a constant or -3 for a
        // type name. A fatal failure here makes GoogleTest skip the test body, so no test runs on
        // a half-made table.
        ASSERT_EQ(registerGroup(m, "Test",
                                {
                                    {"tAdd", nAdd, 2, "fun [I I] I"},
                                    {"tPair", nPair, 2, "fun [S I] [S I]"},
                                    {"tHello", nHello, 0, "fun [] S"},
                                    {"T_ONE", nullptr, -1, "I"},
                                    {"tLeavesTwo", nLeavesTwo, 1, "fun [I] I"},
                                    {"tLeavesNone", nLeavesNone, 1, "fun [I] I"},
                                    {"tDigs", nDigs, 1, "fun [I] I"},
                                    {"tFails", nFails, 1, "fun [I] I"},
                                    {"tApply", nApply, 2, "fun [fun [I] I I] I"},
                                    {"TType", nullptr, -3, nullptr},
                                }),
                  0);
    }
};

TEST_F(TarkNatives, RegistrationIsRecordedByGroupInOrder) {
    const char* names[] = {"X_NIL", "X_TEN", "xF", "XT"};
    Word words[] = {NIL_VALUE, IntValue(10),
                    static_cast<Word>(reinterpret_cast<std::uintptr_t>(nHello)), 0};
    // One row of each kind, plus a constant whose value is nil. The type name row has neither a
    // word nor a type string.
    int counts[] = {-1, -1, 0, -3};
    const char* types[] = {"[[I] r1]", "I", "fun [] S\tS", nullptr};
    ASSERT_EQ(S->HostRegisterNatives(&m, "Second", 4, names, words, counts, types), 0);
    auto g = m.groups();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].name, "Test");
    EXPECT_EQ(g[0].natives, 8);
    EXPECT_EQ(g[0].constants, 1);
    EXPECT_EQ(g[0].typeNames, 1);
    EXPECT_EQ(g[1].name, "Second");
    EXPECT_EQ(g[1].natives, 1);
    EXPECT_EQ(g[1].constants, 2);
    EXPECT_EQ(g[1].typeNames, 1);
    // A nil answer is ambiguous: constant() gives it for a constant that is nil and for a name
    // that is no constant, as tAdd shows. The count of 2 above is what proves X_NIL was recorded
    // as one.
    EXPECT_EQ(m.constant("X_NIL"), NIL_VALUE);
    EXPECT_EQ(m.constant("X_TEN"), IntValue(10));
    EXPECT_EQ(m.constant("tAdd"), NIL_VALUE);  // not a constant
    const tark::NativeInfo* xf = m.findNative("xF");
    ASSERT_NE(xf, nullptr);
    EXPECT_EQ(xf->group, "Second");
    EXPECT_EQ(xf->type, "fun [] S\tS");  // stored as given
    EXPECT_EQ(xf->argc, 0);
    // findNative also finds type names, so a non-null answer does not mean the entry can be
    // called. A null type string is kept as an empty one.
    EXPECT_EQ(m.findNative("XT")->type, "");
    auto e = m.entries("Second");
    ASSERT_EQ(e.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(e[i]->name, names[i]);
    EXPECT_EQ(m.findNative("nothing"), nullptr);
}

TEST_F(TarkNatives, BrokenTablesAreRefused) {
    const char* good[] = {"a", "b"};
    const char* withNull[] = {"a", nullptr};
    Word words[] = {0, 0};
    int counts[] = {-1, -1};
    int badCounts[] = {-1, -2};
    const char* types[] = {"I", "I"};
    // Row "a" is well formed here and in the next call, and the fault sits in row two. That "a" is
    // not found afterwards shows a table is refused whole and not up to its bad row.
    EXPECT_NE(S->HostRegisterNatives(&m, "Bad", 2, withNull, words, counts, types), 0);
    EXPECT_NE(S->HostRegisterNatives(&m, "Bad", 2, good, words, badCounts, types), 0);
    EXPECT_NE(S->HostRegisterNatives(&m, nullptr, 2, good, words, counts, types), 0);
    EXPECT_NE(S->HostRegisterNatives(&m, "Bad", -1, good, words, counts, types), 0);
    EXPECT_NE(S->HostRegisterNatives(&m, "Bad", 2, good, nullptr, counts, types), 0);
    // The one group is "Test" from SetUp.
    EXPECT_EQ(m.groups().size(), 1u);
    EXPECT_EQ(m.findNative("a"), nullptr);
}

TEST_F(TarkNatives, CallsLeaveTheStackAsTheyFoundIt) {
    // Stands for a word of the caller's; it must be the one word left after the three calls.
    S->HostPush(&m, IntValue(77));
    auto r = m.call("tAdd", {2, 40});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(m.decode(r.word(), "I"), Val(42));
    auto p = m.call("tPair", {"name", 7});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(m.decode(p.word(), "[S I]"), Val::tuple({"name", 7}));
    auto h = m.call("tHello", {});
    ASSERT_TRUE(h.ok()) << h.error;
    // The decoder wants the type of the answer alone, so the result part, S, is taken from "fun []
    // S" first.
    EXPECT_EQ(m.decode(h.word(), Machine::resultType(m.findNative("tHello")->type)), Val("hello"));
    EXPECT_EQ(m.depth(), 1);
    EXPECT_EQ(m.peek(0), IntValue(77));
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkNatives, CallPushedUsesTheWordsAlreadyThere) {
    S->HostPush(&m, IntValue(5));
    S->HostPush(&m, IntValue(6));
    // No arguments are passed: the 5 and 6 pushed above serve as them and are used up. The second
    // call finds one word where tAdd needs two and must report an error.
    auto r = m.callPushed("tAdd");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.word(), IntValue(11));
    EXPECT_EQ(m.depth(), 0);
    S->HostPush(&m, IntValue(5));
    EXPECT_FALSE(m.callPushed("tAdd").error.empty());
}

TEST_F(TarkNatives, CallErrors) {
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* error;
    } cases[] = {
        {"missing", {}, "no native missing"},
        {"T_ONE", {}, "no native T_ONE"},
        {"TType", {}, "no native TType"},
        {"tAdd", {1}, "tAdd takes 2 arguments, 1 given"},
    };
    // A constant or a type name called as a native gets the same text as a name that does not
    // exist. A refused call must leave no argument behind.
    for (const Case& c : cases) {
        auto r = m.call(c.name, c.args);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(m.depth(), 0);
    }
}

TEST_F(TarkNatives, ProtocolCheckCatchesBrokenFrames) {
    struct Case {
        const char* native;
        const char* error;
    } cases[] = {
        {"tLeavesTwo", "tLeavesTwo left 2 words where its 1 arguments were"},
        {"tLeavesNone", "tLeavesNone left 0 words"},
        {"tDigs", "tDigs took 1 words from below its 1 arguments"},
    };
    for (const Case& c : cases) {
        // Two words, so that tDigs has one to take and one to leave. The check below reads
        // peek(1), the 999, and not the slot above it, where tDigs has put its own 1 in place of
        // the 1000.
        S->HostPush(&m, IntValue(999));
        S->HostPush(&m, IntValue(1000));
        auto r = m.call(c.native, {1});
        EXPECT_FALSE(r.ok()) << c.native;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // The frame is dropped; what lies below it is the caller's.
        EXPECT_EQ(m.depth(), 2) << c.native;
        EXPECT_EQ(m.peek(1), IntValue(999)) << c.native;
        m.pop();
        m.pop();
    }
}

TEST_F(TarkNatives, FailureStatusIsPassedOnAndTheFrameDropped) {
    S->HostPush(&m, IntValue(1000));
    auto r = m.call("tFails", {1});
    // A native's own failure comes back in status with an empty error text, so callers have to
    // test ok() and not the text alone. The stack was 1000, 1, 1, 2 at the return and must be cut
    // back to the 1000.
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.error.empty());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(m.depth(), 1);
    EXPECT_EQ(m.peek(0), IntValue(1000));
}

TEST_F(TarkNatives, FailedPushInsideANativeIsItsStatus) {
    // Both arguments fit, and so do s and n when nPair pushes them back. The count 2 would be the
    // third word, so that push fails and nPair returns its status.
    m.setStackLimit(2);
    auto r = m.call("tPair", {"s", 1});  // the count needs a third word
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(m.depth(), 0);
}

TEST_F(TarkNatives, ReentrantCallsThroughAFunctionValue) {
    m.setStress(true);
    int inner = 0;
    // The function value is held by a Root because collections can run before tApply has it on the
    // stack. For the argument 5 the inner calls give 5 + 100 = 105 and then the tuple ["inner",
    // 105].
    tark::Root f(m, m.makeFunction(1, [&](Machine& mm, const std::vector<Word>& args, Word* out) {
        inner++;
        // A native called from inside a native's function call.
        auto r = mm.call("tAdd", {IntOf(args[0]), 100});
        if (!r.ok()) return -1;
        auto s = mm.call("tPair", {"inner", IntOf(r.word())});
        if (!s.ok()) return -1;
        *out = s.word();  // pushed by the machine before anything allocates
        return 0;
    }));
    auto r = m.call("tApply", {Val::word(f.word()), 5});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(m.decode(r.word(), "[S I]"), Val::tuple({"inner", 105}));
    EXPECT_EQ(m.depth(), 0);
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkNatives, ResultsStayAliveWhileHeld) {
    m.setStress(true);
    auto p = m.call("tPair", {"kept", 1});
    ASSERT_TRUE(p.ok());
    // Each call allocates a string under stress, which gives the collector many chances to take
    // the tuple. Nothing but p holds it, the stack having been cleared when the call ended.
    for (int i = 0; i < 20; i++) m.call("tHello", {});
    EXPECT_TRUE(m.isLive(HandleOf(p.word())));
    // Decoding also reads "kept", which is reached through the tuple alone, so the fields must
    // have been kept along with the block.
    EXPECT_EQ(m.decode(p.word(), "[S I]"), Val::tuple({"kept", 1}));
}

}  // namespace
}  // namespace tark_test
