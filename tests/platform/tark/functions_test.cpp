// Script function values and HostCallFunction.
#include "tark_support.h"

namespace tark_test {
namespace {

// Checks how functions made by makeFunction are called through the machine's stack. The caller
// pushes the arguments and then the function, and HostCallFunction replaces them all with one
// result word; m.callFunction takes the arguments as a list and gives the result back through a
// pointer. A function's status becomes the status of the call. Functions live in heap blocks, so a
// Root or a reachable tuple has to hold one that must outlast a collection.
class TarkFunctions : public TarkTest {};

TEST_F(TarkFunctions, ArgumentsInPushOrderAndTheResultInTheirPlace) {
    // With arity 0 there are no arguments to replace, and the result takes the function's own
    // place.
    for (int arity : {0, 1, 3}) {
        std::vector<Word> seen;
        Word f = m.makeFunction(arity, [&](Machine&, const std::vector<Word>& args, Word* out) {
            seen = args;
            *out = IntValue(static_cast<int>(args.size()) * 100);
            return 0;
        });
        S->HostPush(&m, IntValue(-1));  // below the frame, untouched
        for (int i = 0; i < arity; i++) S->HostPush(&m, IntValue(i + 1));
        S->HostPush(&m, f);
        ASSERT_EQ(S->HostCallFunction(&m), 0) << arity;
        // Asserted, so that the loop below cannot index past the end of seen.
        ASSERT_EQ(static_cast<int>(seen.size()), arity);
        for (int i = 0; i < arity; i++) EXPECT_EQ(seen[i], IntValue(i + 1));
        // For arity 3 the stack held -1, three arguments and the function. The call turns those
        // five words into two: -1 and the result 300.
        EXPECT_EQ(m.depth(), 2);
        EXPECT_EQ(m.pop(), IntValue(arity * 100));
        EXPECT_EQ(m.pop(), IntValue(-1));
    }
}

TEST_F(TarkFunctions, ErrorStatusLeavesNil) {
    Word f = m.makeFunction(2, [](Machine&, const std::vector<Word>&, Word* out) {
        *out = IntValue(1);
        return -7;
    });
    S->HostPush(&m, IntValue(1));
    S->HostPush(&m, IntValue(2));
    S->HostPush(&m, f);
    EXPECT_EQ(S->HostCallFunction(&m), -7);
    // The arguments and the function are consumed even when the function fails. The 1 it wrote to
    // its result is dropped and nil stands in that place.
    EXPECT_EQ(m.depth(), 1);
    EXPECT_EQ(m.peek(0), NIL_VALUE);
}

TEST_F(TarkFunctions, NonFunctionsOnTopAreErrors) {
    BlockHandle t = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    // A number, nil, a tuple, a reference to a handle this test never allocated, and a string.
    Word cases[] = {IntValue(3), NIL_VALUE, BlockRef(t), BlockRef(99999), m.newString("f")};
    for (Word w : cases) {
        S->HostPush(&m, IntValue(1));
        S->HostPush(&m, w);
        EXPECT_LT(S->HostCallFunction(&m), 0) << w;
        // Unlike a function that runs and fails, a refused call consumes nothing, so the caller
        // has to pop both words.
        EXPECT_EQ(m.depth(), 2);
        m.pop();
        m.pop();
    }
    // Too few words below the function for its arity.
    Word f = m.makeFunction(3, [](Machine&, const std::vector<Word>&, Word*) { return 0; });
    S->HostPush(&m, IntValue(1));
    S->HostPush(&m, f);
    EXPECT_LT(S->HostCallFunction(&m), 0);
    EXPECT_EQ(m.depth(), 2);
}

TEST_F(TarkFunctions, NestedCalls) {
    // outer(x) calls inner(x + 1) through HostCallFunction from inside the call.
    Root inner(m, m.makeFunction(1, [](Machine&, const std::vector<Word>& a, Word* out) {
        *out = IntValue(IntOf(a[0]) * 10);
        return 0;
    }));
    // The Roots keep both functions alive while calls are running, whatever gets allocated in
    // between.
    Root outer(m, m.makeFunction(1, [&](Machine& mm, const std::vector<Word>& a, Word* out) {
        Word r;
        int s = mm.callFunction(inner.word(), {IntValue(IntOf(a[0]) + 1)}, &r);
        *out = r;
        return s;
    }));
    Word result = NIL_VALUE;
    // outer(4) calls inner(5), which gives 50. The depth of 0 afterwards shows that neither call
    // left words behind.
    EXPECT_EQ(m.callFunction(outer.word(), {IntValue(4)}, &result), 0);
    EXPECT_EQ(result, IntValue(50));
    EXPECT_EQ(m.depth(), 0);
}

TEST_F(TarkFunctions, KeptAliveFromTuplesUnderStress) {
    m.setStress(true);
    int calls = 0;
    BlockHandle holder = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    // The push roots the holder, and through it whatever its field refers to.
    S->HostPush(&m, BlockRef(holder));
    Word f = m.makeFunction(1, [&calls](Machine& mm, const std::vector<Word>& a, Word* out) {
        calls++;
        // Allocates while its own value is only on the stack.
        Word s = mm.newString("fresh " + std::to_string(IntOf(a[0])));
        *out = s;
        return 0;
    });
    // Until this store nothing holds f, so no allocation may come between makeFunction and here.
    S->HostStoreField(&m, holder, 0, f);
    for (int i = 0; i < 3; i++) {
        S->HostAllocBlock(&m, 4, BLOCK_TUPLE);  // collects
        Word fn = S->HostFetchField(&m, holder, 0);
        Word out = NIL_VALUE;
        ASSERT_EQ(m.callFunction(fn, {IntValue(i)}, &out), 0);
        // out is not rooted, so its text is read before the next allocation can free it.
        EXPECT_EQ(m.stringOf(out), "fresh " + std::to_string(i));
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(faultCount(), 0);
    // This drops the last path to the holder, and with it the one to f.
    m.pop();
    m.collect();
    EXPECT_FALSE(m.isLive(HandleOf(f)));
}

TEST_F(TarkFunctions, BadArityMakesNoFunction) {
    auto fn = [](Machine&, const std::vector<Word>&, Word*) { return 0; };
    // Refused definitions give nil, so a caller has to test the word before using it as a
    // function.
    EXPECT_EQ(m.makeFunction(-1, fn), NIL_VALUE);
    EXPECT_EQ(m.makeFunction(1000, fn), NIL_VALUE);
    EXPECT_EQ(m.makeFunction(1, nullptr), NIL_VALUE);
}

}  // namespace
}  // namespace tark_test
