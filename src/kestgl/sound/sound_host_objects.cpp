/*
 * Ties an engine object's address to a script value through a one-word block and an object record
 * keyed by the same address. newHostObject builds the pair, hostObjectAddress checks both
 * directions before it hands the pointer out, and takeHostObjectAddress empties the block when the
 * object is destroyed.
 */
#include "sound/sound_host_objects.h"

#include <cstdint>

#include "host/args.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

Word addressWord(const void* p) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p)); }

void* hostObjectAddress(Machine* m, Word value, int type) {
    if (type <= 0 || !IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    if (h.HostBlockSize(m, block) != 1) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    if (address == 0 || address == NIL_VALUE) return nullptr;
    // The block's word alone is not enough: the record found under that address must point back to
    // this same block, or another block holding the same number would pass.
    const BlockHandle record = h.HostFindObject(m, type, address);
    if (record == -1 || h.HostFetchField(m, record, 0) != value) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

int newHostObject(Machine* m, int type, const void* address, int parentType, Word parentHandle) {
    auto& h = Host();
    const BlockHandle block = h.HostAllocBlock(m, 1, tark::BLOCK_RAW);
    if (block == -1) {
        answerNil(m);
        return -1;
    }
    h.HostStoreField(m, block, 0, addressWord(address));
    if (h.HostPush(m, BlockRef(block)) != 0) {
        answerNil(m);
        return -1;
    }
    const int status = h.HostCreateObject(m, type, addressWord(address), parentType, parentHandle);
    if (status != 0) {
        // The block never became an object: nothing will run its callback.
        h.HostStoreField(m, block, 0, 0);
        h.HostPop(m);
        answerNil(m);
    }
    return status;
}

void* takeHostObjectAddress(Machine* m, Word value) {
    if (!IsRef(value)) return nullptr;
    auto& h = Host();
    const BlockHandle block = HandleOf(value);
    if (h.HostBlockSize(m, block) < 1) return nullptr;
    const Word address = h.HostFetchField(m, block, 0);
    // Cleared before the check, so a second call on the same block gets null and the engine object
    // is handed out once.
    h.HostStoreField(m, block, 0, 0);
    if (address == 0 || address == NIL_VALUE) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}
