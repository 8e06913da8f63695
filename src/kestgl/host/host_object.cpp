/*
 * Ties machine objects to engine addresses kept in field 0 of script blocks. Storing an address
 * also counts it in gScriptAddresses and clearing the field uncounts it, which is how
 * isScriptAddress tells such a word from a script's own number. Creation stores the address,
 * pushes the block and asks the machine for the object, and clears the address again if that
 * fails. Lookup runs from block to address to live object, whose value must be that same block.
 */
#include "host/host_object.h"

#include <cstdint>
#include <unordered_map>

#include "host/args.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

Word addressWord(const void* p) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p)); }

namespace {

// How many blocks hold each address (a block each, as a rule): written by
// storeScriptAddress and clearScriptAddress alone. The machine's thread
// only; emptied at unload.
std::unordered_map<Word, int> gScriptAddresses;

void noteScriptAddress(Word address) {
    if (address != 0) gScriptAddresses[address]++;
}

// With two blocks holding one address the count is 2: clearing one leaves 1 and the word still
// reads as an address; clearing the other erases the entry.
void forgetScriptAddress(Word address) {
    const auto it = gScriptAddresses.find(address);
    if (it != gScriptAddresses.end() && --it->second <= 0) gScriptAddresses.erase(it);
}

}  // namespace

void storeScriptAddress(Machine* m, BlockHandle block, int field, const void* address) {
    const Word w = addressWord(address);
    Host().HostStoreField(m, block, field, w);
    noteScriptAddress(w);
}

Word clearScriptAddress(Machine* m, BlockHandle block, int field) {
    auto& h = Host();
    // Read before the field is zeroed, since this word is the key of the note to forget.
    const Word w = h.HostFetchField(m, block, field);
    h.HostStoreField(m, block, field, 0);
    forgetScriptAddress(w);
    return w;
}

bool isScriptAddress(Word w) {
    // Integers, references and nil are never addresses the module noted.
    return w != 0 && !IsRef(w) && !gScriptAddresses.empty() && gScriptAddresses.count(w) != 0;
}

void releaseScriptAddresses() { gScriptAddresses.clear(); }

int answerNewObject(Machine* m, int type, Word handle, Word value, int parentType,
                    Word parentHandle) {
    auto& h = Host();
    if (h.HostPush(m, value) != 0) {
        answerNil(m);
        return -1;
    }
    const int status = h.HostCreateObject(m, type, handle, parentType, parentHandle);
    // The value still lies over the channel; popping it brings the slot back to depth 0, where
    // answerNil writes.
    if (status != 0) {
        h.HostPop(m);
        answerNil(m);
    }
    return status;
}

// Works on its own pushed copy of the channel, so the answer below is not touched, and each way
// out leaves the stack as it was found.
int newObjectBeside(Machine* m, Word channel, int type, Word handle, Word value, int parentType,
                    Word parentHandle) {
    auto& h = Host();
    int status = h.HostPush(m, channel);
    if (status != 0) return status;
    status = h.HostPush(m, value);
    if (status != 0) {
        h.HostPop(m);
        return status;
    }
    // [answer, channel, value] -> [answer, object] -> [answer]
    status = h.HostCreateObject(m, type, handle, parentType, parentHandle);
    if (status != 0) {
        h.HostPop(m);
        h.HostPop(m);
        return status;
    }
    h.HostPop(m);
    return 0;
}

void deleteHostObject(Machine* m, int type, Word value) { Host().HostDeleteObject(m, type, value); }

void deleteHostObjectByHandle(Machine* m, int type, Word handle) {
    Host().HostDeleteObjectByHandle(m, type, handle);
}

bool hostObjectExists(Machine* m, int type, Word handle) {
    return Host().HostFindObject(m, type, handle) != -1;
}

bool isObjectValue(Machine* m, int type, Word handle, Word value) {
    // A type id of 0 or less counts as not registered, so no value can match it.
    if (type <= 0 || !IsRef(value)) return false;
    auto& h = Host();
    const BlockHandle record = h.HostFindObject(m, type, handle);
    return record != -1 && h.HostFetchField(m, record, 0) == value;
}

void* hostObjectAddress(Machine* m, Word value, int type, int fields) {
    if (type <= 0 || !IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    // The size is compared before field 0 is read, so a block of another shape is refused unread.
    if (h.HostBlockSize(m, block) != fields) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    // 0 is what clearScriptAddress leaves behind, so a block already released names nothing.
    if (address == 0 || address == NIL_VALUE) return nullptr;
    if (!isObjectValue(m, type, address, value)) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

// Makes no search for a live object, because it serves destroy callbacks, when the machine has
// already forgotten it. Clearing field 0 makes a second take of the same block answer null.
void* takeHostObjectAddress(Machine* m, Word value, int fields) {
    if (!IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    if (h.HostBlockSize(m, block) != fields) return nullptr;
    const Word address = clearScriptAddress(m, block, 0);
    if (address == 0 || address == NIL_VALUE) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

int answerNewAddressObject(Machine* m, int type, const void* address, int fields,
                           tark::BlockKind blockKind, int parentType, Word parentHandle) {
    auto& h = Host();
    const BlockHandle block = h.HostAllocBlock(m, fields, blockKind);
    if (block == -1) {
        answerNil(m);
        return -1;
    }
    storeScriptAddress(m, block, 0, address);
    // Starts at 1 to keep the address just stored in field 0.
    for (int i = 1; i < fields; i++) h.HostStoreField(m, block, i, tark::IntValue(0));
    const int status =
        answerNewObject(m, type, addressWord(address), BlockRef(block), parentType, parentHandle);
    // A block that never became an object names nothing: no callback runs
    // for it. Nothing has allocated since it was popped.
    if (status != 0) clearScriptAddress(m, block, 0);
    return status;
}
