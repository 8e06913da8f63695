/*
 * Offers scripts one native that runs a colour filter text over a host bitmap in place. M3filter
 * has the bitmap checked by kFilterBitmaps, takes the text as bytes with a length, and hands both
 * to FilterBitmapPixels; its answer is the first argument itself, not a new bitmap.
 */
#include <cstdint>
#include <string_view>

#include "host/native_args.h"
#include "host/native_table.h"
#include "scene/colour_filter.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/filter_bitmap_args.h"

namespace {

int M3filter(NativeArgs& a) {
    // Tested before the bitmap is checked, so with a nil text even a first argument that is no
    // bitmap comes back as it is.
    if (a.isNil(1) || a.isNil(0)) return a.answerFirst();  // the bitmap stays as the answer
    const FilterBitmap bitmap = a.object(0, kFilterBitmaps);
    if (!bitmap) return a.refuse();
    // Anything but a host string filters nothing: the bitmap stays the answer.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!a.checkByteString(1, &bytes, &length)) return a.answerFirst();
    // A real bitmap whose record was turned down, such as one of another depth, is answered
    // unchanged rather than refused.
    if (!bitmap.pixels) return a.answerFirst();
    const std::string_view commands(reinterpret_cast<const char*>(bytes), length);
    FilterBitmapPixels(commands, bitmap.pixels, bitmap.width, bitmap.rows, bitmap.stride);
    return a.answerFirst();
}

const NativeRow kFilterNativeRows[] = {
    native<M3filter, 2>(
        "M3filter", "fun [ObjBitmap S] ObjBitmap",
        "Takes no session: runs a colour filter text over a 24-bit host bitmap's pixels in place "
        "and answers the bitmap (unchanged for a nil text or another depth). Commands, hexadecimal "
        "digits: C RRGGBBAA blends toward RRGGBB by AA/256; A RRGGBBTT marks the pixels within "
        "about 3*TT/8 of RRGGBB as 0x010000 and turns pixels of 0x010000 black; X and Y rotate the "
        "channels; R HHHH turns the hue by HHHH/65536 of a turn; S HHHHVV moves the saturation "
        "toward HHHH/65536 by VV/256."),
};

}  // namespace

NativeRows filterNativeRows() { return kFilterNativeRows; }
