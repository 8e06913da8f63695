// The lists the group "Callback3D" keeps on the machine's heap. A node's
// callbacks live in field 1 of its handle: a list of [id function] entries,
// new ids at the head. An argument list is a list of [kind name value]
// entries, one name per kind. Lists built by hand end where they stop being
// lists (host/script_lists.h).
#pragma once

#include <cstdint>

#include "host/host.h"

// ---- a node's callbacks

// The entry of an id, and where its cell sits.
struct CallbackEntry {
    BlockHandle cell = -1;      // the list cell holding the entry
    BlockHandle entry = -1;     // [id function]
    BlockHandle previous = -1;  // the cell before, -1 at the head
    Word function = NIL_VALUE;
    explicit operator bool() const { return entry != -1; }
};

// The entry of the id on the handle; empty when there is none.
CallbackEntry findCallback(Machine* m, BlockHandle handle, std::int32_t id);
void setCallbackFunction(Machine* m, const CallbackEntry& found, Word function);
void removeCallback(Machine* m, BlockHandle handle, const CallbackEntry& found);
// A new entry at the head of the handle's list, which the caller keeps
// reachable: 0, or the failing service's status (-1 without memory), the
// list unchanged.
int addCallback(Machine* m, BlockHandle handle, std::int32_t id, Word function);

// ---- argument lists

// An entry of an argument list, and the value it keeps.
struct ArgEntry {
    BlockHandle entry = -1;
    Word value = NIL_VALUE;
    explicit operator bool() const { return entry != -1; }
};

// The entry of that kind and name, compared byte for byte up to the zero
// byte; entries that are not [kind string value] are passed over.
ArgEntry findArg(Machine* m, Word list, int kind, const char* name);
void setArgValue(Machine* m, const ArgEntry& found, Word value);
// A new cell [[kind name value] list] into *cell, the name kept reachable by
// the caller: 0, or the failing service's status (-1 without memory).
int newArgCell(Machine* m, int kind, Word name, Word value, Word list, Word* cell);
