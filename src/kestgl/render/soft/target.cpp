/*
 * Turns a render call's colour argument into scaled float channels, and zeroes the start of the
 * target's pixels, answering with a code when it cannot.
 */
#include "render/soft/target.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene/material.h"
#include "surface/natives/surface_args.h"

ScanlineBackground ScanlineBackgroundOf(Word colour) {
    ScanlineBackground b;
    if (tark::IsNilOrMinusOne(colour)) return b;
    // Red is the low byte: 0x00FF8000 gives 0, 128 and 255 for red, green and blue before scaling.
    const std::uint32_t c = static_cast<std::uint32_t>(tark::IntOf(colour));
    b.red = static_cast<float>(c & 0xFF) * units::kByteToUnit;
    b.green = static_cast<float>((c >> 8) & 0xFF) * units::kByteToUnit;
    b.blue = static_cast<float>((c >> 16) & 0xFF) * units::kByteToUnit;
    b.clear = true;
    return b;
}

int BlankBitmapStart(Machine* m, Word bitmap) {
    const HostBitmap b = kHostBitmaps.Of(m, bitmap);
    // Tested before the pixels, so a value that is no bitmap answers 1 and not -1.
    if (!b) return 1;
    if (!b.pixels) return -1;
    // Half of what the buffer holds, whichever way its rows run.
    const std::int64_t bytes = static_cast<std::int64_t>(b.stride) * b.rows / 2;
    std::memset(b.pixels, 0, static_cast<std::size_t>(bytes));
    return 0;
}
