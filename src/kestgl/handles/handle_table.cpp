#include "handles/handle_table.h"

#include <algorithm>

#include "host/host_object.h"
#include "host/native_args.h"
#include "scene/object_type.h"
#include "scene/tree_node.h"
#include "scene/tree_walk.h"
#include "scene/world_root.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IntValue;

namespace {

// Tables grow no further: a chain then lengthens instead (the machine
// refuses blocks of more than 2^24 words).
constexpr int kMostHandleBuckets = 1 << 22;

// The buckets of a table and their number, or -1 when the table's field
// holds no block this table could have: one of a power of two of buckets,
// from the first count to the most. A table without them holds nothing and
// takes nothing.
struct Buckets {
    BlockHandle block = -1;
    int size = 0;
};

Buckets bucketsOf(Machine* m, BlockHandle table) {
    auto& h = Host();
    const Word field = h.HostFetchField(m, table, kHandleBucketsField);
    if (!tark::IsRef(field)) return {};
    const BlockHandle block = HandleOf(field);
    const int size = h.HostBlockSize(m, block);
    if (size < kFirstHandleBuckets || size > kMostHandleBuckets || (size & (size - 1)) != 0)
        return {};
    return {block, size};
}

int countOf(Machine* m, BlockHandle table) {
    return tark::IntOf(Host().HostFetchField(m, table, kHandleCountField));
}

void setCount(Machine* m, BlockHandle table, int count) {
    Host().HostStoreField(m, table, kHandleCountField, IntValue(count));
}

// Where an object's entry is, or would be: its bucket's chain; buckets -1
// for a table without buckets, which has no chain.
struct Chain {
    BlockHandle buckets;
    int bucket;
};

Chain chainOf(Machine* m, BlockHandle table, const void* object) {
    const Buckets b = bucketsOf(m, table);
    if (b.block == -1) return {-1, 0};
    return {b.block, handleBucket(object, b.size)};
}

// Doubles the buckets of a table that holds more entries than it has
// buckets (`count`, its `old` buckets of `size`), and moves every entry to
// its chain among them. Nothing changes when the larger block cannot be
// had: the chains are only longer. The table must be held by the caller. Blocks stay where they are
// until freed, so the moves go through their words, a host call per entry.
void growIfFull(Machine* m, BlockHandle table, BlockHandle old, int size, int count) {
    auto& h = Host();
    if (count <= size || size >= kMostHandleBuckets) return;
    const int more = std::min(2 * size, kMostHandleBuckets);
    const BlockHandle grown = h.HostAllocBlock(m, more, tark::BLOCK_TUPLE);
    if (grown == -1) return;
    Word* to = h.HostBlockWords(m, grown);
    const Word* from = h.HostBlockWords(m, old);
    std::fill_n(to, more, NIL_VALUE);
    // The entries lie apart in memory: the first of a bucket a few ahead is
    // fetched while this one moves.
    constexpr int kAhead = 8;
    auto entryWords = [&](Word e) { return h.HostBlockWords(m, HandleOf(e)); };
    for (int b = 0; b < size; b++) {
        if (b + kAhead < size && tark::IsRef(from[b + kAhead])) {
            __builtin_prefetch(entryWords(from[b + kAhead]));
        }
        for (Word e = from[b]; tark::IsRef(e);) {
            Word* entry = entryWords(e);
            const Word next = entry[0];
            const int bucket = handleBucket(reinterpret_cast<const void*>(entry[1]), more);
            entry[0] = to[bucket];
            to[bucket] = e;
            e = next;
        }
    }
    h.HostStoreField(m, table, kHandleBucketsField, BlockRef(grown));
}

BlockHandle newHandle(Machine* m, const void* object, BlockHandle table, int fields) {
    auto& h = Host();
    // The table, and then the new handle, are held while the next block is
    // allocated. New blocks are filled through their words: the hot path of
    // a load of many nodes.
    KeepAlive keep(m);
    if (keep.hold(BlockRef(table)) != 0) return -1;
    BlockHandle handle = h.HostAllocBlock(m, fields, tark::BLOCK_TUPLE);
    if (handle == -1) return -1;
    Word* handleWords = h.HostBlockWords(m, handle);
    // Field 0 names the object once the table holds the handle.
    handleWords[0] = 0;
    std::fill_n(handleWords + 1, fields - 1, NIL_VALUE);
    if (keep.hold(BlockRef(handle)) != 0) return -1;
    BlockHandle entry = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
    if (entry == -1) return -1;
    // The buckets as they are now (an allocation may have run the
    // collector, never a native that grows the table). A table without
    // them links no handle: the blocks made are left to the collector.
    const auto [buckets, size] = bucketsOf(m, table);
    if (buckets == -1) return -1;
    Word* bucketWords = h.HostBlockWords(m, buckets);
    Word* entryWords = h.HostBlockWords(m, entry);
    const int bucket = handleBucket(object, size);
    entryWords[0] = bucketWords[bucket];
    entryWords[1] = objectWord(object);
    entryWords[2] = BlockRef(handle);
    bucketWords[bucket] = BlockRef(entry);
    const int count = countOf(m, table) + 1;
    setCount(m, table, count);
    storeScriptAddress(m, handle, 0, object);
    growIfFull(m, table, buckets, size, count);
    return handle;
}

// Finds the entry of `object` and, when `release`, kills its handle; then
// takes the entry out of its chain and empties it. 1 when no entry held the
// object.
int unlinkObject(Machine* m, BlockHandle table, Word object, bool release) {
    auto& h = Host();
    const Chain c = chainOf(m, table, reinterpret_cast<const void*>(object));
    if (c.buckets == -1) return 1;
    BlockHandle previous = -1;
    for (Word e = h.HostFetchField(m, c.buckets, c.bucket); tark::IsRef(e);) {
        const BlockHandle entry = HandleOf(e);
        const Word next = h.HostFetchField(m, entry, 0);
        if (h.HostFetchField(m, entry, 1) != object) {
            previous = entry;
            e = next;
            continue;
        }
        if (release) {
            const Word handle = h.HostFetchField(m, entry, 2);
            if (tark::IsRef(handle)) clearScriptAddress(m, HandleOf(handle), 0);
        }
        h.HostStoreField(m, entry, 2, NIL_VALUE);
        h.HostStoreField(m, entry, 1, 0);
        if (previous == -1) {
            h.HostStoreField(m, c.buckets, c.bucket, next);
        } else {
            h.HostStoreField(m, previous, 0, next);
        }
        h.HostStoreField(m, entry, 0, NIL_VALUE);
        setCount(m, table, countOf(m, table) - 1);
        return 0;
    }
    return 1;
}

}  // namespace

BlockHandle newNodeHandle(Machine* m, const void* object, BlockHandle table) {
    return newHandle(m, object, table, 3);
}

BlockHandle newResourceHandle(Machine* m, const void* object, BlockHandle table) {
    return newHandle(m, object, table, 1);
}

BlockHandle findHandle(Machine* m, BlockHandle table, const void* object) {
    auto& h = Host();
    const Word object32 = objectWord(object);
    const Chain c = chainOf(m, table, object);
    if (c.buckets == -1) return -1;
    for (Word e = h.HostFetchField(m, c.buckets, c.bucket); tark::IsRef(e);
         e = h.HostFetchField(m, HandleOf(e), 0)) {
        if (h.HostFetchField(m, HandleOf(e), 1) == object32) {
            return HandleOf(h.HostFetchField(m, HandleOf(e), 2));
        }
    }
    return -1;
}

int unbindHandle(Machine* m, BlockHandle table, BlockHandle handle) {
    const Word object = clearScriptAddress(m, handle, 0);
    return unlinkObject(m, table, object, false);
}

void deleteNodeList(Machine* m, BlockHandle table, TreeNode* node) {
    DisposeChain(node, [&](TreeNode* n) {
        const Word address = objectWord(n);
        delete n;
        unlinkObject(m, table, address, true);
    });
}

void deleteNodeSubtree(Machine* m, BlockHandle table, TreeNode* node) {
    // The whole subtree leaves the render lists of the world it hangs in at
    // once, not node by node.
    TreeNode* top = node;
    while (top->parent) top = top->parent;
    WorldRoot* world =
        top != node && top->type == kObjWorldRoot ? static_cast<WorldRoot*>(top) : nullptr;
    if (node->parent) node->Unlink();
    const bool wasUnlisted = world && world->subtreeUnlisted;
    if (world && !world->clearing && world->renderLists.RemoveSubtree(node)) {
        world->subtreeUnlisted = true;
    }
    deleteNodeList(m, table, node->firstChild);
    node->firstChild = nullptr;
    delete node;
    if (world) world->subtreeUnlisted = wasUnlisted;
}

void unbindAllHandles(Machine* m, BlockHandle table) {
    auto& h = Host();
    const auto [buckets, size] = bucketsOf(m, table);
    for (int b = 0; b < size; b++) {
        for (Word e = h.HostFetchField(m, buckets, b); tark::IsRef(e);) {
            BlockHandle entry = HandleOf(e);
            h.HostStoreField(m, entry, 1, 0);
            Word handle = h.HostFetchField(m, entry, 2);
            if (tark::IsRef(handle)) clearScriptAddress(m, HandleOf(handle), 0);
            h.HostStoreField(m, entry, 2, NIL_VALUE);
            e = h.HostFetchField(m, entry, 0);
            h.HostStoreField(m, entry, 0, NIL_VALUE);
        }
        h.HostStoreField(m, buckets, b, NIL_VALUE);
    }
    setCount(m, table, 0);
}

BlockHandle newHandleTable(Machine* m) {
    auto& h = Host();
    const BlockHandle t = h.HostAllocBlock(m, kHandleTableFields, tark::BLOCK_TUPLE);
    if (t == -1) return -1;
    setCount(m, t, 0);
    h.HostStoreField(m, t, kHandleBucketsField, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(t)) != 0) return -1;
    const BlockHandle buckets = h.HostAllocBlock(m, kFirstHandleBuckets, tark::BLOCK_TUPLE);
    if (buckets == -1) return -1;
    for (int b = 0; b < kFirstHandleBuckets; b++) h.HostStoreField(m, buckets, b, NIL_VALUE);
    h.HostStoreField(m, t, kHandleBucketsField, BlockRef(buckets));
    return t;
}

int handleCount(Machine* m, BlockHandle table) { return countOf(m, table); }

namespace {

constexpr int kRenderCallbackField = 2;

}  // namespace

Word handleRenderCallback(Machine* m, BlockHandle handle) {
    return Host().HostFetchField(m, handle, kRenderCallbackField);
}

void setHandleRenderCallback(Machine* m, BlockHandle handle, Word function) {
    Host().HostStoreField(m, handle, kRenderCallbackField, function);
}
