#include "surface/natives/surface_args.h"

#include <cstdlib>

#include "surface/surface_state.h"
#include "wgl/wgl.h"
#include "win32/window.h"

using tark::HandleOf;
using tark::IsNilOrMinusOne;
using tark::IsRef;

namespace {

std::uint32_t present(Word w) { return isPresent(w) ? w : 0; }

}  // namespace

bool windowSideArg(Word w, int* out) {
    std::int32_t v = 0;
    if (!checkInt(w, &v) || v < 0 || v > wgl::kMaxBufferSide) return false;
    *out = static_cast<int>(v);
    return true;
}

bool SurfaceKind::Shaped(Machine* m, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != ObjSurface::kWords) return false;
    const Word marker = h.HostFetchField(m, HandleOf(value), ObjSurface::kMarker);
    return marker == ObjSurface::kWindowed || marker == ObjSurface::kFullscreen;
}

SurfaceArg SurfaceKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    if (!Shaped(m, value)) return {};
    BlockHandle b = HandleOf(value);
    Word marker = h.HostFetchField(m, b, ObjSurface::kMarker);
    SurfaceArg out;
    out.block = b;
    out.marker = marker;
    out.deviceContext = present(h.HostFetchField(m, b, ObjSurface::kDeviceContext));
    out.context = present(h.HostFetchField(m, b, ObjSurface::kContext));
    out.window = present(h.HostFetchField(m, b, ObjSurface::kWindow));
    // Its device context, context and window are the surface's only while
    // the machine's surface object of its handle is this very block. A
    // destroyed surface holds none of them any more; any other block (one a
    // script built in the same layout, a window object's tuple) is no
    // surface.
    if (isObjectValue(m, gObjTypeSurface, out.fullscreen() ? 0 : out.window, value)) return out;
    if (out.deviceContext || out.context || out.window) return {};
    return out;
}

namespace {

// The record of one of the machine's own objects: the data tuple must have
// the kind word in field 0 and a record of at least `words` words in field
// 2. -1 otherwise.
BlockHandle hostRecord(Machine* m, Word value, Word kindWord, int words, BlockHandle* tuple) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kHostTupleFields) return -1;
    const BlockHandle t = HandleOf(value);
    if (h.HostFetchField(m, t, 0) != kindWord) return -1;
    const Word recordRef = h.HostFetchField(m, t, 2);
    if (!IsRef(recordRef) || h.HostBlockSize(m, HandleOf(recordRef)) < words) return -1;
    if (tuple) *tuple = t;
    return HandleOf(recordRef);
}

}  // namespace

HostBitmap HostBitmapKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    BlockHandle t = -1;
    const BlockHandle record = hostRecord(m, value, kBitmapKindWord, BitmapRecord::kWords, &t);
    if (record == -1) return {};
    Word* w = h.HostBlockWords(m, record);
    if (!w) return {};
    int width = static_cast<int>(w[BitmapRecord::kWidth]);
    int height = static_cast<int>(w[BitmapRecord::kHeight]);
    int bits = static_cast<int>(w[BitmapRecord::kBits]);
    if (BitmapBufferBytes(width, height, bits) == 0) return {};
    std::int64_t stride = static_cast<std::int32_t>(w[BitmapRecord::kStride]);
    std::int64_t rowBytes = static_cast<std::int64_t>(bits / 8) * width;
    if (stride < rowBytes ||
        stride * std::abs(height) > static_cast<std::int64_t>(kMaxBitmapBufferBytes))
        return {};
    HostBitmap out;
    out.tuple = t;
    out.record = record;
    out.words = w;
    out.width = width;
    out.rows = std::abs(height);
    out.bits = bits;
    out.stride = static_cast<int>(stride);
    out.pixels =
        reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w[BitmapRecord::kPixels]));
    out.palette =
        reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(w[BitmapRecord::kPalette]));
    out.gdiBitmap = w[BitmapRecord::kGdiBitmap];
    out.handle = w[BitmapRecord::kHandle];
    out.name = h.HostFetchField(m, t, 3);
    // The record's pointers are the machine's only while its bitmap object
    // of the record's handle is this very tuple. A destroyed bitmap's record
    // holds none of them any more; a tuple a script built in the same layout
    // (a string will do for the record) is no bitmap.
    if (isHostBitmapObject(m, value, out.handle)) return out;
    if (out.pixels || out.palette || out.gdiBitmap) return {};
    return out;
}

Word fullscreenWindowObject(Machine* m, Word value, SurfaceArg* surface) {
    if (IsNilOrMinusOne(value)) return NIL_VALUE;
    const SurfaceArg s = kSurfaces.Of(m, value);
    if (!s) return NIL_VALUE;
    *surface = s;
    if (!s.fullscreen() || !s.live()) return NIL_VALUE;
    const BlockHandle record = Host().HostFindObject(m, hostWindowType(), s.window);
    return record == -1 ? NIL_VALUE : Host().HostFetchField(m, record, 0);
}

bool isHostBitmapObject(Machine* m, Word value, Word handle) {
    return isObjectValue(m, hostBitmapType(), handle, value);
}

HostWindow HostWindowKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    const BlockHandle r = hostRecord(m, value, kWindowKindWord, WindowRecord::kWords, nullptr);
    if (r == -1) return {};
    std::uint32_t hwnd = h.HostFetchField(m, r, WindowRecord::kHandle);
    // The machine's window object of the record's window must be this very
    // tuple: one a script built around a live window's handle is refused.
    if (!isObjectValue(m, hostWindowType(), hwnd, value) || !win::isWindow(hwnd)) return {};
    HostWindow out;
    out.record = r;
    out.window = hwnd;
    out.cursor = h.HostFetchField(m, r, WindowRecord::kCursor);
    return out;
}
