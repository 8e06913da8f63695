// The M3D reader on files of a package: the input is up to four files
// separated by lines "@@" — main.m3d, then a.m3d, b.m3d and c.m3d, which
// the first may include (and they each other, and themselves). M3load
// reads main.m3d into a fresh session, which is then destroyed.
#include <string>
#include <string_view>

#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    static const char* const kNames[] = {"main.m3d", "a.m3d", "b.m3d", "c.m3d"};
    constexpr std::string_view kSeparator = "\n@@\n";
    std::string_view rest = Bytes(data, size);
    for (int i = 0; i < 4; i++) {
        std::size_t end = i < 3 ? rest.find(kSeparator) : std::string_view::npos;
        WriteFile(kNames[i], rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view()
                                             : rest.substr(end + kSeparator.size());
    }
    tark::Root s3d = NewSession();
    Call("M3load", {tark::Val::word(s3d.word()), tark::Val("main.m3d"), tark::Val::nil()});
    DestroySession(s3d);
    EndInput();
    return 0;
}
