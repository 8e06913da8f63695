// System handles of the window layer: nonzero, 4-byte aligned, never all ones,
// and checked against a registry so a stale or foreign handle fails instead of
// crashing. One registry serves windows, device contexts, GDI objects and GL
// contexts, so a handle of one kind is refused where another is expected.
#pragma once

#include <cstdint>

namespace win {

using Handle = std::uint32_t;
using Hwnd = Handle;
using Hinstance = Handle;
using Hcursor = Handle;

enum class HandleKind : std::uint8_t {
    None,
    Instance,
    Window,
    DeviceContext,
    Bitmap,
    Pen,
    Brush,
    Font,
    Cursor,
    GlContext,
    Other
};

// Registers an object and answers its new handle.
Handle newHandle(HandleKind kind, void* object);
// The object behind a live handle of that kind, or nullptr.
void* lookupHandle(Handle h, HandleKind kind);
HandleKind handleKind(Handle h);
void releaseHandle(Handle h);

template <class T>
T* lookup(Handle h, HandleKind kind) {
    return static_cast<T*>(lookupHandle(h, kind));
}

}  // namespace win
