#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "win32/message.h"
#include "window_internal.h"

namespace win {
namespace {

struct ClassRecord {
    WindowClass wc;
    std::string name;
    int windows = 0;
};

std::map<std::string, ClassRecord>& classes() {
    static std::map<std::string, ClassRecord> c;
    return c;
}

// Window threads are read by posting threads, so they live apart from the
// records, which only the creating thread touches.
std::mutex& threadLock() {
    static std::mutex m;
    return m;
}
std::map<Hwnd, std::uint32_t>& threads() {
    static std::map<Hwnd, std::uint32_t> t;
    return t;
}

}  // namespace

WindowRecord* findWindow(Hwnd h) { return lookup<WindowRecord>(h, HandleKind::Window); }

Hinstance moduleInstance() {
    static Hinstance instance = newHandle(HandleKind::Instance, nullptr);
    return instance;
}

bool registerClass(const WindowClass& wc) {
    if (!wc.name || !wc.proc || classes().count(wc.name)) return false;
    ClassRecord rec;
    rec.wc = wc;
    rec.name = wc.name;
    rec.wc.name = nullptr;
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
    if (parent && (!parentRec || parentRec->destroying)) return 0;
    if ((style & STYLE_CHILD) && !parentRec) return 0;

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
    w->handle = newHandle(HandleKind::Window, w);
    cls->second.windows++;
    if (parentRec) parentRec->children.push_back(w->handle);
    {
        std::lock_guard<std::mutex> lock(threadLock());
        threads()[w->handle] = w->thread;
    }
    ensureQueue();

    CreateParams cp{param, instance, menu, parent, w->height, w->width, y, x,
                    style, w->title.c_str(), className, exStyle};
    Hwnd h = w->handle;
    if (w->proc(h, MSG_CREATE, 0, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&cp))) == -1) {
        destroyWindow(h);
        return 0;
    }
    return h;
}

bool destroyWindow(Hwnd h) {
    WindowRecord* w = findWindow(h);
    if (!w || w->destroying) return false;
    w->destroying = true;
    w->proc(h, MSG_DESTROY, 0, 0);
    // The procedure may have destroyed children already; take a copy.
    std::vector<Hwnd> children = w->children;
    for (Hwnd c : children) destroyWindow(c);
    if (WindowRecord* p = w->parent ? findWindow(w->parent) : nullptr) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    auto cls = classes().find(w->className);
    if (cls != classes().end()) cls->second.windows--;
    {
        std::lock_guard<std::mutex> lock(threadLock());
        threads().erase(h);
    }
    releaseHandle(h);
    delete w;
    return true;
}

bool isWindow(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w != nullptr;
}

std::int32_t defWindowProc(Hwnd, std::uint32_t, std::uint32_t, std::int32_t) { return 0; }

std::int32_t sendMessage(Hwnd h, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam) {
    WindowRecord* w = findWindow(h);
    if (!w) return 0;
    return w->proc(h, msg, wParam, lParam);
}

Hwnd getParent(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->parent : 0;
}

std::int32_t getWindowLong(Hwnd h, int index) {
    WindowRecord* w = findWindow(h);
    if (!w || index != WINDOW_LONG_USERDATA) return 0;
    return w->userData;
}

std::int32_t setWindowLong(Hwnd h, int index, std::int32_t value) {
    WindowRecord* w = findWindow(h);
    if (!w || index != WINDOW_LONG_USERDATA) return 0;
    std::int32_t old = w->userData;
    w->userData = value;
    return old;
}

std::uint32_t windowThread(Hwnd h) {
    std::lock_guard<std::mutex> lock(threadLock());
    auto it = threads().find(h);
    return it == threads().end() ? 0 : it->second;
}

std::string windowClassName(Hwnd h) {
    WindowRecord* w = findWindow(h);
    return w ? w->className : std::string();
}

}  // namespace win
