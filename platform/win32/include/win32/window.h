// Windows, window classes and window procedures, with the message numbers and
// styles of the platform the module was written for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/handles.h"

namespace win {

using WndProc = std::int32_t (*)(Hwnd, std::uint32_t msg, std::uint32_t wParam,
                                 std::int32_t lParam);

// Message numbers.
enum : std::uint32_t {
    MSG_CREATE = 0x01,
    MSG_DESTROY = 0x02,
    MSG_SETFOCUS = 0x07,
    MSG_KILLFOCUS = 0x08,
    MSG_PAINT = 0x0F,
    MSG_QUIT = 0x12,
    MSG_KEYDOWN = 0x100,
    MSG_KEYUP = 0x101,
    MSG_CHAR = 0x102,
    MSG_MOUSEFIRST = 0x200,
    MSG_MOUSEMOVE = 0x200,
    MSG_LBUTTONDOWN = 0x201,
    MSG_LBUTTONUP = 0x202,
    MSG_LBUTTONDBLCLK = 0x203,
    MSG_RBUTTONDOWN = 0x204,
    MSG_RBUTTONUP = 0x205,
    MSG_RBUTTONDBLCLK = 0x206,
    MSG_MBUTTONDOWN = 0x207,
    MSG_MBUTTONUP = 0x208,
    MSG_MBUTTONDBLCLK = 0x209,
    MSG_MOUSELAST = 0x209,
    MSG_CAPTURECHANGED = 0x215,
    MSG_USER = 0x400,
};

// Styles.
enum : std::uint32_t {
    STYLE_CHILD = 0x40000000u,
    STYLE_POPUP = 0x80000000u,
    STYLE_VISIBLE = 0x10000000u,
    STYLE_CLIPSIBLINGS = 0x04000000u,
    STYLE_CLIPCHILDREN = 0x02000000u,
    EXSTYLE_TOPMOST = 0x8u,
    EXSTYLE_APPWINDOW = 0x40000u,
    CLASS_DBLCLKS = 0x8u,
};

// Show commands.
enum : int { SHOW_HIDE = 0, SHOW_NORMAL = 1, SHOW_SHOW = 5 };

inline constexpr int WINDOW_LONG_STYLE = -16;
inline constexpr int WINDOW_LONG_EXSTYLE = -20;
inline constexpr int WINDOW_LONG_USERDATA = -21;
inline constexpr int CLASS_LONG_CURSOR = -12;

// The standard arrow cursor's resource number.
inline constexpr std::uint32_t CURSOR_ARROW = 32512;

struct Point {
    std::int32_t x, y;
};
struct Rect {
    std::int32_t left, top, right, bottom;
};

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
// Gives the window a new parent (0: none) and answers the old one, or 0 when
// the window or the new parent is invalid, or the change would make a cycle.
// Position and size are kept, now relative to the new parent.
Hwnd setParent(Hwnd h, Hwnd newParent);
// WINDOW_LONG_STYLE, WINDOW_LONG_EXSTYLE and WINDOW_LONG_USERDATA are read;
// only the user data can be set. Other indexes answer 0.
std::int32_t getWindowLong(Hwnd h, int index);
std::int32_t setWindowLong(Hwnd h, int index, std::int32_t value);
std::uint32_t windowThread(Hwnd h);  // 0 for an invalid window
std::string windowClassName(Hwnd h);
std::string windowTitle(Hwnd h);
std::vector<Hwnd> childWindows(Hwnd h);  // bottom of the sibling order first

// Show state. showWindow answers whether the window was visible before.
bool showWindow(Hwnd h, int command);
bool isWindowVisible(Hwnd h);  // the window and all its parents are shown
bool updateWindow(Hwnd h);     // state only: nothing is painted
bool setForegroundWindow(Hwnd h);
Hwnd foregroundWindow();
// Answers the window that had the focus before (0 when none or on failure).
// No focus messages are sent.
Hwnd setFocus(Hwnd h);
Hwnd focusWindow();

// Geometry. Windows have no frame: the client area is the whole window. A
// child's position is relative to its parent's client area; a window without
// parent, or a popup, is placed in screen coordinates.
// moveWindow also resizes the client pixel store (keeping the overlapping
// part, clearing the rest) and tells the observers (the GL layer resizes its
// buffer there). Sizes below 0 count as 0.
bool moveWindow(Hwnd h, int x, int y, int width, int height, bool repaint);
bool getClientRect(Hwnd h, Rect* out);  // (0, 0, width, height)
bool getWindowRect(Hwnd h, Rect* out);  // in screen coordinates
bool clientToScreen(Hwnd h, Point* p);
bool screenToClient(Hwnd h, Point* p);
// Maps points from the client area of `from` to that of `to` (0 = screen).
bool mapWindowPoints(Hwnd from, Hwnd to, Point* points, int count);
// Outer rectangle for a wanted client rectangle: windows here have no frame,
// caption or menu bar, so the rectangle is unchanged for every style.
bool adjustWindowRect(Rect* r, std::uint32_t style, bool menu, std::uint32_t exStyle);

// Client pixel store: what a screen would show of the window. 3 bytes per
// pixel in the order blue, green, red; rows top first and tightly packed
// (stride = 3 * width). A new or newly exposed area is black. Each window
// keeps its own store: children are not composited into their parent's.
struct ClientPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;  // width * height * 3 bytes
};
bool readClientPixels(Hwnd h, ClientPixels* out);
// The pixel as 0x00BBGGRR, or -1 outside the store or for a bad window.
std::int32_t clientPixel(Hwnd h, int x, int y);
// Test hook: fills the whole store with one 0x00BBGGRR colour.
bool fillClientPixels(Hwnd h, std::uint32_t colour);
// Writes an RGBA image whose first row is the bottom one (a GL buffer) into
// the store, top-left aligned; what does not overlap is left as it was.
bool presentBottomUpRGBA(Hwnd h, const std::uint8_t* rgba, int width, int height);

// Cursor. The position is in screen coordinates and is only what was set.
bool setCursorPos(int x, int y);
bool getCursorPos(Point* out);
// The deepest shown window under a screen point (topmost windows first, then
// the most recently created or brought to the foreground), or 0.
Hwnd windowFromPoint(Point p);
// Rectangle test, whether shown or not.
bool windowContainsPoint(Hwnd h, Point screen);
// Only the standard arrow (instance 0, CURSOR_ARROW) can be loaded.
Hcursor loadCursor(Hinstance instance, std::uint32_t id);
// CLASS_LONG_CURSOR is class-wide: it changes the cursor of every window of
// the class. Other indexes answer 0.
std::int32_t getClassLong(Hwnd h, int index);
std::int32_t setClassLong(Hwnd h, int index, std::int32_t value);

// Observers of window changes (the GL layer keeps a buffer per window).
// resized runs after the size changed, destroyed just before the handle goes.
struct WindowObserver {
    void (*resized)(Hwnd h, int width, int height);
    void (*destroyed)(Hwnd h);
};
void addWindowObserver(const WindowObserver* observer);
void removeWindowObserver(const WindowObserver* observer);

}  // namespace win
