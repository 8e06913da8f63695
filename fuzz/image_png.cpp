// The PNG loader on a file, and the size conforming that follows a load.
#include <string>

#include "scene/texture.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    const std::string path = WriteFile("image.png", Bytes(data, size));
    Texture t(0);
    if (t.LoadPng(path.c_str())) t.ConformSourceSize();
    return 0;
}
