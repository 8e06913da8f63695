// The box-world reader alone: the first two bytes size the world (cells,
// links), the rest is the text, loaded from the string and again from a
// file. The world must stay whole: counts within capacity, every link
// naming a loaded cell, every neighbour list ending within the links; then
// every cell's centre is taken, a sphere is projected into the world and
// moved from each cell.
#include <cstdint>
#include <string>

#include "collision/box_queries.h"
#include "collision/box_reader.h"
#include "collision/box_world.h"
#include "support/fuzz_files.h"

namespace {

void expectWhole(const BoxWorld& w) {
    if (w.cellCount < 0 || w.cellCount > w.cellCapacity || w.linkCount < 0 ||
        w.linkCount > w.linkCapacity)
        __builtin_trap();
    for (std::int32_t l = 0; l < w.linkCount; l++) {
        const BoxLink& link = w.links[l];
        if (link.cell < 0 || link.cell >= w.cellCount || link.next >= w.linkCount) __builtin_trap();
    }
    for (std::int32_t c = 0; c < w.cellCount; c++) {
        std::int32_t steps = 0;
        for (std::int32_t l = w.cells[c].firstLink; l != -1; l = w.links[l].next) {
            if (l < 0 || l >= w.linkCount || ++steps > w.linkCount) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    if (size < 2) return 0;
    const std::string text(Bytes(data + 2, size - 2));
    BoxWorld w{};
    if (InitBoxWorld(w, data[0], data[1]) != 0) return 0;
    LoadBoxWorld(w, text.c_str());
    expectWhole(w);
    LoadBoxWorldFile(w, OpenedFile(WriteFile("world.box", text)));
    expectWhole(w);
    BoxVec centre;
    for (std::int32_t cell = 0; cell < w.cellCount; cell++) {
        if (CellCenter(w, cell, &centre) != 0) __builtin_trap();
        BoxVec p = centre;
        MoveSphere(w, cell, &p, 1);
    }
    if (CellCenter(w, w.cellCount, &centre) != -1) __builtin_trap();
    BoxVec out;
    ProjectSphere(w, &out, BoxVec{0, 0, 0}, 0);
    FreeBoxWorld(w);
    return 0;
}
