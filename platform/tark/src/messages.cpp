// The main window, module messages and their delivery.
#include "machine_impl.h"
#include "win32/message.h"
#include "win32/window.h"

namespace tark {
namespace {

constexpr const char* kMainClass = "TarkMachineWindow";
constexpr const char* kGenericClass = "GenericClass";

// Module messages sent (not posted) to the main window reach their
// handlers too.
std::int32_t mainWindowProc(win::Hwnd h, std::uint32_t msg, std::uint32_t wParam,
                            std::int32_t lParam) {
    // A window procedure is given no machine, so the current one is looked up. Comparing the
    // handle keeps a window of the same class that is not this machine's main window away from its
    // handlers.
    Machine::Impl* m = currentImpl();
    if (m && h == m->mainWindow) {
        auto it = m->handlers.find(msg);
        // A handler's answer becomes the result of the sent message; a message without a handler
        // gets the default treatment below.
        if (it != m->handlers.end() && it->second)
            return it->second(&m->self, 0, 0, wParam, static_cast<Word>(lParam));
    }
    return win::defWindowProc(h, msg, wParam, lParam);
}

void registerClassOnce(const char* name, win::WndProc proc) {
    // Classes outlive a machine: the next one in the process finds them.
    if (win::classExists(name)) return;
    win::WindowClass wc;
    wc.proc = proc;
    wc.instance = win::moduleInstance();
    wc.name = name;
    win::registerClass(wc);
}

}  // namespace

void createMainWindow(Machine::Impl& m) {
    registerClassOnce(kMainClass, mainWindowProc);
    registerClassOnce(kGenericClass, win::defWindowProc);
    // mainWindow is assigned only after createWindow returns, so a message arriving during
    // creation fails the handle comparison in mainWindowProc and gets the default treatment.
    m.mainWindow = win::createWindow(0, kMainClass, "Tark", 0, 0, 0, 640, 480, 0, 0,
                                     win::moduleInstance(), nullptr);
    if (!m.mainWindow) m.fault("the main window could not be created");
    // Stored as a pointer entry, so sGetEnv answers the handle value itself, not the address of a
    // variable.
    m.env["htark"] = {
        false, {}, reinterpret_cast<void*>(static_cast<std::uintptr_t>(m.mainWindow))};
}

void destroyMainWindow(Machine::Impl& m) {
    if (!m.mainWindow) return;
    // Messages still queued for it would reach a window that is gone.
    win::Message msg;
    while (win::peekMessage(&msg, m.mainWindow, 0, 0, win::PEEK_REMOVE)) {
    }
    win::destroyWindow(m.mainWindow);
    m.mainWindow = 0;
}

// Delivers up to max queued messages, or drains the queue when max is negative. With five queued
// and max 2 it answers 2 and leaves three.
int Machine::Impl::pump(int max) {
    if (win::currentThreadId() != thread) {
        fault("pump: called outside the machine's thread");
        return 0;
    }
    int delivered = 0;
    win::Message msg;
    // The limit is tested before peeking, because peeking already removes the message from the
    // queue.
    while ((max < 0 || delivered < max) && win::peekMessage(&msg, 0, 0, 0, win::PEEK_REMOVE)) {
        delivered++;
        auto it = handlers.find(msg.message);
        // The test for a nonzero mainWindow matters: without it, a message with window 0 would
        // match a machine that has no window.
        if (msg.window == mainWindow && mainWindow && it != handlers.end() && it->second) {
            int base = top;
            it->second(&self, 0, 0, msg.wParam, static_cast<Word>(msg.lParam));
            if (top != base) {
                fault("message 0x%x: the handler left %d words on the stack", msg.message,
                      top - base);
                restore(base);
            }
        } else {
            win::dispatchMessage(msg);
        }
    }
    return delivered;
}

// ---- harness

std::uint32_t Machine::mainWindow() const { return impl_->mainWindow; }

int Machine::pump(int max) { return impl_->pump(max); }

}  // namespace tark
