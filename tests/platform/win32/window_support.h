// A window class whose procedure records every message it gets, and a host
// window to hang test windows on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/message.h"
#include "win32/window.h"

namespace wintest {

struct Received {
    win::Hwnd window;
    std::uint32_t message;
    std::uint32_t wParam;
    std::int32_t lParam;
};

// The static inside an inline function gives one log for all files that include this header.
// Nothing locks it, so only one thread at a time may handle messages.
inline std::vector<Received>& received() {
    static std::vector<Received> r;
    return r;
}
// Runs inside the procedure before it records; answers replace the default 0.
inline std::function<std::int32_t(win::Hwnd, std::uint32_t, std::uint32_t, std::int32_t)>& hook() {
    static std::function<std::int32_t(win::Hwnd, std::uint32_t, std::uint32_t, std::int32_t)> h;
    return h;
}

// Logs the message first, then lets a hook answer if one is set. defWindowProc is then skipped for
// every message, so the hook must return a fitting answer even for those it ignores.
inline std::int32_t recordingProc(win::Hwnd h, std::uint32_t msg, std::uint32_t wp,
                                  std::int32_t lp) {
    received().push_back({h, msg, wp, lp});
    if (hook()) return hook()(h, msg, wp, lp);
    return win::defWindowProc(h, msg, wp, lp);
}

inline constexpr const char* kClass = "testWindowClass";

class WindowTest : public ::testing::Test {
protected:
    // The class has to exist before make can use it. Creating the host logs messages after the
    // clear, so tests that read the whole log clear it again.
    void SetUp() override {
        received().clear();
        hook() = nullptr;
        win::WindowClass wc;
        wc.proc = recordingProc;
        wc.name = kClass;
        wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
        ASSERT_TRUE(win::registerClass(wc));
        host = make(0, 0, 0, 640, 480, 0);
        ASSERT_NE(host, 0u);
    }
    // The hook goes first because it may refer to locals of the finished test. Destroying the host
    // takes its children along, and unregisterClass succeeds only when no window of the class is
    // left.
    void TearDown() override {
        hook() = nullptr;
        win::destroyWindow(host);
        EXPECT_TRUE(win::unregisterClass(kClass, win::moduleInstance()));
    }
    win::Hwnd make(std::uint32_t style, int x, int y, int w, int h, win::Hwnd parent,
                   const char* title = "test") {
        return win::createWindow(0, kClass, title, style, x, y, w, h, parent, 0,
                                 win::moduleInstance(), nullptr);
    }
    // Sets the visible style, but the window counts as shown only while its parents are, and the
    // host starts hidden.
    win::Hwnd child(win::Hwnd parent, int x, int y, int w, int h) {
        return make(win::STYLE_CHILD | win::STYLE_VISIBLE, x, y, w, h, parent);
    }
    std::vector<std::uint32_t> messagesOf(win::Hwnd h) const {
        std::vector<std::uint32_t> out;
        for (auto& r : received())
            if (r.window == h) out.push_back(r.message);
        return out;
    }
    win::Hwnd host = 0;
};

}  // namespace wintest
