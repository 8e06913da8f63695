// The JPEG reader on a file.
#include <string>

#include "image/image_reader.h"
#include "support/fuzz_files.h"

// Writes the input to a file and runs the JPEG reader over it once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    const std::string path = WriteFile("image.jpg", Bytes(data, size));
    DecodedImage image;
    // A refused input is no failure, so the result goes unchecked.
    LoadJpeg(fuzz_support::OpenedFile(path), SizeRule::AsStored, &image);
    return 0;
}
