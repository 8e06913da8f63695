// The box-cell world: convex cells of six planes each, linked to their
// neighbours, in which a script keeps a sphere. Independent of sessions and
// scene nodes; its record lives in a raw block of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

struct BoxVec {
    float x, y, z;
};

struct BoxCell {
    std::int32_t id;         // the number the text gives the cell
    std::int32_t firstLink;  // head of the neighbour list, -1 for none
    std::int32_t active;     // 1: takes part in the queries
    BoxVec centre;
    // Pointing into the cell: p is on the inner side of plane k when
    // planeNormals[k] . p + planeOffsets[k] >= 0.
    BoxVec planeNormals[6];
    float planeOffsets[6];
    float size;  // the largest radius the cell accepts
};

// One entry of a neighbour list; indices fit 16 signed bits.
struct BoxLink {
    std::int16_t cell;
    std::int16_t next;  // -1 at the end of the list
};

// The world record, in its order: six machine words in the 32-bit module,
// which its natives check (the reader builds for 64 bits too).
struct BoxWorld {
    BoxCell* cells;  // null before initialisation and once freed
    BoxLink* links;  // in the same allocation, after cellCapacity cells
    std::int32_t cellCount;
    std::int32_t linkCount;
    std::int32_t cellCapacity;
    std::int32_t linkCapacity;
};

static_assert(sizeof(BoxCell) == 31 * 4);
static_assert(sizeof(BoxLink) == 4);

// Plane 0 faces plane 5, 1 faces 3, 2 faces 4.
inline constexpr int kOppositePlane[6] = {5, 3, 4, 1, 2, 0};

// Neighbour lists refer to cells and links by 16-bit indices.
inline constexpr std::int32_t kMaxLinkedIndex = 32767;

// The bytes of the storage for these capacities, or 0 when no process
// could hold them (negative counts included).
std::size_t BoxWorldBytes(std::int64_t cellCapacity, std::int64_t linkCapacity);

// 0, or -1 when the storage cannot be had (the world is then left without).
int InitBoxWorld(BoxWorld& w, std::int32_t cellCapacity, std::int32_t linkCapacity);
// Both counts to 0; the storage stays.
int ResetBoxWorld(BoxWorld& w);
// Frees the storage; counts and capacities stay as they are.
int FreeBoxWorld(BoxWorld& w);

// The accessors answer -1 without storage or for an index outside the world.
int CellCenter(const BoxWorld& w, std::int32_t index, BoxVec* out);
std::int32_t FindCellById(const BoxWorld& w, std::int32_t id);
int ActivateCell(BoxWorld& w, std::int32_t index);
int DeactivateCell(BoxWorld& w, std::int32_t index);
std::int32_t CellSize(const BoxWorld& w, std::int32_t index);
std::int32_t CellId(const BoxWorld& w, std::int32_t index);

inline bool IsCellIndex(const BoxWorld& w, std::int32_t index) {
    return w.cells && index >= 0 && index < w.cellCount;
}
