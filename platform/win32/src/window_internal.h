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
};

WindowRecord* findWindow(Hwnd h);

}  // namespace win
