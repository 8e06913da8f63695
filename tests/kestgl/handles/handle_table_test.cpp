#include "handles/handle_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/tree_node.h"
#include "support/module_support.h"

namespace {

using tark::BlockRef;
using tark::HandleOf;

class HandleTableTest : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        m = &machine();
        table = newHandleTable(m);
        ASSERT_NE(table, -1);
        keep = tark::Root(machine(), BlockRef(table));
    }
    tark::Machine* m = nullptr;
    BlockHandle table = -1;
    tark::Root keep;

    // Handles are kept alive by the table itself; tests hold raw handles.
    BlockHandle add(const void* object) {
        int depth = m->depth();
        BlockHandle h = newNodeHandle(reinterpret_cast<Machine*>(m), object, table);
        EXPECT_EQ(m->depth(), depth);
        return h;
    }
    BlockHandle buckets() { return HandleOf(machine().fetch(table, kHandleBucketsField)); }
    // The entries of every chain, counted by walking them.
    int entries() {
        int n = 0;
        for (int b = 0; b < machine().blockSize(buckets()); b++) n += chainLength(b);
        return n;
    }
    int longestChain() {
        int most = 0;
        for (int b = 0; b < machine().blockSize(buckets()); b++) most = std::max(most, chainLength(b));
        return most;
    }
    int chainLength(int b) {
        int n = 0;
        for (Word e = machine().fetch(buckets(), b); tark::IsRef(e); e = machine().fetch(HandleOf(e), 0))
            n++;
        return n;
    }
};

const void* at(std::uint32_t address) { return reinterpret_cast<const void*>(address); }

TEST_F(HandleTableTest, BucketsAreInRangeForEveryAddress) {
    for (int buckets = 2; buckets <= (1 << 22); buckets *= 2) {
        for (std::uint32_t address : {0x00000000u, 0x00000010u, 0x00000FF0u, 0x80001230u,
                                      0xF7B94010u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
            const int b = handleBucket(at(address), buckets);
            EXPECT_TRUE(b >= 0 && b < buckets) << std::hex << address << " of " << buckets;
        }
    }
}

TEST_F(HandleTableTest, FindsAndUnbindsObjectsSharingABucket) {
    // Three addresses of one bucket: one chain, the newest entry at its head.
    std::vector<const void*> same;
    for (std::uint32_t a = 0x80001230; same.size() < 3; a += 0x10) {
        if (same.empty() || handleBucket(at(a), kFirstHandleBuckets) ==
                                handleBucket(same[0], kFirstHandleBuckets))
            same.push_back(at(a));
    }
    const void* older = same[0];
    const void* middle = same[1];
    const void* newer = same[2];
    BlockHandle ho = add(older), hm = add(middle), hn = add(newer);
    ASSERT_NE(ho, -1);
    machine().collect();
    EXPECT_EQ(findHandle(m, table, older), ho);
    EXPECT_EQ(findHandle(m, table, middle), hm);
    EXPECT_EQ(findHandle(m, table, newer), hn);
    EXPECT_EQ(machine().fetch(hn, 0), objectWord(newer));
    EXPECT_EQ(machine().fetch(hn, 1), NIL_VALUE);
    EXPECT_EQ(machine().fetch(hn, 2), NIL_VALUE);
    EXPECT_EQ(handleCount(m, table), 3);

    EXPECT_EQ(unbindHandle(m, table, hm), 0);  // from the middle of the chain
    EXPECT_EQ(machine().fetch(hm, 0), 0u);
    EXPECT_EQ(findHandle(m, table, middle), -1);
    EXPECT_EQ(findHandle(m, table, older), ho);
    EXPECT_EQ(unbindHandle(m, table, ho), 0);  // the deepest entry
    EXPECT_EQ(findHandle(m, table, newer), hn);
    EXPECT_EQ(unbindHandle(m, table, hn), 0);  // the head
    EXPECT_EQ(machine().fetch(buckets(), handleBucket(newer, kFirstHandleBuckets)), NIL_VALUE);
    EXPECT_EQ(handleCount(m, table), 0);
    // A second unbind finds no entry but still answers a released handle.
    EXPECT_EQ(unbindHandle(m, table, hn), 1);
    EXPECT_EQ(machine().fetch(hn, 0), 0u);
    EXPECT_EQ(handleCount(m, table), 0);
}

// The buckets double as the entries outnumber them, so that the chains stay
// short however many handles the table holds; every object is still found
// after each growth, and after half of them went.
TEST_F(HandleTableTest, GrowsWithItsEntries) {
    struct Case {
        const char* what;
        std::uint32_t first, step;
    } cases[] = {
        {"a node's size apart", 0x09A31000u, 0x1A0u},
        {"4 KiB apart (the same low 12 bits)", 0x40000230u, 0x1000u},
        {"16 bytes apart, across the sign bit", 0x7FFF8000u, 0x10u},
    };
    constexpr int kObjects = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table, so that each case grows its buckets from the start.
        table = newHandleTable(m);
        ASSERT_NE(table, -1);
        keep = tark::Root(machine(), BlockRef(table));
        ASSERT_EQ(machine().blockSize(buckets()), kFirstHandleBuckets);
        std::vector<std::pair<const void*, BlockHandle>> made;
        for (int i = 0; i < kObjects; i++) {
            const void* object = at(c.first + static_cast<std::uint32_t>(i) * c.step);
            made.push_back({object, add(object)});
        }
        EXPECT_EQ(handleCount(m, table), kObjects);
        const int size = machine().blockSize(buckets());
        EXPECT_GE(size, kObjects);
        EXPECT_LE(size, 2 * kObjects);
        EXPECT_LE(longestChain(), 8);
        for (std::size_t i = 1; i < made.size(); i += 2)
            EXPECT_EQ(unbindHandle(m, table, made[i].second), 0);
        for (std::size_t i = 0; i < made.size(); i++)
            EXPECT_EQ(findHandle(m, table, made[i].first), i % 2 ? -1 : made[i].second);
        EXPECT_EQ(handleCount(m, table), kObjects / 2);
        EXPECT_EQ(entries(), kObjects / 2);
    }
}

// Growing is an allocation like the others; when it fails the new handle
// is still made, and the chains only lengthen until a later one succeeds.
TEST_F(HandleTableTest, AFailedGrowthKeepsEveryHandle) {
    std::vector<BlockHandle> made;
    for (int i = 0; i < kFirstHandleBuckets; i++) made.push_back(add(at(0x1000 + 0x40 * i)));
    machine().failAllocAfter(2);  // the handle and its entry, not the buckets
    made.push_back(add(at(0x1000 + 0x40 * kFirstHandleBuckets)));
    machine().failAllocAfter(-1);
    ASSERT_NE(made.back(), -1);
    EXPECT_EQ(machine().blockSize(buckets()), kFirstHandleBuckets);
    made.push_back(add(at(0x1000 + 0x40 * (kFirstHandleBuckets + 1))));
    EXPECT_EQ(machine().blockSize(buckets()), 2 * kFirstHandleBuckets);
    for (std::size_t i = 0; i < made.size(); i++)
        EXPECT_EQ(findHandle(m, table, at(0x1000 + 0x40 * static_cast<std::uint32_t>(i))), made[i]);
    EXPECT_EQ(entries(), kFirstHandleBuckets + 2);
}

TEST_F(HandleTableTest, ResourceHandlesHaveOneField) {
    BlockHandle h = newResourceHandle(m, at(0x1000), table);
    ASSERT_NE(h, -1);
    EXPECT_EQ(machine().blockSize(h), 1);
    EXPECT_EQ(findHandle(m, table, at(0x1000)), h);
}

TEST_F(HandleTableTest, UnbindAllReleasesEveryHandle) {
    std::vector<tark::Root> handles;
    for (std::uint32_t a = 0x1000; a < 0x1000 + 40 * 0x110; a += 0x110) {
        BlockHandle h = add(at(a));
        handles.emplace_back(machine(), BlockRef(h));
    }
    unbindAllHandles(m, table);
    for (std::uint32_t a = 0x1000; a < 0x1000 + 40 * 0x110; a += 0x110)
        EXPECT_EQ(findHandle(m, table, at(a)), -1);
    for (const tark::Root& h : handles) EXPECT_EQ(machine().fetch(HandleOf(h.word()), 0), 0u);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(handleCount(m, table), 0);
}

TEST_F(HandleTableTest, FailedAllocationLeavesStackAndTableAlone) {
    for (long allowed : {0L, 1L}) {
        machine().failAllocAfter(allowed);
        int depth = m->depth();
        EXPECT_EQ(newNodeHandle(m, at(0x2000), table), -1);
        EXPECT_EQ(m->depth(), depth);
        machine().failAllocAfter(-1);
        EXPECT_EQ(findHandle(m, table, at(0x2000)), -1);
    }
}

struct Counted : TreeNode {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { (*deaths_)++; }
    int* deaths_;
};

TEST_F(HandleTableTest, SubtreeDeletionUnbindsDescendantsOnly) {
    int deaths = 0;
    auto* parent = new Counted(&deaths);
    auto* node = new Counted(&deaths);
    node->Attach(parent);
    auto* sibling = new Counted(&deaths);
    sibling->Attach(parent);
    std::vector<TreeNode*> all;
    std::vector<tark::Root> roots;
    // Three levels below node, with handles on all but one.
    TreeNode* level = node;
    for (int depth = 0; depth < 3; depth++) {
        TreeNode* next = nullptr;
        for (int i = 0; i < 2; i++) {
            auto* c = new Counted(&deaths);
            c->Attach(level);
            all.push_back(c);
            next = c;
        }
        level = next;
    }
    std::vector<BlockHandle> childHandles;
    for (std::size_t i = 1; i < all.size(); i++) {
        childHandles.push_back(add(all[i]));
        roots.emplace_back(machine(), BlockRef(childHandles.back()));
    }
    BlockHandle own = add(node);
    tark::Root ownRoot(machine(), BlockRef(own));

    deleteNodeSubtree(m, table, node);
    EXPECT_EQ(deaths, 7);
    for (BlockHandle h : childHandles) EXPECT_EQ(machine().fetch(h, 0), 0u);
    EXPECT_EQ(machine().fetch(own, 0), objectWord(node));  // left to the caller
    EXPECT_EQ(parent->firstChild, sibling);
    EXPECT_EQ(sibling->previous, sibling);
    EXPECT_EQ(sibling->next, nullptr);
    delete sibling;
    delete parent;
}

// A large subtree goes: its handles die, and the entries of the nodes that
// stay, in the same chains, are still found.
TEST_F(HandleTableTest, SubtreeDeletionKeepsTheOthersOfItsBuckets) {
    int deaths = 0;
    auto* top = new Counted(&deaths);
    auto* stays = new Counted(&deaths);
    std::vector<std::pair<BlockHandle, const void*>> gone, kept;
    std::vector<tark::Root> roots;
    // Made in turn, so that the two sets share the buckets' chains.
    for (int i = 0; i < 600; i++) {
        auto* n = new Counted(&deaths);
        n->Attach(i % 2 ? static_cast<TreeNode*>(stays) : top);
        const BlockHandle h = add(n);
        roots.emplace_back(machine(), BlockRef(h));
        (i % 2 ? kept : gone).push_back({h, n});
    }
    deleteNodeSubtree(m, table, top);
    EXPECT_EQ(deaths, 301);
    for (const auto& [h, object] : gone) {
        EXPECT_EQ(machine().fetch(h, 0), 0u);
        EXPECT_EQ(findHandle(m, table, object), -1);
    }
    for (const auto& [h, object] : kept) EXPECT_EQ(findHandle(m, table, object), h);
    EXPECT_EQ(entries(), 300);
    EXPECT_EQ(handleCount(m, table), 300);
    deleteNodeSubtree(m, table, stays);
}

}  // namespace
