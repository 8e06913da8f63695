// The JPEG loader on a file.
#include <cstdlib>
#include <string>

#include "scene/texture.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    const std::string path = WriteFile("image.jpg", Bytes(data, size));
    int width = 0, height = 0;
    std::free(JpegLoad(path.c_str(), &width, &height));
    return 0;
}
