/*
 * Manages the storage of a box world and answers lookups by cell index or id. InitBoxWorld comes
 * first and makes one allocation for both arrays; loading then raises the counts that bound every
 * index. Resetting drops only the counts, while freeing clears the pointers, which makes the
 * accessors answer -1.
 */
#include "collision/box_world.h"

#include <cstdint>
#include <cstdlib>

#include "host/float_int.h"

std::size_t BoxWorldBytes(std::int64_t cellCapacity, std::int64_t linkCapacity) {
    // Checked against the limit before multiplying, so no product can wrap;
    // an object beyond PTRDIFF_MAX cannot be indexed in this process.
    constexpr std::int64_t kMax = PTRDIFF_MAX;
    if (cellCapacity < 0 || linkCapacity < 0) return 0;
    if (cellCapacity > kMax / static_cast<std::int64_t>(sizeof(BoxCell))) return 0;
    if (linkCapacity > kMax / static_cast<std::int64_t>(sizeof(BoxLink))) return 0;
    const std::int64_t cells = cellCapacity * static_cast<std::int64_t>(sizeof(BoxCell));
    const std::int64_t links = linkCapacity * static_cast<std::int64_t>(sizeof(BoxLink));
    // Each product fits by now; subtracting keeps the test of their sum from overflowing.
    if (cells > kMax - links) return 0;
    return static_cast<std::size_t>(cells + links);
}

int InitBoxWorld(BoxWorld& w, std::int32_t cellCapacity, std::int32_t linkCapacity) {
    w.cells = nullptr;
    w.links = nullptr;
    w.cellCount = 0;
    w.linkCount = 0;
    w.cellCapacity = cellCapacity;
    w.linkCapacity = linkCapacity;
    const std::size_t bytes = BoxWorldBytes(cellCapacity, linkCapacity);
    // Two zero capacities also come to 0 bytes and fail here.
    if (bytes == 0) return -1;
    void* storage = std::malloc(bytes);
    if (!storage) return -1;
    w.cells = static_cast<BoxCell*>(storage);
    // BoxLink needs no stricter alignment than BoxCell, so the links can follow directly: with 2
    // cells they start at byte 248.
    w.links = reinterpret_cast<BoxLink*>(w.cells + cellCapacity);
    return 0;
}

int ResetBoxWorld(BoxWorld& w) {
    w.cellCount = 0;
    w.linkCount = 0;
    return 0;
}

int FreeBoxWorld(BoxWorld& w) {
    // The cells begin the shared allocation, so this frees the links too; a second call passes
    // null, which does nothing.
    std::free(w.cells);
    w.cells = nullptr;
    w.links = nullptr;
    return 0;
}

int CellCenter(const BoxWorld& w, std::int32_t index, BoxVec* out) {
    if (!IsCellIndex(w, index)) return -1;
    *out = w.cells[index].centre;
    return 0;
}

// The first match wins when ids repeat, and inactive cells are found too.
std::int32_t FindCellById(const BoxWorld& w, std::int32_t id) {
    if (!w.cells) return -1;
    for (std::int32_t i = 0; i < w.cellCount; i++)
        if (w.cells[i].id == id) return i;
    return -1;
}

int ActivateCell(BoxWorld& w, std::int32_t index) {
    if (!IsCellIndex(w, index)) return -1;
    w.cells[index].active = 1;
    return 0;
}

int DeactivateCell(BoxWorld& w, std::int32_t index) {
    if (!IsCellIndex(w, index)) return -1;
    w.cells[index].active = 0;
    return 0;
}

std::int32_t CellSize(const BoxWorld& w, std::int32_t index) {
    if (!IsCellIndex(w, index)) return -1;
    return ScriptIntOf(w.cells[index].size);
}

std::int32_t CellId(const BoxWorld& w, std::int32_t index) {
    if (!IsCellIndex(w, index)) return -1;
    return w.cells[index].id;
}
