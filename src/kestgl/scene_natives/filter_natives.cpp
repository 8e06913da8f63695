#include <cstdint>
#include <string_view>

#include "host/native_args.h"
#include "host/native_table.h"
#include "scene/colour_filter.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/filter_bitmap_args.h"

namespace {

int M3filter(NativeArgs& a) {
    if (a.isNil(1) || a.isNil(0)) return a.answerFirst();  // the bitmap stays as the answer
    const FilterBitmap bitmap = a.object(0, kFilterBitmaps);
    if (!bitmap) return a.refuse();
    // Anything but a host string filters nothing: the bitmap stays the answer.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!a.checkByteString(1, &bytes, &length)) return a.answerFirst();
    if (!bitmap.pixels) return a.answerFirst();
    const std::string_view commands(reinterpret_cast<const char*>(bytes), length);
    FilterBitmapPixels(commands, bitmap.pixels, bitmap.width, bitmap.rows, bitmap.stride);
    return a.answerFirst();
}

const NativeRow kFilterNativeRows[] = {
    native<M3filter, 2>("M3filter", "fun [ObjBitmap S] ObjBitmap"),
};

}  // namespace

NativeRows filterNativeRows() { return kFilterNativeRows; }
