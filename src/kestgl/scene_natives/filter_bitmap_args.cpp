/*
 * Turns a script value into a checked view of a host bitmap's 24-bit rows. Of sets isBitmap once
 * the outer tuple passes, and pixels, width, rows and stride only after the record behind it
 * passes too, so an early return means either not a bitmap or a bitmap with nothing to filter.
 */
#include "scene_natives/filter_bitmap_args.h"

#include <cstdint>

#include "surface/natives/surface_args.h"

using tark::HandleOf;
using tark::IntValue;
using tark::IsRef;

FilterBitmap FilterBitmapKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    FilterBitmap out;
    if (!IsRef(value)) return out;
    const BlockHandle data = HandleOf(value);
    if (!data || h.HostBlockSize(m, data) < 3 ||
        h.HostFetchField(m, data, 0) != IntValue(tark::HOST_OBJECT_BITMAP)) {
        return out;
    }
    out.isBitmap = true;
    const Word recordRef = h.HostFetchField(m, data, 2);
    // Fourteen words cover the highest index read below, 11.
    if (!IsRef(recordRef) || h.HostBlockSize(m, HandleOf(recordRef)) < 14) return out;
    const Word* record = h.HostBlockWords(m, HandleOf(recordRef));
    if (!record) return out;
    enum { kWidth = 2, kHeight = 3, kBits = 4, kStride = 6, kHandle = 10, kPixels = 11 };
    // A tuple a script built in a bitmap's layout holds no pixels of ours.
    if (!isHostBitmapObject(m, value, record[kHandle])) return out;
    const auto width = static_cast<std::int32_t>(record[kWidth]);
    const std::int64_t height = static_cast<std::int32_t>(record[kHeight]);
    const auto stride = static_cast<std::int32_t>(record[kStride]);
    auto* pixels = reinterpret_cast<std::uint8_t*>(record[kPixels]);
    // A width of 5 needs a stride of at least 15; the product is taken in 64 bits so a huge width
    // cannot wrap.
    if (record[kBits] != 24 || !pixels || width <= 0 ||
        static_cast<std::int64_t>(stride) < 3 * static_cast<std::int64_t>(width)) {
        return out;
    }
    // A negative height describes the same rows stored the other way round.
    const std::int64_t rows = height < 0 ? -height : height;
    // Only a height of -2147483648 gets here: its 2147483648 rows do not fit an int.
    if (rows > INT32_MAX) return out;
    out.pixels = pixels;
    out.width = width;
    out.rows = static_cast<int>(rows);
    out.stride = stride;
    return out;
}
