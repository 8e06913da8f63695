// The registry from engine objects to their script handles. Handles are host
// tuples whose field 0 is the object's address (0 once released); a session
// keeps one table per kind (nodes and topologies, materials, textures).
//
// A table is a tuple [buckets, count]: `buckets` a tuple of a power of two
// of bucket chains of [next, object, handle] entries, `count` the number of
// entries. The bucket of an object is a hash of its whole address, and the
// buckets double when the entries outnumber them, so that a chain stays a
// few entries long and a lookup costs the same in a table of ten handles as
// in one of a million. A table whose `buckets` is anything else (no block,
// or one of another size) has no chains: it finds, unbinds and links
// nothing.
#pragma once

#include <cstdint>

#include "host/host.h"

class TreeNode;

// The fields of a table, and the buckets a new one has.
enum HandleTableField : int { kHandleBucketsField = 0, kHandleCountField = 1 };
inline constexpr int kHandleTableFields = 2;
inline constexpr int kFirstHandleBuckets = 256;

// The bucket of an object among `buckets`, which must be a power of two of
// at least 2 (the table checks its block's size before it asks):
// the high bits of the address times a constant of the golden ratio, so
// that every bit of the address counts (unsigned, so addresses at or above
// 0x80000000 land in a valid bucket too).
inline int handleBucket(const void* object, int buckets) {
    const std::uint32_t spread = reinterpret_cast<std::uint32_t>(object) * 2654435761u;
    return static_cast<int>(spread >> (32 - __builtin_ctz(static_cast<unsigned>(buckets))));
}
inline Word objectWord(const void* object) { return reinterpret_cast<Word>(object); }

// A new [object, nil, nil] handle entered in the table; -1 when a block cannot
// be had or the table has no chains (the stack is left as it was).
BlockHandle newNodeHandle(Machine* m, const void* object, BlockHandle table);
// A new one-field [object] handle; -1 as above.
BlockHandle newResourceHandle(Machine* m, const void* object, BlockHandle table);
BlockHandle findHandle(Machine* m, BlockHandle table, const void* object);
// Kills the handle (field 0 := 0) and unlinks its entry; 1 when no entry held
// its object.
int unbindHandle(Machine* m, BlockHandle table, BlockHandle handle);
// Deletes node, its following siblings and all their descendants, unbinding
// the handle of each.
void deleteNodeList(Machine* m, BlockHandle table, TreeNode* node);
// Detaches node and deletes it with its descendants; the descendants' handles
// are unbound, the node's own handle is left to the caller.
void deleteNodeSubtree(Machine* m, BlockHandle table, TreeNode* node);
void unbindAllHandles(Machine* m, BlockHandle table);
// Allocates an empty table; -1 when it cannot be had.
BlockHandle newHandleTable(Machine* m);
// How many objects the table holds.
int handleCount(Machine* m, BlockHandle table);

// The script function in field 2 of a node handle: a topology's render
// callback, nil for none.
Word handleRenderCallback(Machine* m, BlockHandle handle);
void setHandleRenderCallback(Machine* m, BlockHandle handle, Word function);
