// The BMP reader on a file, and the size conforming that follows a load.
#include <string>

#include "image/image_reader.h"
#include "scene/texture.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    const std::string path = WriteFile("image.bmp", Bytes(data, size));
    DecodedImage image;
    if (!LoadBmp(fuzz_support::OpenedFile(path), SizeRule::AsStored, &image)) return 0;
    Texture t(0);
    t.width = image.width;
    t.height = image.height;
    t.source = image.Release();
    t.ConformSourceSize();
    return 0;
}
