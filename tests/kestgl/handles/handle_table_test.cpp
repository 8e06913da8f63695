#include "handles/handle_table.h"

#include <gtest/gtest.h>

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
};

const void* at(std::uint32_t address) { return reinterpret_cast<const void*>(address); }

TEST_F(HandleTableTest, BucketsUseUnsignedAddressBits) {
    struct Case {
        std::uint32_t address;
        int bucket;
    } cases[] = {
        {0x00000000, 0},    {0x00000010, 1},    {0x00000FF0, 255}, {0x00001000, 0},
        {0x80001230, 0x23}, {0xF7B94010, 0x01}, {0xFFFFFFF0, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handleBucket(at(c.address)), c.bucket) << std::hex << c.address;
}

TEST_F(HandleTableTest, FindsAndUnbindsObjectsSharingABucket) {
    // Same bits 4..11: one chain, the newest entry at its head.
    const void* older = at(0x80001230);
    const void* middle = at(0x00005230);
    const void* newer = at(0xF0009230);
    BlockHandle ho = add(older), hm = add(middle), hn = add(newer);
    ASSERT_NE(ho, -1);
    machine().collect();
    EXPECT_EQ(findHandle(m, table, older), ho);
    EXPECT_EQ(findHandle(m, table, middle), hm);
    EXPECT_EQ(findHandle(m, table, newer), hn);
    EXPECT_EQ(machine().fetch(hn, 0), objectWord(newer));
    EXPECT_EQ(machine().fetch(hn, 1), NIL_VALUE);
    EXPECT_EQ(machine().fetch(hn, 2), NIL_VALUE);

    EXPECT_EQ(unbindHandle(m, table, hm), 0);  // from the middle of the chain
    EXPECT_EQ(machine().fetch(hm, 0), 0u);
    EXPECT_EQ(findHandle(m, table, middle), -1);
    EXPECT_EQ(findHandle(m, table, older), ho);
    EXPECT_EQ(unbindHandle(m, table, ho), 0);  // the deepest entry
    EXPECT_EQ(findHandle(m, table, newer), hn);
    EXPECT_EQ(unbindHandle(m, table, hn), 0);  // the head
    EXPECT_EQ(machine().fetch(table, handleBucket(newer)), NIL_VALUE);
    // A second unbind finds no entry but still answers a released handle.
    EXPECT_EQ(unbindHandle(m, table, hn), 1);
    EXPECT_EQ(machine().fetch(hn, 0), 0u);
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
    for (int b = 0; b < kHandleBuckets; b++) EXPECT_EQ(machine().fetch(table, b), NIL_VALUE);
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

// A large subtree goes bucket by bucket: its handles die, and the entries
// of the nodes that stay, in the same chains, are still found.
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
    int entries = 0;
    for (int b = 0; b < kHandleBuckets; b++) {
        for (Word e = machine().fetch(table, b); tark::IsRef(e); e = machine().fetch(HandleOf(e), 0))
            entries++;
    }
    EXPECT_EQ(entries, 300);
    deleteNodeSubtree(m, table, stays);
}

}  // namespace
