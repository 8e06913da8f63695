// Windows, window classes and window procedures, with the message numbers and
// styles of the platform the module was written for.
#pragma once

#include <cstdint>
#include <string>

#include "win32/handles.h"

namespace win {

using WndProc = std::int32_t (*)(Hwnd, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam);

// Message numbers.
enum : std::uint32_t {
    MSG_CREATE = 0x01, MSG_DESTROY = 0x02, MSG_SETFOCUS = 0x07, MSG_KILLFOCUS = 0x08,
    MSG_PAINT = 0x0F, MSG_QUIT = 0x12,
    MSG_KEYDOWN = 0x100, MSG_KEYUP = 0x101, MSG_CHAR = 0x102,
    MSG_MOUSEFIRST = 0x200, MSG_MOUSEMOVE = 0x200, MSG_MOUSELAST = 0x209,
    MSG_CAPTURECHANGED = 0x215,
    MSG_USER = 0x400,
};

// Styles.
enum : std::uint32_t {
    STYLE_CHILD = 0x40000000u, STYLE_POPUP = 0x80000000u,
    STYLE_CLIPSIBLINGS = 0x04000000u, STYLE_CLIPCHILDREN = 0x02000000u,
    EXSTYLE_TOPMOST = 0x8u, EXSTYLE_APPWINDOW = 0x40000u,
    CLASS_DBLCLKS = 0x8u,
};

inline constexpr int WINDOW_LONG_USERDATA = -21;

struct WindowClass {
    std::uint32_t style = 0;
    WndProc proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    Hinstance instance = 0;
    Handle icon = 0;
    Hcursor cursor = 0;
    Handle background = 0;
    const char* menuName = nullptr;
    const char* name = nullptr;
};

// What a window procedure receives as lParam of MSG_CREATE.
struct CreateParams {
    void* param;
    Hinstance instance;
    Handle menu;
    Hwnd parent;
    int height, width, y, x;
    std::uint32_t style;
    const char* title;
    const char* className;
    std::uint32_t exStyle;
};

Hinstance moduleInstance();  // the instance of the running program

bool registerClass(const WindowClass& wc);
bool unregisterClass(const char* name, Hinstance instance);  // fails while windows of it exist
bool classExists(const char* name);

// Sends MSG_CREATE synchronously; a procedure answering -1 to it fails the
// creation. A child style without a parent fails.
Hwnd createWindow(std::uint32_t exStyle, const char* className, const char* title,
                  std::uint32_t style, int x, int y, int width, int height, Hwnd parent,
                  Handle menu, Hinstance instance, void* param);
// Sends MSG_DESTROY to the window, then destroys its children. False for an
// invalid window or one already being destroyed.
bool destroyWindow(Hwnd h);
bool isWindow(Hwnd h);
std::int32_t defWindowProc(Hwnd h, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam);
std::int32_t sendMessage(Hwnd h, std::uint32_t msg, std::uint32_t wParam, std::int32_t lParam);

Hwnd getParent(Hwnd h);
std::int32_t getWindowLong(Hwnd h, int index);
std::int32_t setWindowLong(Hwnd h, int index, std::int32_t value);
std::uint32_t windowThread(Hwnd h);  // 0 for an invalid window
std::string windowClassName(Hwnd h);

}  // namespace win
