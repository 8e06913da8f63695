// Box worlds as scripts hold them: a raw block of six words, the world's
// record (collision/box_world.h), whose storage the registry
// (collision/box_state.h) knows by the record's address.
#pragma once

#include <cstdint>

#include "collision/box_world.h"
#include "host/native_args.h"

enum class WorldKind {
    NotWorld,   // answered nil
    NoStorage,  // freed: loads fail, queries answer nil
    Live,
};

// A box-world argument: the record in place, and the world read from it.
struct WorldArg {
    WorldKind kind = WorldKind::NotWorld;
    BlockHandle block = -1;
    Word* record = nullptr;
    BoxWorld world{};
    explicit operator bool() const { return kind != WorldKind::NotWorld; }
    // Writes the world back into its record, but word 0: the storage's
    // address, which only newWorld and freeWorld write (host/host_object.h).
    void store() const;
};

// Box-world values, a kind of NativeArgs::object: the raw block of a world
// record. A world whose storage was freed is taken (NoStorage); the block of
// a record the registry does not hold with this storage has none. A read
// forgets the registry's entry of a record whose block was collected and
// its words given to another.
struct BoxWorldKind {
    WorldArg Of(Machine* m, Word value) const;
};
inline constexpr BoxWorldKind kBoxWorlds{};

// Hands the storage back from the registry to the world's own free; the
// record then holds none.
void freeWorld(Machine* m, WorldArg& a);
// A new raw record with its storage, registered: 0, 1 when the storage
// cannot be had, -1 when the machine cannot allocate. Nothing holds the
// block: it is answered before anything else is allocated.
int newWorld(Machine* m, std::int32_t cells, std::int32_t links, BlockHandle* out);
// Frees the storage of the new world whose answer failed.
void dropWorld(Machine* m, BlockHandle b);
// Registers the host type gObjTypeBoxSw, whose destroy callback frees the
// world's storage.
void registerBoxWorldType();
