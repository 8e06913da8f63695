// The host bitmap M3filter runs a filter over: looser than kHostBitmaps
// (surface/natives/surface_args.h) in the tuple it takes (three fields or
// more), and taking 24-bit pixels only.
#pragma once

#include <cstdint>

#include "host/host.h"

struct FilterBitmap {
    // A tuple of at least three fields whose field 0 is the machine's bitmap
    // kind; anything else is refused.
    bool isBitmap = false;
    // The 24-bit rows the record in field 2 describes; null when the record
    // is short, of another depth, without pixels, with a stride shorter than
    // a row, or not that of the machine's own bitmap object.
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int rows = 0;  // abs(height)
    int stride = 0;
    explicit operator bool() const { return isBitmap; }
};

// A kind of NativeArgs::object (host/native_args.h).
struct FilterBitmapKind {
    FilterBitmap Of(Machine* m, Word value) const;
};
inline constexpr FilterBitmapKind kFilterBitmaps{};
