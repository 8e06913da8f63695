#include "render/soft/bitmap.h"

#include "surface/natives/surface_args.h"

int FetchHostBitmap(Machine* m, HostBitmapView* out, Word bitmap) {
    if (bitmap == NIL_VALUE) return -1;
    const HostBitmap b = kHostBitmaps.Of(m, bitmap);
    if (!b) return -1;
    // The kind takes bottom-up records too; the renderer's rows run top first.
    const int height = static_cast<int>(b.words[BitmapRecord::kHeight]);
    if (b.bits != 24 || !b.pixels || b.width <= 0 || height <= 0 ||
        static_cast<long long>(b.stride) < 3LL * b.width)
        return -1;
    out->pixels = b.pixels;
    out->pitch = b.stride;
    out->width = b.width;
    out->height = height;
    return 0;
}
