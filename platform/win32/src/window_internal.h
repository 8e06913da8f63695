// Window records shared by the files of the window layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/window.h"

namespace win {

struct WindowRecord {
    Hwnd handle = 0;
    std::string className;
    WndProc proc = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::string title;
    Hwnd parent = 0;
    std::vector<Hwnd> children;
    int x = 0, y = 0, width = 0, height = 0;
    std::int32_t userData = 0;
    std::uint32_t thread = 0;
    bool destroying = false;
    // Client pixel store: B,G,R, rows top first, storeWidth * 3 bytes apart.
    // Its size follows the window's, clamped to kMaxStoreSide; when memory
    // runs out the store is left empty (0 x 0) and drawing does nothing.
    int storeWidth = 0, storeHeight = 0;
    std::vector<std::uint8_t> store;
};

inline constexpr int kMaxStoreSide = 16384;

WindowRecord* findWindow(Hwnd h);

// Device contexts of a window are dropped with it (gdi).
void releaseWindowDCs(Hwnd h);

}  // namespace win
