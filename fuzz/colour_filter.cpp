// The colour-filter language: the input as a texture name's prefix (for
// the software and the OpenGL key rule, applied, reapplied and keyed) and
// as the commands of a bitmap filter on padded 3-byte rows.
#include "scene/colour_filter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/texture.h"
#include "support/fuzz_files.h"

namespace {

constexpr int kWidth = 5, kHeight = 3;

void giveImage(Texture& t) {
    const std::size_t bytes = ImageBytes(kWidth, kHeight, 4);
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytes));
    for (std::size_t i = 0; i < bytes; i++) pixels[i] = static_cast<std::uint8_t>(i * 37);
    std::free(t.source);
    t.source = pixels;
    t.width = kWidth;
    t.height = kHeight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string commands(fuzz_support::Bytes(data, size));
    for (std::uint8_t glMode : {0, 1}) {
        Texture t(glMode);
        t.name = "%" + commands;
        giveImage(t);
        t.ApplyEffects();
        giveImage(t);
        t.ReapplyEffects();
        giveImage(t);
        t.ApplyKey();
    }
    FilterPrefixLength(commands);
    const int stride = 3 * kWidth + 1;
    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(stride) * kHeight);
    for (std::size_t i = 0; i < bitmap.size(); i++) bitmap[i] = static_cast<std::uint8_t>(i * 53);
    FilterBitmapPixels(commands, bitmap.data(), kWidth, kHeight, stride);
    return 0;
}
