// The registry from engine objects to their script handles. Handles are host
// tuples whose field 0 is the object's address (0 once released); a session
// keeps one table per kind (nodes and topologies, materials, textures), each a
// 256-field tuple of bucket chains of [next, object, handle] entries.
#pragma once

#include <cstdint>

#include "host/host.h"

class TreeNode;

inline constexpr int kHandleBuckets = 256;

// Unsigned, so addresses at or above 0x80000000 land in a valid bucket.
inline int handleBucket(const void* object) {
    return static_cast<int>((reinterpret_cast<std::uint32_t>(object) >> 4) & 255u);
}
inline Word objectWord(const void* object) { return reinterpret_cast<Word>(object); }

// A new [object, nil, nil] handle entered in the table; -1 when a block cannot
// be had (the stack is left as it was).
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
// Allocates an empty table (every bucket nil); -1 when it cannot be had.
BlockHandle newHandleTable(Machine* m);

// The script function in field 2 of a node handle: a topology's render
// callback, nil for none.
Word handleRenderCallback(Machine* m, BlockHandle handle);
void setHandleRenderCallback(Machine* m, BlockHandle handle, Word function);
