/*
 * Turns script values into box worlds and back, and ties each world's storage to a registry entry
 * keyed by the address of its record. Of copies the record and classifies it against that entry;
 * callers change the copy and call store to write it back. Word 0, the storage address, takes its
 * own route: newWorld sets it and freeWorld clears it, and both update the registry in the same
 * call, since a mismatch between the two makes the world unusable.
 */
#include "collision/natives/box_args.h"

#include <cstddef>
#include <cstring>

#include "collision/box_state.h"
#include "host/host_object.h"
#include "host/log.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

namespace {

constexpr int kRecordWords = 6;
static_assert(sizeof(BoxWorld) == kRecordWords * 4, "the record is six machine words");

BoxWorld readRecord(const Word* record) {
    BoxWorld w;
    // Copied bytewise, because reading the machine's words through a BoxWorld pointer would break
    // the language's aliasing rules.
    std::memcpy(&w, record, sizeof w);
    return w;
}

// Words 1 to 5: word 0, the storage's address, is an engine address a
// script holds, stored and cleared as one.
constexpr std::size_t kAfterAddress = offsetof(BoxWorld, links);
static_assert(kAfterAddress == sizeof(Word), "the storage's address is word 0");

void writeRecord(Word* record, const BoxWorld& w) {
    std::memcpy(record + 1, reinterpret_cast<const unsigned char*>(&w) + kAfterAddress,
                sizeof w - kAfterAddress);
}

// The record as this module left it: its storage, links after the cells,
// counts within the capacities.
bool holdsStorage(const BoxWorld& w, const BoxWorldStorage& s) {
    // The order matters: the signs of the capacities are tested before they reach BoxWorldBytes,
    // and the size must match before the links pointer is computed from cellCapacity.
    return w.cells == s.bytes && w.cellCapacity >= 0 && w.linkCapacity >= 0 &&
           BoxWorldBytes(w.cellCapacity, w.linkCapacity) == s.size &&
           w.links == reinterpret_cast<BoxLink*>(w.cells + w.cellCapacity) && w.cellCount >= 0 &&
           w.cellCount <= w.cellCapacity && w.linkCount >= 0 && w.linkCount <= w.linkCapacity;
}

// The destroy callback of gObjTypeBoxSw: frees the world's storage.
int destroyBoxWorldObject(Machine* m, Word, Word value) {
    if (!IsRef(value) || Host().HostBlockSize(m, HandleOf(value)) != kRecordWords) return 0;
    WorldArg a = kBoxWorlds.Of(m, value);
    hostLog(kLogError, "desallocMbox %x\n",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(a.record)));
    // A world already freed by freeWorld reads as NoStorage here, so its storage is not freed a
    // second time.
    if (a.kind == WorldKind::Live) freeWorld(m, a);
    return 0;
}

}  // namespace

void WorldArg::store() const { writeRecord(record, world); }

WorldArg BoxWorldKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    WorldArg a;
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kRecordWords) return a;
    a.block = HandleOf(value);
    a.record = h.HostBlockWords(m, a.block);
    if (!a.record) return a;
    a.world = readRecord(a.record);
    auto it = gBoxWorldStorage.find(a.record);
    if (it != gBoxWorldStorage.end()) {
        if (holdsStorage(a.world, it->second)) {
            a.kind = WorldKind::Live;
            return a;
        }
        // The world's block was collected and its words given to another.
        gBoxWorldStorage.erase(it);
    }
    // Only a null address marks a freed world; a record with some other address that the registry
    // does not confirm stays NotWorld.
    if (!a.world.cells) a.kind = WorldKind::NoStorage;
    return a;
}

void freeWorld(Machine* m, WorldArg& a) {
    clearScriptAddress(m, a.block, 0);
    auto it = gBoxWorldStorage.find(a.record);
    if (it != gBoxWorldStorage.end()) {
        // The entry lets go of the storage before it is erased, leaving FreeBoxWorld below as the
        // one to free it.
        it->second.bytes = nullptr;
        gBoxWorldStorage.erase(it);
    }
    // The address was cleared in the record only; the copy in a.world still has it for this call.
    FreeBoxWorld(a.world);
    a.store();
    a.kind = WorldKind::NoStorage;
}

int newWorld(Machine* m, std::int32_t cells, std::int32_t links, BlockHandle* out) {
    auto& h = Host();
    const BlockHandle b = h.HostAllocBlock(m, kRecordWords, tark::BLOCK_RAW);
    if (b == -1) return -1;
    Word* record = h.HostBlockWords(m, b);
    BoxWorld w;
    if (!record || InitBoxWorld(w, cells, links) != 0) return 1;
    // A world left at these words before was collected without MBOXend.
    gBoxWorldStorage.erase(record);
    // emplace leaves an existing entry as it is, so without the erase above a stale entry would
    // hide the new storage.
    gBoxWorldStorage.emplace(record, BoxWorldStorage(w.cells, BoxWorldBytes(cells, links)));
    writeRecord(record, w);
    storeScriptAddress(m, b, 0, w.cells);
    *out = b;
    return 0;
}

void dropWorld(Machine* m, BlockHandle b) {
    WorldArg a = kBoxWorlds.Of(m, BlockRef(b));
    if (a.kind == WorldKind::Live) freeWorld(m, a);
}

void registerBoxWorldType() {
    gObjTypeBoxSw = Host().HostRegisterType(0, 0, destroyBoxWorldObject, "OBJTYPEBOXSW");
}
