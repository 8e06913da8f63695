// The M3D reader on a script's string: M3loadString into a fresh session,
// which is then destroyed with whatever the text made.
#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    tark::Root s3d = NewSession();
    Call("M3loadString", {tark::Val::word(s3d.word()), tark::Val(std::string(Bytes(data, size))),
                          tark::Val::nil()});
    DestroySession(s3d);
    EndInput();
    return 0;
}
