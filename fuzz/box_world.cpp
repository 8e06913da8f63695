// The box-world reader: the first two bytes size the world (cells, links),
// the rest is the text, loaded by MBOXload from the string and again from a
// file of the package; then every loaded cell is asked its centre and a
// position is projected into the world.
#include <string>

#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    using tark::Val;
    if (size < 2) return 0;
    const std::string text(Bytes(data + 2, size - 2));
    tark::Root world = Call("MBOXinit", {int{data[0]}, int{data[1]}}).value;
    if (world.word() == tark::NIL_VALUE) return 0;
    const Val w = Val::word(world.word());
    Call("MBOXload", {w, Val(text)});
    WriteFile("world.box", text);
    Call("MBOXload", {w, Val("world.box")});
    for (int cell = 0; cell <= 2 * int{data[0]}; cell++) {
        if (Call("MBOXcenter", {w, cell}).word() == tark::NIL_VALUE) break;
    }
    Call("MBOXprojection", {w, Val::tuple({0, 0, 0}), 0});
    Call("MBOXend", {w});
    EndInput();
    return 0;
}
