/*
 * Applies a string of filter commands to the pixels of a 24-bit bitmap in place, and answers with
 * the same bitmap. The string is popped while the bitmap stays on the stack, so returning early
 * after the object test leaves the unfiltered bitmap as the answer; a value that fails that test
 * is replaced by nil.
 */
#include "scene/natives/filter_natives.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/args.h"
#include "scene/colour_filter.h"

using tark::HandleOf;
using tark::IntValue;
using tark::IsNil;
using tark::IsRef;

int M3filter(Machine* m) {
    tark::HostServiceTable& host = Host();
    const Word text = host.HostPop(m);
    const Word bitmap = host.HostGetStack(m, 0);
    if (IsNil(text) || IsNil(bitmap)) return 0;  // the bitmap stays as the answer
    const BlockHandle data = IsRef(bitmap) ? HandleOf(bitmap) : 0;
    if (!data || host.HostBlockSize(m, data) < 3 ||
        host.HostFetchField(m, data, 0) != IntValue(tark::HOST_OBJECT_BITMAP)) {
        host.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    // Anything but a host string filters nothing: the bitmap stays the answer.
    const char* bytes = stringArg(m, text);
    if (!bytes) return 0;
    const Word recordRef = host.HostFetchField(m, data, 2);
    if (!IsRef(recordRef) || host.HostBlockSize(m, HandleOf(recordRef)) < 14) return 0;
    const Word* record = host.HostBlockWords(m, HandleOf(recordRef));
    if (!record) return 0;
    enum { kWidth = 2, kHeight = 3, kBits = 4, kStride = 6, kPixels = 11 };
    const auto width = static_cast<std::int32_t>(record[kWidth]);
    const std::int64_t height = static_cast<std::int32_t>(record[kHeight]);
    const auto stride = static_cast<std::int32_t>(record[kStride]);
    auto* pixels = reinterpret_cast<std::uint8_t*>(record[kPixels]);
    // A row needs three bytes per pixel, so 100 pixels call for a stride of at least 300. The
    // product is taken in 64 bits because a large width would overflow 32. A negative stride fails
    // this test too.
    if (record[kBits] != 24 || !pixels || width <= 0 ||
        static_cast<std::int64_t>(stride) < 3 * static_cast<std::int64_t>(width)) {
        return 0;
    }
    // A negative height describes the same rows stored the other way round.
    const std::int64_t rows = height < 0 ? -height : height;
    // A height of -2147483648 has no positive 32-bit counterpart; in 64 bits it becomes 2147483648
    // and is refused here, before the narrowing cast.
    if (rows > INT32_MAX) return 0;
    const int length = std::max(0, host.HostStringLength(m, HandleOf(text)));
    const std::string_view commands(bytes, static_cast<std::size_t>(length));
    FilterBitmapPixels(commands, pixels, width, static_cast<int>(rows), stride);
    return 0;
}

namespace {

const NativeRow kFilterNativeRows[] = {
    native("M3filter", M3filter, 2, "fun [ObjBitmap S] ObjBitmap"),
};

}  // namespace

NativeRows filterNativeRows() { return kFilterNativeRows; }
