// Pixels of a window's OpenGL buffer as the tests read them back.
#pragma once

#include <cstdint>
#include <vector>

#include "wgl/wgl.h"

namespace testing_support {

// Pixel (x, y) of the window's GL buffer, counted from the top, as
// 0xRRGGBB; 0xFFFFFFFF outside the buffer or when the window has none.
inline std::uint32_t glBufferRgb(win::Hwnd window, int x, int y) {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!wgl::readGlBuffer(window, &rgba, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
        return 0xFFFFFFFFu;
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
    return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

}  // namespace testing_support
