#include "host/host_object.h"

#include <cstdint>
#include <unordered_map>

#include "host/args.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

Word addressWord(const void* p) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p)); }

namespace {

// How many blocks hold each address (a block each, as a rule). The
// machine's thread only.
std::unordered_map<Word, int> gScriptAddresses;

}  // namespace

void noteScriptAddress(const void* address) {
    if (address) gScriptAddresses[addressWord(address)]++;
}

void forgetScriptAddress(const void* address) {
    const auto it = gScriptAddresses.find(addressWord(address));
    if (it != gScriptAddresses.end() && --it->second <= 0) gScriptAddresses.erase(it);
}

bool isScriptAddress(Word w) {
    // Integers, references and nil are never addresses the module noted.
    return w != 0 && !IsRef(w) && !gScriptAddresses.empty() && gScriptAddresses.count(w) != 0;
}

int answerNewObject(Machine* m, int type, Word handle, Word value, int parentType,
                    Word parentHandle) {
    auto& h = Host();
    if (h.HostPush(m, value) != 0) {
        answerNil(m);
        return -1;
    }
    const int status = h.HostCreateObject(m, type, handle, parentType, parentHandle);
    if (status != 0) {
        h.HostPop(m);
        answerNil(m);
    }
    return status;
}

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
    if (type <= 0 || !IsRef(value)) return false;
    auto& h = Host();
    const BlockHandle record = h.HostFindObject(m, type, handle);
    return record != -1 && h.HostFetchField(m, record, 0) == value;
}

void* hostObjectAddress(Machine* m, Word value, int type, int fields) {
    if (type <= 0 || !IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    if (h.HostBlockSize(m, block) != fields) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    if (address == 0 || address == NIL_VALUE) return nullptr;
    if (!isObjectValue(m, type, address, value)) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

void* takeHostObjectAddress(Machine* m, Word value, int fields) {
    if (!IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    if (h.HostBlockSize(m, block) != fields) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    h.HostStoreField(m, block, 0, 0);
    if (address == 0 || address == NIL_VALUE) return nullptr;
    void* object = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    forgetScriptAddress(object);
    return object;
}

int answerNewAddressObject(Machine* m, int type, const void* address, int fields,
                           tark::BlockKind blockKind, int parentType, Word parentHandle) {
    auto& h = Host();
    const BlockHandle block = h.HostAllocBlock(m, fields, blockKind);
    if (block == -1) {
        answerNil(m);
        return -1;
    }
    h.HostStoreField(m, block, 0, addressWord(address));
    for (int i = 1; i < fields; i++) h.HostStoreField(m, block, i, tark::IntValue(0));
    const int status =
        answerNewObject(m, type, addressWord(address), BlockRef(block), parentType, parentHandle);
    // A block that never became an object names nothing: no callback runs
    // for it. Nothing has allocated since it was popped.
    if (status != 0) {
        h.HostStoreField(m, block, 0, 0);
    } else {
        noteScriptAddress(address);
    }
    return status;
}
