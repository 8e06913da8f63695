/*
 * Implements windows as heap records reached through handles, each with a procedure, a place in
 * the parent and stacking order, and a pixel store. createWindow copies the procedure from the
 * registered class, links the record to its parent or the screen order and then sends the create
 * message; destroyWindow notifies, takes down the children and undoes those links before freeing
 * the record. Most calls start with findWindow and fail quietly when it gives null. The thread
 * map, cursor position and observer list each have their own lock; the other tables have none, so
 * window calls belong on the creating thread.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "win32/message.h"
#include "window_internal.h"

namespace win {
namespace {

// createWindow raises the windows count and destroyWindow lowers it; unregisterClass refuses while
// it is above zero, so a live window keeps its class.
struct ClassRecord {
    WindowClass wc;
    std::string name;
    int windows = 0;
};

std::map<std::string, ClassRecord>& classes() {
    static auto& c = *new std::map<std::string, ClassRecord>;
    return c;
}

// Window threads are read by posting threads, so they live apart from the
// records, which only the creating thread touches.
std::mutex& threadLock() {
    static std::mutex m;
    return m;
}
std::map<Hwnd, std::uint32_t>& threads() {
    static auto& t = *new std::map<Hwnd, std::uint32_t>;
    return t;
}

// Windows placed on the screen (no parent, or popups owned by a parent),
// bottom first.
std::vector<Hwnd>& screenOrder() {
    static auto& z = *new std::vector<Hwnd>;
    return z;
}

Hwnd& foreground() {
    static Hwnd h = 0;
    return h;
}
Hwnd& focus() {
    static Hwnd h = 0;
    return h;
}

std::mutex& cursorLock() {
    static std::mutex m;
    return m;
}
Point& cursorPos() {
    static Point p{0, 0};
    return p;
}

std::mutex& observerLock() {
    static std::mutex m;
    return m;
}
std::vector<const WindowObserver*>& observers() {
    static auto& o = *new std::vector<const WindowObserver*>;
    return o;
}
// Returns a copy, so callbacks run without the lock held and may add or remove observers while the
// caller's loop goes on.
std::vector<const WindowObserver*> observerList() {
    std::lock_guard<std::mutex> lock(observerLock());
    return observers();
}

// A popup with a parent still counts as on screen: its x and y are screen coordinates and it has a
// place in screenOrder. Only a child-styled window with a parent is placed relative to that
// parent.
bool onScreen(const WindowRecord* w) { return w->parent == 0 || !(w->style & STYLE_CHILD); }

void removeFromScreen(Hwnd h) {
    auto& z = screenOrder();
    z.erase(std::remove(z.begin(), z.end(), h), z.end());
}

// Screen position of the window's top-left corner. Positions come from the
// caller unchecked, so the sums are wide and mapped points wrap like 32-bit
// words instead of overflowing.
void screenOrigin(const WindowRecord* w, std::int64_t* x, std::int64_t* y) {
    std::int64_t sx = 0, sy = 0;
    // The screen window's own position is added before the loop stops: a child at 10, 5 inside a
    // window at 100, 200 gives 110, 205.
    while (w) {
        sx += w->x;
        sy += w->y;
        if (onScreen(w)) break;
        w = findWindow(w->parent);
    }
    *x = sx;
    *y = sy;
}

// Adds modulo 2^32 by going through unsigned, so 2147483647 plus 1 gives -2147483648.
std::int32_t wrapAdd(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

bool contains(const WindowRecord* w, Point p) {
    std::int64_t sx, sy;
    screenOrigin(w, &sx, &sy);
    // The right and bottom edges lie outside: a window at 100 that is 50 wide covers 100 through
    // 149, and one of width 0 contains no point.
    return p.x >= sx && p.y >= sy && p.x < sx + w->width && p.y < sy + w->height;
}

// Resizes the client store, keeping the overlapping top-left part. When the
// memory cannot be had the store is left empty.
void resizeStore(WindowRecord* w, int width, int height) {
    // Only the store is clamped. The record keeps the width and height asked for, so the store may
    // be smaller than its window, and pixel code must go by storeWidth and storeHeight.
    int nw = std::clamp(width, 0, kMaxStoreSide);
    int nh = std::clamp(height, 0, kMaxStoreSide);
    if (nw == w->storeWidth && nh == w->storeHeight) return;
    std::vector<std::uint8_t> fresh;
    try {
        // Three bytes per pixel, zero-filled, so area gained by growing starts out as zeros.
        fresh.assign(static_cast<std::size_t>(nw) * nh * 3, 0);
    } catch (const std::bad_alloc&) {
        w->store.clear();
        w->store.shrink_to_fit();
        // The sizes must go to zero with the store, because clientPixel and presentBottomUpRGBA
        // take their bounds from them.
        w->storeWidth = w->storeHeight = 0;
        return;
    }
    int cw = std::min(nw, w->storeWidth), ch = std::min(nh, w->storeHeight);
    // A side of zero keeps nothing (and an empty store has no data to copy).
    if (cw <= 0) ch = 0;
    // The two stores differ in row length, so the overlap is copied row by row: going from 4 x 3
    // to 2 x 5 copies 3 rows of 6 bytes, read 12 bytes apart.
    for (int row = 0; row < ch; ++row)
        std::memcpy(fresh.data() + static_cast<std::size_t>(row) * nw * 3,
                    w->store.data() + static_cast<std::size_t>(row) * w->storeWidth * 3,
                    static_cast<std::size_t>(cw) * 3);
    // The copy above needs the old width to step through the old rows, so the sizes change only
    // now.
    w->store.swap(fresh);
    w->storeWidth = nw;
    w->storeHeight = nh;
}

ClassRecord* classOf(const WindowRecord* w) {
    auto it = classes().find(w->className);
    return it == classes().end() ? nullptr : &it->second;
}

// The window and each ancestor up to its screen window must have the visible style. The owner of a
// popup is not asked, and a chain that breaks off counts as hidden.
bool isVisibleRecord(const WindowRecord* w) {
    while (w) {
        if (!(w->style & STYLE_VISIBLE)) return false;
        if (onScreen(w)) return true;
        w = findWindow(w->parent);
    }
    return false;
}

// The deepest shown child of w under p (w itself when none).
Hwnd deepestAt(WindowRecord* w, Point p) {
    // Later children lie on top, so the list is read from the back. Popups are in their owner's
    // child list too, but are skipped here because screenOrder places them.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        WindowRecord* c = findWindow(*it);
        if (!c || !(c->style & STYLE_CHILD) || !(c->style & STYLE_VISIBLE)) continue;
        if (contains(c, p)) return deepestAt(c, p);
    }
    return w->handle;
}

}  // namespace

WindowRecord* findWindow(Hwnd h) { return lookup<WindowRecord>(h, HandleKind::Window); }

Hinstance moduleInstance() {
    // The object only lends the handle an address to stand for; the handle is made on the first
    // call and then reused.
    static int object;
    static Hinstance instance = newHandle(HandleKind::Instance, &object);
    return instance;
}

bool registerClass(const WindowClass& wc) {
    // A name already taken is refused rather than replaced.
    if (!wc.name || !wc.proc || classes().count(wc.name)) return false;
    ClassRecord rec;
    rec.wc = wc;
    rec.name = wc.name;
    // The name now lives in rec.name, so the caller's pointers are dropped and its strings need
    // not outlive this call.
    rec.wc.name = nullptr;
    rec.wc.menuName = nullptr;
    classes()[rec.name] = rec;
    return true;
}

bool unregisterClass(const char* name, Hinstance) {
    if (!name) return false;
    auto it = classes().find(name);
    if (it == classes().end() || it->second.windows > 0) return false;
    classes().erase(it);
    return true;
}

bool classExists(const char* name) { return name && classes().count(name) != 0; }

Hwnd createWindow(std::uint32_t exStyle, const char* className, const char* title,
                  std::uint32_t style, int x, int y, int width, int height, Hwnd parent,
                  Handle menu, Hinstance instance, void* param) {
    if (!className) return 0;
    auto cls = classes().find(className);
    if (cls == classes().end()) return 0;
    WindowRecord* parentRec = parent ? findWindow(parent) : nullptr;
    // A parent under destruction is refused, since destroyWindow works from a copy of the child
    // list and would miss a child added after that.
    if (parent && (!parentRec || parentRec->destroying)) return 0;
    if ((style & STYLE_CHILD) && !parentRec) return 0;

    // The record belongs to its handle from here on, and destroyWindow deletes it.
    auto* w = new WindowRecord;
    w->className = className;
    w->proc = cls->second.wc.proc;
    w->style = style;
    w->exStyle = exStyle;
    w->title = title ? title : "";
    w->parent = parent;
    w->x = x;
    w->y = y;
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    w->thread = currentThreadId();
    resizeStore(w, w->width, w->height);
    w->handle = newHandle(HandleKind::Window, w);
    cls->second.windows++;
    if (parentRec) parentRec->children.push_back(w->handle);
    if (onScreen(w)) screenOrder().push_back(w->handle);
    {
        std::lock_guard<std::mutex> lock(threadLock());
        threads()[w->handle] = w->thread;
    }
    // postThreadMessage fails for a thread without a queue; creating a window is enough to give
    // the thread one.
    ensureQueue();

    // The initialiser is positional, with height before width and y before x. The block lives on
    // the stack, so the procedure may use it only during the create call.
    CreateParams cp{param, instance, menu,  parent,           w->height, w->width,
                    y,     x,        style, w->title.c_str(), className, exStyle};
    // The procedure may destroy the window before it returns, which frees w, so only this copy of
    // the handle is used afterwards.
    Hwnd h = w->handle;
    if (w->proc(h, MSG_CREATE, 0,
                static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&cp))) == -1) {
        // A result of -1 refuses the creation. The window is fully linked by then, so the normal
        // teardown undoes it, and the procedure also gets MSG_DESTROY.
        destroyWindow(h);
        return 0;
    }
    return h;
}

bool destroyWindow(Hwnd h) {
    WindowRecord* w = findWindow(h);
    if (!w || w->destroying) return false;
    // Set before the procedure runs, so a nested destroyWindow on the same handle returns false
    // instead of tearing the window down twice.
    w->destroying = true;
    w->proc(h, MSG_DESTROY, 0, 0);
    // The procedure may have destroyed children already; take a copy.
    std::vector<Hwnd> children = w->children;
    // Each child erases itself from w->children as it goes, so the loop cannot run on that list.
    // Owned popups are in it as well and are destroyed too; handles already dead are ignored.
    for (Hwnd c : children) destroyWindow(c);
    // Observers are told while the handle still resolves, so they can query the window one last
    // time. The children destroyed above have been reported by now.
    for (const WindowObserver* o : observerList())
        if (o->destroyed) o->destroyed(h);
    releaseWindowDCs(h);
    if (WindowRecord* p = w->parent ? findWindow(w->parent) : nullptr) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    removeFromScreen(h);
    if (foreground() == h) foreground() = 0;
    if (focus() == h) focus() = 0;
    if (ClassRecord* cls = classOf(w)) cls->windows--;
    {
        std::lock_guard<std::mutex> lock(threadLock());
        threads().erase(h);
    }
    // The handle goes first; in the other order it would for a moment name a freed record.
    releaseHandle(h);
    delete w;
    return true;
}

bool isWindow(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w != nullptr;
}

std::int32_t defWindowProc(Hwnd, std::uint32_t, std::uint32_t, std::int32_t) { return 0; }

// Calls the procedure directly on the calling thread, without a queue. A result of 0 may also mean
// that the handle is dead.
std::int32_t sendMessage(Hwnd h, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
    WindowRecord* w = findWindow(h);
    if (!w) return 0;
    return w->proc(h, msg, wParam, lParam);
}

Hwnd getParent(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->parent : 0;
}

// Returns the former parent, so 0 can mean either a refusal or that there was none.
Hwnd setParent(Hwnd h, Hwnd newParent) {
    WindowRecord* w = findWindow(h);
    if (!w || w->destroying) return 0;
    WindowRecord* np = newParent ? findWindow(newParent) : nullptr;
    if (newParent && (!np || np->destroying)) return 0;
    // Walks up from the new parent. Meeting w there would make the window its own ancestor, and
    // loops that climb the parents, such as screenOrigin, might never end.
    for (WindowRecord* a = np; a; a = a->parent ? findWindow(a->parent) : nullptr)
        if (a == w) return 0;
    Hwnd old = w->parent;
    if (old == newParent) return old;
    if (WindowRecord* op = old ? findWindow(old) : nullptr) {
        auto& sib = op->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    if (np) np->children.push_back(h);
    // onScreen depends on the parent, so it is asked before and after the change. A child-styled
    // window that loses its parent joins the top of screenOrder, one that gains a parent leaves
    // it, and a popup keeps its place.
    bool wasOnScreen = onScreen(w);
    w->parent = newParent;
    if (wasOnScreen != onScreen(w)) {
        if (wasOnScreen)
            removeFromScreen(h);
        else
            screenOrder().push_back(h);
    }
    return old;
}

std::int32_t getWindowLong(Hwnd h, int index) {
    WindowRecord* w = findWindow(h);
    if (!w) return 0;
    switch (index) {
        case WINDOW_LONG_USERDATA: return w->userData;
        case WINDOW_LONG_STYLE: return static_cast<std::int32_t>(w->style);
        case WINDOW_LONG_EXSTYLE: return static_cast<std::int32_t>(w->exStyle);
        default: return 0;
    }
}

std::int32_t setWindowLong(Hwnd h, int index, std::int32_t value) {
    WindowRecord* w = findWindow(h);
    // Only the user data can be written; other indices change nothing and give 0, which is also a
    // possible old value.
    if (!w || index != WINDOW_LONG_USERDATA) return 0;
    std::int32_t old = w->userData;
    w->userData = value;
    return old;
}

// Reads only the locked map and not the record, so other threads can call it, as postMessage does.
// 0 means no such window.
std::uint32_t windowThread(Hwnd h) {
    std::lock_guard<std::mutex> lock(threadLock());
    auto it = threads().find(h);
    return it == threads().end() ? 0 : it->second;
}

std::string windowClassName(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->className : std::string();
}

std::string windowTitle(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->title : std::string();
}

std::vector<Hwnd> childWindows(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->children : std::vector<Hwnd>();
}

// Commands other than SHOW_HIDE all show the window. The result is its own former flag, whatever
// its ancestors' state, unlike isWindowVisible.
bool showWindow(Hwnd h, int command) {
    WindowRecord* w = findWindow(h);
    if (!w) return false;
    bool was = (w->style & STYLE_VISIBLE) != 0;
    if (command == SHOW_HIDE)
        w->style &= ~STYLE_VISIBLE;
    else
        w->style |= STYLE_VISIBLE;
    return was;
}

bool isWindowVisible(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w && isVisibleRecord(w);
}

bool updateWindow(Hwnd h) { return isWindow(h); }

bool setForegroundWindow(Hwnd h) {
    WindowRecord* w = findWindow(h);
    if (!w || w->destroying) return false;
    WindowRecord* root = w;
    // A child cannot be raised alone, so its screen window is moved to the end of the order, which
    // is the top. The foreground handle is still h itself, not that root.
    while (!onScreen(root)) {
        WindowRecord* up = findWindow(root->parent);
        if (!up) break;
        root = up;
    }
    removeFromScreen(root->handle);
    screenOrder().push_back(root->handle);
    foreground() = h;
    return true;
}

Hwnd foregroundWindow() { return foreground(); }

// Passing 0 clears the focus. The result is the former holder, or 0 if there was none or h was
// refused.
Hwnd setFocus(Hwnd h) {
    if (h != 0) {
        WindowRecord* w = findWindow(h);
        if (!w || w->destroying) return 0;
    }
    Hwnd old = focus();
    focus() = h;
    return old;
}

Hwnd focusWindow() { return focus(); }

bool moveWindow(Hwnd h, int x, int y, int width, int height, bool) {
    WindowRecord* w = findWindow(h);
    if (!w || w->destroying) return false;
    w->x = x;
    w->y = y;
    int nw = std::max(0, width), nh = std::max(0, height);
    bool resized = nw != w->width || nh != w->height;
    w->width = nw;
    w->height = nh;
    // A pure move leaves pixels and observers alone. On a resize the store is changed first, so
    // observers already find it at its new size.
    if (resized) {
        resizeStore(w, nw, nh);
        for (const WindowObserver* o : observerList())
            if (o->resized) o->resized(h, nw, nh);
    }
    return true;
}

bool getClientRect(Hwnd h, Rect* out) {
    WindowRecord* w = findWindow(h);
    if (!w || !out) return false;
    *out = {0, 0, w->width, w->height};
    return true;
}

bool getWindowRect(Hwnd h, Rect* out) {
    WindowRecord* w = findWindow(h);
    if (!w || !out) return false;
    std::int64_t sx, sy;
    screenOrigin(w, &sx, &sy);
    *out = {wrapAdd(0, sx), wrapAdd(0, sy), wrapAdd(w->width, sx), wrapAdd(w->height, sy)};
    return true;
}

bool clientToScreen(Hwnd h, Point* p) {
    WindowRecord* w = findWindow(h);
    if (!w || !p) return false;
    std::int64_t sx, sy;
    screenOrigin(w, &sx, &sy);
    p->x = wrapAdd(p->x, sx);
    p->y = wrapAdd(p->y, sy);
    return true;
}

bool screenToClient(Hwnd h, Point* p) {
    WindowRecord* w = findWindow(h);
    if (!w || !p) return false;
    std::int64_t sx, sy;
    screenOrigin(w, &sx, &sy);
    p->x = wrapAdd(p->x, -sx);
    p->y = wrapAdd(p->y, -sy);
    return true;
}

bool mapWindowPoints(Hwnd from, Hwnd to, Point* points, int count) {
    if (count < 0 || (count > 0 && !points)) return false;
    std::int64_t fx = 0, fy = 0, tx = 0, ty = 0;
    if (from) {
        WindowRecord* w = findWindow(from);
        // Both windows are resolved before a point is touched, so a failure leaves the array
        // unchanged. A window of 0 stands for the screen, with origin 0, 0.
        if (!w) return false;
        screenOrigin(w, &fx, &fy);
    }
    if (to) {
        WindowRecord* w = findWindow(to);
        if (!w) return false;
        screenOrigin(w, &tx, &ty);
    }
    for (int i = 0; i < count; ++i) {
        // Goes to the screen and back in one step: with origins 100 and 30, a point at 5 becomes
        // 75.
        points[i].x = wrapAdd(points[i].x, fx - tx);
        points[i].y = wrapAdd(points[i].y, fy - ty);
    }
    return true;
}

// Windows have no frame here, as getClientRect and getWindowRect report the same size, so the
// rectangle needs no change.
bool adjustWindowRect(Rect* r, std::uint32_t, bool, std::uint32_t) { return r != nullptr; }

bool readClientPixels(Hwnd h, ClientPixels* out) {
    WindowRecord* w = findWindow(h);
    if (!w || !out) return false;
    out->width = w->storeWidth;
    out->height = w->storeHeight;
    out->bgr = w->store;
    return true;
}

std::int32_t clientPixel(Hwnd h, int x, int y) {
    WindowRecord* w = findWindow(h);
    if (!w || x < 0 || y < 0 || x >= w->storeWidth || y >= w->storeHeight) return -1;
    const std::uint8_t* p = w->store.data() + (static_cast<std::size_t>(y) * w->storeWidth + x) * 3;
    // The store holds blue, green, red, and red goes to the low byte: stored bytes 1, 2, 3 give
    // 0x010203. The top byte stays clear, so -1 is free to mean no pixel.
    return static_cast<std::int32_t>(p[2] | (p[1] << 8) | (p[0] << 16));
}

bool fillClientPixels(Hwnd h, std::uint32_t colour) {
    WindowRecord* w = findWindow(h);
    if (!w) return false;
    // Uses the same layout as clientPixel. Testing i + 2 against the size, rather than subtracting
    // from it, keeps an empty store from wrapping around.
    for (std::size_t i = 0; i + 2 < w->store.size(); i += 3) {
        w->store[i] = static_cast<std::uint8_t>(colour >> 16);
        w->store[i + 1] = static_cast<std::uint8_t>(colour >> 8);
        w->store[i + 2] = static_cast<std::uint8_t>(colour);
    }
    return true;
}

bool presentBottomUpRGBA(Hwnd h, const std::uint8_t* rgba, int width, int height) {
    WindowRecord* w = findWindow(h);
    if (!w || !rgba || width < 0 || height < 0) return false;
    int cw = std::min(width, w->storeWidth), ch = std::min(height, w->storeHeight);
    for (int row = 0; row < ch; ++row) {
        // Source rows run bottom up and store rows top down: with a height of 3, store rows 0, 1,
        // 2 read source rows 2, 1, 0. An image larger than the store keeps its top-left part;
        // nothing is scaled.
        const std::uint8_t* in = rgba + static_cast<std::size_t>(height - 1 - row) * width * 4;
        std::uint8_t* out = w->store.data() + static_cast<std::size_t>(row) * w->storeWidth * 3;
        for (int i = 0; i < cw; ++i) {
            // Red and blue change places and alpha is dropped.
            out[i * 3] = in[i * 4 + 2];
            out[i * 3 + 1] = in[i * 4 + 1];
            out[i * 3 + 2] = in[i * 4];
        }
    }
    return true;
}

bool setCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(cursorLock());
    cursorPos() = {x, y};
    return true;
}

bool getCursorPos(Point* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(cursorLock());
    *out = cursorPos();
    return true;
}

Hwnd windowFromPoint(Point p) {
    const auto& z = screenOrder();
    // Topmost windows are above all others; within each band the later is higher.
    for (int band = 0; band < 2; ++band) {
        for (auto it = z.rbegin(); it != z.rend(); ++it) {
            WindowRecord* w = findWindow(*it);
            if (!w || !(w->style & STYLE_VISIBLE)) continue;
            bool topmost = (w->exStyle & EXSTYLE_TOPMOST) != 0;
            // Band 0 takes only topmost windows and band 1 the rest, so raising an ordinary window
            // does not put it above a topmost one.
            if (topmost != (band == 0)) continue;
            if (contains(w, p)) return deepestAt(w, p);
        }
    }
    return 0;
}

bool windowContainsPoint(Hwnd h, Point screen) {
    WindowRecord* w = findWindow(h);
    return w && contains(w, screen);
}

Hcursor loadCursor(Hinstance instance, std::uint32_t id) {
    static int arrowObject;
    static Hcursor arrow = newHandle(HandleKind::Cursor, &arrowObject);
    // Only the arrow asked for with instance 0 exists, and each such call gets the same handle.
    return instance == 0 && id == CURSOR_ARROW ? arrow : 0;
}

std::int32_t getClassLong(Hwnd h, int index) {
    WindowRecord* w = findWindow(h);
    ClassRecord* cls = w ? classOf(w) : nullptr;
    if (!cls || index != CLASS_LONG_CURSOR) return 0;
    return static_cast<std::int32_t>(cls->wc.cursor);
}

std::int32_t setClassLong(Hwnd h, int index, std::int32_t value) {
    WindowRecord* w = findWindow(h);
    ClassRecord* cls = w ? classOf(w) : nullptr;
    if (!cls || index != CLASS_LONG_CURSOR) return 0;
    std::int32_t old = static_cast<std::int32_t>(cls->wc.cursor);
    // The cursor is kept in the class record, so setting it through one window changes it for
    // every window of that class.
    cls->wc.cursor = static_cast<Hcursor>(value);
    return old;
}

void addWindowObserver(const WindowObserver* observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(observerLock());
    auto& o = observers();
    // An observer is listed once however often it is added, so it is called once per event.
    if (std::find(o.begin(), o.end(), observer) == o.end()) o.push_back(observer);
}

// Observers are not owned: one must stay alive while registered, and until a notification loop
// already running on a copied list has ended.
void removeWindowObserver(const WindowObserver* observer) {
    std::lock_guard<std::mutex> lock(observerLock());
    auto& o = observers();
    o.erase(std::remove(o.begin(), o.end(), observer), o.end());
}

}  // namespace win
