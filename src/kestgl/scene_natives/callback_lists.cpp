/*
 * Searches and edits linked lists of tuples on the machine's heap, a cell holding its element in
 * field 0 and the next cell in field 1. A search hands back the handles of the blocks it found,
 * and the setters and the removal write straight through them, so a result must be used before the
 * list changes again. Insertion makes the entry first and then a cell in front of the old list,
 * holding unattached blocks while it allocates.
 */
#include "scene_natives/callback_lists.h"

#include <cstring>

#include "host/native_args.h"
#include "host/script_lists.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IntValue;

namespace {

constexpr int kCallbackListField = 1;

// A new tuple of the words, each already reachable; -1 without memory.
BlockHandle newTuple(Machine* m, std::initializer_list<Word> words) {
    return newFilledTuple(m, words.begin(), static_cast<int>(words.size()));
}

}  // namespace

CallbackEntry findCallback(Machine* m, BlockHandle handle, std::int32_t id) {
    auto& h = Host();
    ScriptListWalk walk(m, h.HostFetchField(m, handle, kCallbackListField));
    BlockHandle previous = -1;
    Word element;
    BlockHandle cell;
    while (walk.Next(&element, &cell)) {
        Word fields[2];
        if (checkTuple(m, element, 2, fields) && fields[0] == IntValue(id)) {
            return {cell, HandleOf(element), previous, fields[1]};
        }
        // Skipped elements that are no pair still count as the cell before, so a later removal
        // links around the right cell.
        previous = cell;
    }
    return {};
}

void setCallbackFunction(Machine* m, const CallbackEntry& found, Word function) {
    Host().HostStoreField(m, found.entry, 1, function);
}

// With cells A, B, C, removing B writes C into field 1 of A; removing A writes B into the handle.
void removeCallback(Machine* m, BlockHandle handle, const CallbackEntry& found) {
    auto& h = Host();
    const Word next = h.HostFetchField(m, found.cell, 1);
    if (found.previous == -1) {
        h.HostStoreField(m, handle, kCallbackListField, next);
    } else {
        h.HostStoreField(m, found.previous, 1, next);
    }
}

// Does not look for the id: adding one twice would leave the older entry hidden behind the newer.
int addCallback(Machine* m, BlockHandle handle, std::int32_t id, Word function) {
    auto& h = Host();
    // The function stays on the stack until the entry holds it, and the
    // entry until the cell does: one word at a time.
    KeepAlive keep(m);
    if (const int status = keep.hold(function)) return status;
    const BlockHandle entry = newTuple(m, {IntValue(id), function});
    if (entry == -1) return -1;
    keep.release();
    if (const int status = keep.hold(BlockRef(entry))) return status;
    const BlockHandle cell =
        newTuple(m, {BlockRef(entry), h.HostFetchField(m, handle, kCallbackListField)});
    if (cell == -1) return -1;
    h.HostStoreField(m, handle, kCallbackListField, BlockRef(cell));
    return 0;
}

ArgEntry findArg(Machine* m, Word list, int kind, const char* name) {
    ScriptListWalk walk(m, list);
    Word element;
    while (walk.Next(&element)) {
        Word fields[3];
        // The kind is part of the key, so an integer and a float may share a name.
        if (!checkTuple(m, element, 3, fields) || fields[0] != IntValue(kind)) continue;
        const char* entryName = checkString(m, fields[1]);
        if (entryName && std::strcmp(entryName, name) == 0) return {HandleOf(element), fields[2]};
    }
    return {};
}

// Lists that share this entry's cell as their tail see the new value too.
void setArgValue(Machine* m, const ArgEntry& found, Word value) {
    Host().HostStoreField(m, found.entry, 2, value);
}

int newArgCell(Machine* m, int kind, Word name, Word value, Word list, Word* cell) {
    // The value and the list stay on the stack while the blocks are made.
    KeepAlive keep(m);
    for (Word w : {value, list}) {
        if (const int status = keep.hold(w)) return status;
    }
    const BlockHandle entry = newTuple(m, {IntValue(kind), name, value});
    if (entry == -1) return -1;
    // Value and list stay held as well, since the list goes into the second block.
    if (const int status = keep.hold(BlockRef(entry))) return status;
    const BlockHandle made = newTuple(m, {BlockRef(entry), list});
    if (made == -1) return -1;
    *cell = BlockRef(made);
    return 0;
}
