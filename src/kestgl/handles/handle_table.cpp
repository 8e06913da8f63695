#include "handles/handle_table.h"

#include <algorithm>
#include <new>
#include <vector>

#include "host/host_object.h"
#include "host/native_args.h"
#include "scene/object_type.h"
#include "scene/tree_node.h"
#include "scene/tree_walk.h"
#include "scene/world_root.h"

using tark::BlockRef;
using tark::HandleOf;

namespace {

BlockHandle newHandle(Machine* m, const void* object, BlockHandle table, int fields) {
    auto& h = Host();
    // The table, and then the new handle, are held while the next block is
    // allocated.
    KeepAlive keep(m);
    if (keep.hold(BlockRef(table)) != 0) return -1;
    BlockHandle handle = h.HostAllocBlock(m, fields, tark::BLOCK_TUPLE);
    if (handle == -1) return -1;
    h.HostStoreField(m, handle, 0, objectWord(object));
    for (int i = 1; i < fields; i++) h.HostStoreField(m, handle, i, NIL_VALUE);
    if (keep.hold(BlockRef(handle)) != 0) return -1;
    BlockHandle entry = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
    if (entry == -1) return -1;
    h.HostStoreField(m, entry, 1, objectWord(object));
    h.HostStoreField(m, entry, 2, BlockRef(handle));
    int b = handleBucket(object);
    h.HostStoreField(m, entry, 0, h.HostFetchField(m, table, b));
    h.HostStoreField(m, table, b, BlockRef(entry));
    noteScriptAddress(object);
    return handle;
}

void unbindNodeHandle(Machine* m, BlockHandle table, const void* oldAddress) {
    BlockHandle h = findHandle(m, table, oldAddress);
    if (h != -1) unbindHandle(m, table, h);
}

// Takes `entry`, whose successor is `next`, out of bucket b's chain after
// `previous` (-1: it is the first), and empties it.
void unlinkEntry(Machine* m, BlockHandle table, int b, BlockHandle previous, BlockHandle entry,
                 Word next) {
    auto& h = Host();
    h.HostStoreField(m, entry, 2, NIL_VALUE);
    h.HostStoreField(m, entry, 1, 0);
    if (previous == -1) {
        h.HostStoreField(m, table, b, next);
    } else {
        h.HostStoreField(m, previous, 0, next);
    }
    h.HostStoreField(m, entry, 0, NIL_VALUE);
}

// Kills the handles of the objects [first, last), sorted, all of bucket b,
// and unlinks their entries, in one walk of the bucket's chain.
void unbindInBucket(Machine* m, BlockHandle table, int b, const Word* first, const Word* last) {
    auto& h = Host();
    BlockHandle previous = -1;
    for (Word e = h.HostFetchField(m, table, b); tark::IsRef(e);) {
        const BlockHandle entry = HandleOf(e);
        const Word next = h.HostFetchField(m, entry, 0);
        const Word object = h.HostFetchField(m, entry, 1);
        if (!std::binary_search(first, last, object)) {
            previous = entry;
            e = next;
            continue;
        }
        const Word handle = h.HostFetchField(m, entry, 2);
        if (tark::IsRef(handle)) h.HostStoreField(m, HandleOf(handle), 0, 0);
        forgetScriptAddress(reinterpret_cast<const void*>(object));
        unlinkEntry(m, table, b, previous, entry, next);
        e = next;
    }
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
    Word object32 = objectWord(object);
    for (Word e = h.HostFetchField(m, table, handleBucket(object)); tark::IsRef(e);
         e = h.HostFetchField(m, HandleOf(e), 0)) {
        if (h.HostFetchField(m, HandleOf(e), 1) == object32) {
            return HandleOf(h.HostFetchField(m, HandleOf(e), 2));
        }
    }
    return -1;
}

int unbindHandle(Machine* m, BlockHandle table, BlockHandle handle) {
    auto& h = Host();
    Word object = h.HostFetchField(m, handle, 0);
    h.HostStoreField(m, handle, 0, 0);
    if (object != 0) forgetScriptAddress(reinterpret_cast<const void*>(object));
    int b = handleBucket(reinterpret_cast<const void*>(object));
    BlockHandle previous = -1;
    for (Word e = h.HostFetchField(m, table, b); tark::IsRef(e);) {
        BlockHandle entry = HandleOf(e);
        Word next = h.HostFetchField(m, entry, 0);
        if (h.HostFetchField(m, entry, 1) == object) {
            unlinkEntry(m, table, b, previous, entry, next);
            return 0;
        }
        previous = entry;
        e = next;
    }
    return 1;
}

void deleteNodeList(Machine* m, BlockHandle table, TreeNode* node) {
    // Unbinding node by node walks a bucket's chain per node, which for a
    // large subtree is its size times the table's over 256. The addresses
    // are gathered instead, and each bucket they fall in is walked once.
    std::vector<Word> gone;
    DisposeChain(node, [&](TreeNode* n) {
        const void* address = n;
        delete n;
        try {
            gone.push_back(objectWord(address));
        } catch (const std::bad_alloc&) {
            unbindNodeHandle(m, table, address);
        }
    });
    std::sort(gone.begin(), gone.end(), [](Word a, Word b) {
        const int ba = handleBucket(reinterpret_cast<const void*>(a));
        const int bb = handleBucket(reinterpret_cast<const void*>(b));
        return ba != bb ? ba < bb : a < b;
    });
    for (std::size_t first = 0; first < gone.size();) {
        const int b = handleBucket(reinterpret_cast<const void*>(gone[first]));
        std::size_t end = first;
        while (end < gone.size() && handleBucket(reinterpret_cast<const void*>(gone[end])) == b)
            end++;
        unbindInBucket(m, table, b, &gone[first], &gone[end]);
        first = end;
    }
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
    for (int b = 0; b < kHandleBuckets; b++) {
        for (Word e = h.HostFetchField(m, table, b); tark::IsRef(e);) {
            BlockHandle entry = HandleOf(e);
            h.HostStoreField(m, entry, 1, 0);
            Word handle = h.HostFetchField(m, entry, 2);
            if (tark::IsRef(handle)) {
                const BlockHandle killed = HandleOf(handle);
                forgetScriptAddress(reinterpret_cast<const void*>(h.HostFetchField(m, killed, 0)));
                h.HostStoreField(m, killed, 0, 0);
            }
            h.HostStoreField(m, entry, 2, NIL_VALUE);
            e = h.HostFetchField(m, entry, 0);
            h.HostStoreField(m, entry, 0, NIL_VALUE);
        }
        h.HostStoreField(m, table, b, NIL_VALUE);
    }
}

BlockHandle newHandleTable(Machine* m) {
    BlockHandle t = Host().HostAllocBlock(m, kHandleBuckets, tark::BLOCK_TUPLE);
    if (t == -1) return -1;
    for (int b = 0; b < kHandleBuckets; b++) Host().HostStoreField(m, t, b, NIL_VALUE);
    return t;
}

namespace {

constexpr int kRenderCallbackField = 2;

}  // namespace

Word handleRenderCallback(Machine* m, BlockHandle handle) {
    return Host().HostFetchField(m, handle, kRenderCallbackField);
}

void setHandleRenderCallback(Machine* m, BlockHandle handle, Word function) {
    Host().HostStoreField(m, handle, kRenderCallbackField, function);
}
