/*
 * Gives windows a pixel format and a memory buffer, and lets OSMesa contexts draw into it. A
 * window takes a format once, a context is created for that format, and binding the two makes the
 * buffer; swapping then hands its pixels to the window. Formats, windows and contexts sit in one
 * State behind one mutex, while the current context is a handle kept per thread. Buffers are
 * shared pointers held by the window and by the context drawing into them, so a resize can replace
 * one while another thread still uses it. A window observer keeps the map in step with resizes and
 * destruction.
 */
#include "wgl/wgl.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "win32/message.h"
#include "win32/window.h"

namespace wgl {
namespace {

using win::HandleKind;

// width * height * 4 bytes without padding; bind() has OSMesa put the bottom row first.
struct GlBuffer {
    int width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> data;
};

// Per-window GL state: the pixel format set on it and its buffer, made at
// the first bind and remade on every resize.
struct WindowGl {
    // Index into State::formats counted from 1; 0 means not set.
    int pixelFormat = 0;
    std::shared_ptr<GlBuffer> buffer;
};

// Owned through its handle: allocated in createContext, deleted in deleteContext. thread, dc,
// window and bound are filled together on binding and cleared together on release.
struct ContextRecord {
    OSMesaContext mesa = nullptr;
    int pixelFormat = 0;
    std::uint32_t thread = 0;  // 0 when not current anywhere
    Hdc dc = 0;
    Hwnd window = 0;
    // The buffer OSMesa draws into while current. Holding it keeps the
    // memory alive if its window is resized on another thread or destroyed.
    std::shared_ptr<GlBuffer> bound;
};

// Guarded by lock(). When the first context is deleted the next takes its place as share root,
// being in the same group already.
struct State {
    std::vector<PixelFormatDescriptor> formats;
    std::map<Hwnd, WindowGl> windows;
    std::vector<Hglrc> contexts;  // creation order; the first is the share root
};

PixelFormatDescriptor makeDefaultFormat() {
    PixelFormatDescriptor f{};
    f.size = sizeof(PixelFormatDescriptor);
    f.version = 1;
    f.flags = FORMAT_DOUBLEBUFFER | FORMAT_DRAW_TO_WINDOW | FORMAT_SUPPORT_OPENGL;
    f.pixelType = PIXEL_TYPE_RGBA;
    f.colorBits = 32;
    // OSMesa's RGBA bytes read as a little-endian word.
    f.redBits = 8, f.redShift = 0;
    f.greenBits = 8, f.greenShift = 8;
    f.blueBits = 8, f.blueShift = 16;
    f.alphaBits = 8, f.alphaShift = 24;
    f.depthBits = 24;
    return f;
}

std::mutex& lock() {
    static std::mutex m;
    return m;
}
State& state() {
    // Not deleted at exit, so observer calls during static destruction still find it.
    static auto& s = *new State{{makeDefaultFormat()}, {}, {}};
    return s;
}

thread_local Hglrc tCurrent = 0;

ContextRecord* findContext(Hglrc h) { return win::lookup<ContextRecord>(h, HandleKind::GlContext); }

std::shared_ptr<GlBuffer> makeBuffer(int width, int height) {
    auto b = std::make_shared<GlBuffer>();
    // Sides are clamped before the area is tested: 0 x 0 becomes 1 x 1, 16384 x 1024 is exactly
    // the maximum area, and 16384 x 1025 gives null. New buffers start zeroed.
    b->width = std::clamp(width, 1, kMaxBufferSide);
    b->height = std::clamp(height, 1, kMaxBufferSide);
    if (static_cast<long long>(b->width) * b->height > kMaxBufferPixels) return nullptr;
    b->data.reset(new (std::nothrow)
                      std::uint8_t[static_cast<std::size_t>(b->width) * b->height * 4]());
    if (!b->data) return nullptr;
    return b;
}

bool bind(ContextRecord* c, const std::shared_ptr<GlBuffer>& b) {
    if (!OSMesaMakeCurrent(c->mesa, b->data.get(), GL_UNSIGNED_BYTE, b->width, b->height))
        return false;
    // Acts on the current context, so it has to follow OSMesaMakeCurrent. Row 0 is then the bottom
    // row, as presentBottomUpRGBA expects.
    OSMesaPixelStore(OSMESA_Y_UP, 1);
    // Replaced after the switch succeeded: on failure the context still holds the memory it had.
    c->bound = b;
    return true;
}

// Caller holds the lock.
void releaseCurrentLocked() {
    if (ContextRecord* c = findContext(tCurrent)) {
        // Drawing must end before bound lets go, as that may be the last owner of the memory.
        glFinish();
        c->thread = 0;
        c->bound.reset();
        c->dc = 0;
        c->window = 0;
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    tCurrent = 0;
}

void onResized(Hwnd h, int width, int height) {
    // The mutex is not recursive, so nothing called while holding it may resize or destroy a
    // window.
    std::lock_guard<std::mutex> guard(lock());
    auto it = state().windows.find(h);
    if (it == state().windows.end() || !it->second.buffer) return;
    std::shared_ptr<GlBuffer> fresh = makeBuffer(width, height);
    if (!fresh) return;  // out of memory: the old buffer stays
    std::shared_ptr<GlBuffer> old = it->second.buffer;
    // The old picture is not carried over; the window starts again from a zeroed buffer.
    it->second.buffer = fresh;
    // Rebind at once a context drawing here, so OSMesa never keeps the old
    // memory; contexts of other threads keep it alive until they rebind.
    ContextRecord* c = findContext(tCurrent);
    if (c && c->bound == old) {
        glFinish();
        // Without a new binding the thread would go on drawing into memory the window no longer
        // shows, so it loses its context.
        if (!bind(c, fresh)) releaseCurrentLocked();
    }
}

void onDestroyed(Hwnd h) {
    std::lock_guard<std::mutex> guard(lock());
    // Forgets the pixel format too, so a later window with the same handle value could set one
    // afresh.
    state().windows.erase(h);
}

const win::WindowObserver kObserver{onResized, onDestroyed};

struct Registration {
    Registration() { win::addWindowObserver(&kObserver); }
} registration;

}  // namespace

PixelFormatDescriptor defaultPixelFormat() { return makeDefaultFormat(); }

void setPixelFormats(const std::vector<PixelFormatDescriptor>& formats) {
    std::lock_guard<std::mutex> guard(lock());
    state().formats = formats;
}

void resetPixelFormats() { setPixelFormats({makeDefaultFormat()}); }

int describePixelFormat(Hdc dc, int index, unsigned size, PixelFormatDescriptor* out) {
    if (win::handleKind(dc) != HandleKind::DeviceContext) return 0;
    std::lock_guard<std::mutex> guard(lock());
    const auto& formats = state().formats;
    int count = static_cast<int>(formats.size());
    // Comes before the index test: with a null out, any index gets the count.
    if (!out) return count;
    if (index < 1 || index > count) return 0;
    // Copies at most 40 bytes. A size of 8 fills just size, version and flags, and the size field
    // still says 40.
    std::memcpy(out, &formats[index - 1],
                std::min<std::size_t>(size, sizeof(PixelFormatDescriptor)));
    return count;
}

bool setPixelFormat(Hdc dc, int index, const PixelFormatDescriptor*) {
    Hwnd window = gdi::windowFromDC(dc);
    if (!window) return false;
    std::lock_guard<std::mutex> guard(lock());
    if (index < 1 || index > static_cast<int>(state().formats.size())) return false;
    // The one place that adds a window to the map, reached after the index has passed.
    WindowGl& w = state().windows[window];
    if (w.pixelFormat != 0) return false;
    w.pixelFormat = index;
    return true;
}

int getPixelFormat(Hdc dc) {
    Hwnd window = gdi::windowFromDC(dc);
    if (!window) return 0;
    std::lock_guard<std::mutex> guard(lock());
    auto it = state().windows.find(window);
    return it == state().windows.end() ? 0 : it->second.pixelFormat;
}

Hglrc createContext(Hdc dc) {
    Hwnd window = gdi::windowFromDC(dc);
    if (!window) return 0;
    std::lock_guard<std::mutex> guard(lock());
    State& s = state();
    auto it = s.windows.find(window);
    if (it == s.windows.end() || it->second.pixelFormat == 0) return 0;
    int format = it->second.pixelFormat;
    // setPixelFormats may have shortened the table since the window took its index: index 3 fails
    // once a single format is left.
    if (format > static_cast<int>(s.formats.size()) ||
        !(s.formats[format - 1].flags & FORMAT_SUPPORT_OPENGL))
        return 0;
    // OSMesa fixes sharing at creation: every context joins the first one's
    // group, so they all see each other's lists and textures.
    OSMesaContext share = s.contexts.empty() ? nullptr : findContext(s.contexts.front())->mesa;
    // Depth is 24 bits with no stencil or accumulation buffer, whatever the chosen descriptor
    // says.
    OSMesaContext mesa = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, share);
    if (!mesa) return 0;
    auto* c = new (std::nothrow) ContextRecord;
    if (!c) {
        OSMesaDestroyContext(mesa);
        return 0;
    }
    c->mesa = mesa;
    c->pixelFormat = format;
    Hglrc h = win::newHandle(HandleKind::GlContext, c);
    s.contexts.push_back(h);
    return h;
}

bool deleteContext(Hglrc context) {
    std::lock_guard<std::mutex> guard(lock());
    ContextRecord* c = findContext(context);
    if (!c) return false;
    if (c->thread != 0 && c->thread != win::currentThreadId()) return false;
    // A context must not be destroyed while OSMesa has it current. The record itself stays valid
    // until the delete below.
    if (tCurrent == context) releaseCurrentLocked();
    OSMesaDestroyContext(c->mesa);
    auto& list = state().contexts;
    // The handle has to leave the list along with its context: createContext dereferences the
    // front entry without a null test.
    list.erase(std::remove(list.begin(), list.end(), context), list.end());
    win::releaseHandle(context);
    delete c;
    return true;
}

namespace {

// Caller holds the lock. On false the caller releases the current context.
bool makeCurrentLocked(Hdc dc, Hwnd window, const win::Rect& client, Hglrc context) {
    ContextRecord* c = findContext(context);
    if (!c) return false;
    std::uint32_t me = win::currentThreadId();
    if (c->thread != 0 && c->thread != me) return false;
    auto it = state().windows.find(window);
    // Compares indexes, not contents: two equal descriptors at different indexes do not match.
    if (it == state().windows.end() || it->second.pixelFormat != c->pixelFormat) return false;
    WindowGl& w = it->second;
    if (!w.buffer) {
        w.buffer = makeBuffer(client.right, client.bottom);
        if (!w.buffer) return false;
    }
    // Nothing to switch, so drawing is not finished here. If another thread resized the window,
    // bound differs from its buffer and the full rebind below picks up the new one.
    if (tCurrent == context && c->bound == w.buffer) {
        c->dc = dc;
        c->window = window;
        return true;
    }
    // Finish what the context now current drew before it lets go of its buffer.
    if (ContextRecord* old = findContext(tCurrent)) {
        // Also runs when the same context moves to another window; its fields are filled again
        // below.
        glFinish();
        old->thread = 0;
        old->bound.reset();
        old->dc = 0;
        old->window = 0;
        tCurrent = 0;
    }
    // On failure tCurrent is already 0 if a context was left, and the caller's release detaches
    // OSMesa.
    if (!bind(c, w.buffer)) return false;
    c->thread = me;
    c->dc = dc;
    c->window = window;
    tCurrent = context;
    return true;
}

}  // namespace

bool makeCurrent(Hdc dc, Hglrc context) {
    // Window calls are made before the lock is taken, since the observer callbacks take it as
    // well.
    Hwnd window = 0;
    win::Rect client{};
    bool valid = context == 0
                     ? dc == 0 || win::handleKind(dc) == HandleKind::DeviceContext
                     : (window = gdi::windowFromDC(dc)) != 0 && win::getClientRect(window, &client);
    std::lock_guard<std::mutex> guard(lock());
    if (context != 0 && valid && makeCurrentLocked(dc, window, client, context)) return true;
    // Releasing, and every failure, leaves the thread without a context.
    releaseCurrentLocked();
    // (0, 0) answers true. A bad dc with context 0 answers false, though the thread's context has
    // been released all the same.
    return context == 0 && valid;
}

Hglrc getCurrentContext() {
    std::lock_guard<std::mutex> guard(lock());
    return findContext(tCurrent) ? tCurrent : 0;
}

Hdc getCurrentDC() {
    std::lock_guard<std::mutex> guard(lock());
    ContextRecord* c = findContext(tCurrent);
    return c ? c->dc : 0;
}

bool shareLists(Hglrc source, Hglrc destination) {
    std::lock_guard<std::mutex> guard(lock());
    return findContext(source) && findContext(destination);
}

bool swapBuffers(Hdc dc) {
    Hwnd window = gdi::windowFromDC(dc);
    if (!window) return false;
    std::shared_ptr<GlBuffer> buffer;
    {
        std::lock_guard<std::mutex> guard(lock());
        auto it = state().windows.find(window);
        if (it == state().windows.end() || !it->second.buffer) return false;
        // This reference keeps the pixels alive after the lock is dropped, even if the window is
        // resized meanwhile.
        buffer = it->second.buffer;
        // A buffer no context of this thread draws into was finished when
        // its context let go of it.
        ContextRecord* c = findContext(tCurrent);
        if (c && c->bound == buffer) glFinish();
    }
    // Presented without the lock, using the size of the buffer, which may differ from the window's
    // by now.
    return win::presentBottomUpRGBA(window, buffer->data.get(), buffer->width, buffer->height);
}

bool readGlBuffer(Hwnd window, std::vector<std::uint8_t>* rgba, int* width, int* height) {
    if (!rgba || !width || !height) return false;
    std::lock_guard<std::mutex> guard(lock());
    auto it = state().windows.find(window);
    if (it == state().windows.end() || !it->second.buffer) return false;
    const GlBuffer& b = *it->second.buffer;
    ContextRecord* c = findContext(tCurrent);
    if (c && c->bound == it->second.buffer) glFinish();
    // Copied under the lock. The outputs are written from here on, so a false answer leaves them
    // untouched.
    rgba->assign(b.data.get(), b.data.get() + static_cast<std::size_t>(b.width) * b.height * 4);
    *width = b.width;
    *height = b.height;
    return true;
}

}  // namespace wgl
