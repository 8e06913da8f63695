// Blocks, strings, allocation failure and the collector.
#include <cstring>
#include <functional>
#include <set>

#include "tark_support.h"

namespace tark_test {
namespace {

// Checks how the machine allocates blocks, reads and writes their fields, and frees them. A block
// is named by an integer handle; BlockRef turns the handle into a word that can be stored or
// pushed, and HandleOf turns it back. The collector starts from the stack and the Root pins and
// follows the fields of tuples, but not those of raw blocks. The TarkCollector tests switch on
// stress, where an allocation collects first and freed handles are not given out again, so that
// using a freed block is reported as a fault.
class TarkHeap : public TarkTest {};

TEST_F(TarkHeap, FreshBlocksHoldNilOrZero) {
    BlockHandle t = S->HostAllocBlock(&m, 5, BLOCK_TUPLE);
    BlockHandle r = S->HostAllocBlock(&m, 5, BLOCK_RAW);
    ASSERT_GT(t, 0);
    ASSERT_GT(r, 0);
    EXPECT_NE(t, r);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(S->HostFetchField(&m, t, i), NIL_VALUE);
        EXPECT_EQ(S->HostFetchField(&m, r, i), 0u);
    }
    EXPECT_EQ(S->HostBlockSize(&m, t), 5);
    EXPECT_TRUE(m.isTuple(t));
    EXPECT_FALSE(m.isTuple(r));
    BlockHandle empty = S->HostAllocBlock(&m, 0, BLOCK_TUPLE);
    ASSERT_GT(empty, 0);
    EXPECT_EQ(S->HostBlockSize(&m, empty), 0);
    // A block with no fields still has a non-null address, which sets it apart from a bad handle,
    // for which this service gives null.
    EXPECT_NE(S->HostBlockWords(&m, empty), nullptr);
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkHeap, RefusedAllocations) {
    EXPECT_EQ(S->HostAllocBlock(&m, -1, BLOCK_TUPLE), -1);
    EXPECT_EQ(S->HostAllocBlock(&m, 4, 2), -1);
    EXPECT_EQ(S->HostAllocBlock(&m, 4, -1), -1);
    // At four bytes a word this comes to nearly 8 GB, a size that 32-bit arithmetic cannot hold.
    EXPECT_EQ(S->HostAllocBlock(&m, 0x7FFFFFFF, BLOCK_RAW), -1);
    EXPECT_EQ(S->HostAllocBlockAlt(&m, -5, BLOCK_RAW), -1);
    EXPECT_GT(S->HostAllocBlockAlt(&m, 12, BLOCK_TUPLE), 0);
}

TEST_F(TarkHeap, StoreAndFetchThroughServicesAndWords) {
    BlockHandle h = S->HostAllocBlock(&m, 3, BLOCK_RAW);
    S->HostStoreField(&m, h, 2, 0xABCD0000u);
    Word* w = S->HostBlockWords(&m, h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[2], 0xABCD0000u);
    // The pointer leads to the block's own storage, so a write through it shows up in the next
    // fetch.
    w[0] = 44;
    EXPECT_EQ(S->HostFetchField(&m, h, 0), 44u);
    // Many allocations later the words have not moved.
    Root keep(m, BlockRef(h));
    for (int i = 0; i < 5000; i++) S->HostAllocBlock(&m, 16, BLOCK_RAW);
    m.collect();
    // Collecting does not move a block, so a pointer to its words stays good for as long as the
    // block is kept alive.
    EXPECT_EQ(S->HostBlockWords(&m, h), w);
    EXPECT_EQ(w[2], 0xABCD0000u);
}

TEST_F(TarkHeap, BadHandlesAndFieldsAreFaults) {
    BlockHandle h = S->HostAllocBlock(&m, 2, BLOCK_TUPLE);
    S->HostStoreField(&m, h, 0, IntValue(1));
    S->HostStoreField(&m, h, 1, IntValue(2));
    struct Case {
        BlockHandle h;
        int i;
        const char* fault;
    } cases[] = {
        {0, 0, "bad block handle"},
        {-1, 0, "bad block handle"},
        {0x7FFFFFF0, 0, "bad block handle"},
        {h + 1000, 0, "bad block handle"},
        {h, -1, "out of range"},
        {h, 2, "out of range"},
        {h, 0x7FFFFFFF, "out of range"},
    };
    for (const Case& c : cases) {
        m.clearFaults();
        EXPECT_EQ(S->HostFetchField(&m, c.h, c.i), NIL_VALUE);
        S->HostStoreField(&m, c.h, c.i, IntValue(9));
        // The fetch and the store fault once each and in that order, so entry 0 names
        // HostFetchField and entry 1 HostStoreField.
        ASSERT_EQ(faultCount(), 2) << c.h << " " << c.i;
        EXPECT_NE(m.faults()[0].find(c.fault), std::string::npos) << m.faults()[0];
        EXPECT_NE(m.faults()[0].find("HostFetchField"), std::string::npos);
        EXPECT_NE(m.faults()[1].find("HostStoreField"), std::string::npos);
    }
    // The good fields were not touched by the refused stores.
    EXPECT_EQ(S->HostFetchField(&m, h, 0), IntValue(1));
    EXPECT_EQ(S->HostFetchField(&m, h, 1), IntValue(2));
    m.clearFaults();
    // Both services have a plain answer for a bad handle, 0 or null, and still record one fault
    // each.
    EXPECT_EQ(S->HostBlockSize(&m, 0), 0);
    EXPECT_EQ(S->HostBlockWords(&m, -3), nullptr);
    EXPECT_EQ(faultCount(), 2);
}

TEST_F(TarkHeap, StringLayout) {
    for (int n = 0; n <= 9; n++) {
        std::string text(n, 'x');
        ASSERT_EQ(S->HostPushString(&m, text.c_str()), 0);
        // Popping drops the stack's hold on the string, but nothing allocates again until the
        // checks on it are done.
        BlockHandle h = HandleOf(S->HostPop(&m));
        // Word 0 is the length and the text starts at word 1, with room for its NUL. Three
        // characters need 3 / 4 + 2 = 2 words; four need 3, because the NUL no longer fits in the
        // word that holds the text.
        EXPECT_EQ(S->HostBlockSize(&m, h), n / 4 + 2) << n;
        EXPECT_EQ(S->HostFetchField(&m, h, 0), static_cast<Word>(n));
        EXPECT_EQ(S->HostStringLength(&m, h), n);
        const char* bytes = S->HostStringBytes(&m, h);
        EXPECT_EQ(bytes, reinterpret_cast<char*>(S->HostBlockWords(&m, h) + 1));
        EXPECT_EQ(std::string(bytes), text);
        EXPECT_EQ(bytes[n], '\0');
    }
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkHeap, StringsWithZeroBytes) {
    // The length is given because the constructor would otherwise stop at the first zero byte.
    std::string bytes("a\0b\0\0c", 6);
    Root s(m, m.newString(bytes));
    BlockHandle h = HandleOf(s.word());
    EXPECT_EQ(S->HostStringLength(&m, h), 6);
    EXPECT_EQ(std::memcmp(S->HostStringBytes(&m, h), bytes.data(), 7), 0);  // NUL included
    EXPECT_EQ(m.stringOf(s.word()), bytes);
    // A null text pushes the empty string.
    ASSERT_EQ(S->HostPushString(&m, nullptr), 0);
    EXPECT_EQ(m.stringOf(m.peek(0)), "");
}

TEST_F(TarkHeap, StringServicesOnOtherBlocks) {
    BlockHandle t = S->HostAllocBlock(&m, 3, BLOCK_TUPLE);
    BlockHandle r = S->HostAllocBlock(&m, 2, BLOCK_RAW);
    S->HostStoreField(&m, r, 0, 100);  // claims more bytes than the block holds
    for (BlockHandle h : {t, r, 0}) {
        m.clearFaults();
        const char* bytes = S->HostStringBytes(&m, h);
        // A block that is no string reads as an empty one, not as null, so a caller that goes
        // straight on to read it finds a terminated text. The fault records the mistake.
        ASSERT_NE(bytes, nullptr);
        EXPECT_STREQ(bytes, "");
        EXPECT_EQ(S->HostStringLength(&m, h), 0);
        EXPECT_EQ(faultCount(), 2) << h;
    }
    EXPECT_EQ(m.stringOf(BlockRef(r)), "");
}

TEST_F(TarkHeap, FailAllocAfterCountsServiceAllocations) {
    m.pushVal(Val("argument"));  // harness allocations are not counted
    m.failAllocAfter(2);
    EXPECT_GT(S->HostAllocBlock(&m, 1, BLOCK_RAW), 0);
    EXPECT_EQ(S->HostPushString(&m, "x"), 0);
    // The block and the string above used up the two allowed allocations. From here on service
    // allocations fail until the limit is lifted with -1.
    EXPECT_EQ(S->HostAllocBlock(&m, 1, BLOCK_RAW), -1);
    EXPECT_EQ(S->HostAllocBlockAlt(&m, 1, BLOCK_RAW), -1);
    int d = m.depth();
    EXPECT_NE(S->HostPushString(&m, "y"), 0);
    // A failed push leaves the stack as it was, so a caller must look at the status before
    // popping.
    EXPECT_EQ(m.depth(), d);
    S->HostPush(&m, IntValue(7));
    S->HostPush(&m, IntValue(1));
    EXPECT_NE(S->HostMakeTuple(&m), 0);
    EXPECT_EQ(m.depth(), d + 2);  // nothing consumed
    EXPECT_NE(m.newString("harness"), NIL_VALUE);
    m.failAllocAfter(-1);
    EXPECT_GT(S->HostAllocBlock(&m, 1, BLOCK_RAW), 0);
}

class TarkCollector : public TarkTest {
protected:
    // Stress is on before a test allocates anything, so a block that nothing holds is gone after
    // the next allocation.
    void SetUp() override { m.setStress(true); }
};

TEST_F(TarkCollector, StressKeepsRootedBlocksAndFreesTheRest) {
    BlockHandle onStack = S->HostAllocBlock(&m, 2, BLOCK_TUPLE);
    // Done before the next allocation, which would otherwise free the block. The stores below
    // follow their allocations at once for the same reason.
    S->HostPush(&m, BlockRef(onStack));
    BlockHandle viaTuple = S->HostAllocBlock(&m, 1, BLOCK_RAW);
    S->HostStoreField(&m, onStack, 0, BlockRef(viaTuple));
    BlockHandle pinned = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    Root pin(m, BlockRef(pinned));
    BlockHandle deepTuple = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    S->HostStoreField(&m, pinned, 0, BlockRef(deepTuple));
    BlockHandle viaRaw = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    S->HostStoreField(&m, viaTuple, 0, BlockRef(viaRaw));  // raw blocks are not followed
    BlockHandle evenWord = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    // Shifting left by one makes an even word. The collector does not take it for a reference,
    // although it sits in a rooted tuple.
    S->HostStoreField(&m, onStack, 1, static_cast<Word>(evenWord) << 1);  // a raw address
    BlockHandle garbage = S->HostAllocBlock(&m, 3, BLOCK_TUPLE);

    S->HostAllocBlock(&m, 1, BLOCK_RAW);  // collects first
    for (BlockHandle h : {onStack, viaTuple, pinned, deepTuple}) EXPECT_TRUE(m.isLive(h)) << h;
    for (BlockHandle h : {viaRaw, evenWord, garbage}) EXPECT_FALSE(m.isLive(h)) << h;
    EXPECT_EQ(faultCount(), 0);

    // Freed blocks are poisoned: every later use is a fault, and the words
    // still read as the pattern instead of crashing.
    struct Use {
        const char* service;
        std::function<void()> run;
    } uses[] = {
        {"HostFetchField", [&] { EXPECT_EQ(S->HostFetchField(&m, garbage, 0), NIL_VALUE); }},
        {"HostStoreField", [&] { S->HostStoreField(&m, garbage, 0, 0); }},
        {"HostBlockWords",
         [&] {
             Word* w = S->HostBlockWords(&m, garbage);
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w[0], 0xDEADBEEFu);
         }},
        {"HostStringBytes", [&] { EXPECT_STREQ(S->HostStringBytes(&m, garbage), ""); }},
    };
    for (const Use& u : uses) {
        m.clearFaults();
        u.run();
        // The text names the service and says "freed", which tells a stale handle from one that
        // was never given out, reported as "bad block handle".
        ASSERT_EQ(faultCount(), 1) << u.service;
        EXPECT_NE(lastFault().find(u.service), std::string::npos) << lastFault();
        EXPECT_NE(lastFault().find("freed"), std::string::npos) << lastFault();
    }
}

TEST_F(TarkCollector, StressNeverReusesHandles) {
    std::set<BlockHandle> seen;
    for (int i = 0; i < 200; i++) {
        BlockHandle h = S->HostAllocBlock(&m, 1, BLOCK_RAW);
        // insert() reports false for a handle seen before. A fresh handle each time means that a
        // stale one cannot quietly come to name a newer block.
        EXPECT_TRUE(seen.insert(h).second) << h;
    }
    // Nothing holds these blocks, so each allocation frees the one before it. The bound leaves
    // room for blocks of the machine's own.
    EXPECT_LE(m.liveBlocks(), 10);
}

TEST_F(TarkCollector, UnpinnedRootStopsKeeping) {
    BlockHandle h = S->HostAllocBlock(&m, 1, BLOCK_TUPLE);
    {
        Root r(m, BlockRef(h));
        Root copy = r;
        Root moved = std::move(copy);
        m.collect();
        EXPECT_TRUE(m.isLive(h));
        // r and copy had a pin each, and the move carried copy's pin over to moved. Clearing r
        // gives up one pin and leaves the other.
        r = Root();
        m.collect();
        EXPECT_TRUE(m.isLive(h));  // `moved` still holds it
    }
    // moved went out of scope above and took the last pin with it.
    m.collect();
    EXPECT_FALSE(m.isLive(h));
}

TEST(TarkCollectorNormal, CollectsByVolumeAndReusesHandles) {
    Machine m;
    auto* S = m.services();
    // Taken first because the machine may hold blocks of its own, which the collection at the end
    // must leave alone.
    int before = m.liveBlocks();
    BlockHandle first = S->HostAllocBlock(&m, 1, BLOCK_RAW);
    // Were nothing collected on the way, more than 200000 blocks would be live after this loop.
    for (int i = 0; i < 200000; i++) S->HostAllocBlock(&m, 8, BLOCK_RAW);
    // Garbage was collected along the way, not only kept.
    EXPECT_LT(m.liveBlocks(), 100000);
    m.collect();
    EXPECT_EQ(m.liveBlocks(), before);
    EXPECT_FALSE(m.isLive(first));
    // Without stress the handles of freed blocks come back.
    BlockHandle h = S->HostAllocBlock(&m, 1, BLOCK_RAW);
    for (int i = 0; i < 10; i++) {
        m.collect();
        // Each round frees the unrooted block and gets its handle back. Outside stress a stale
        // handle can therefore name a new block and go unnoticed.
        EXPECT_EQ(S->HostAllocBlock(&m, 1, BLOCK_RAW), h);
    }
    EXPECT_TRUE(m.faults().empty());
}

TEST(TarkRootLifetime, ARootMayOutliveItsMachine) {
    Root kept;
    {
        Machine m;
        kept = Root(m, m.newString("x"));
    }
    Root copy = kept;  // nothing to pin or unpin any more
    // The word can still be compared, but its block went with the machine, so it must not be
    // looked up.
    EXPECT_EQ(copy.word(), kept.word());
}

}  // namespace
}  // namespace tark_test
