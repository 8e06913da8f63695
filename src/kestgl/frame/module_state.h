// Module-wide state set at load, each a single global of the module.
#pragma once

#include <cstdint>

#include "frame/host.h"

using RegisterDeviceFn = void (*)(const char*, const char*);

// The hidden main window, its device context and the main OpenGL context,
// with which every other context shares display lists and textures.
struct MainGLContext {
    std::uint32_t window = 0;
    std::uint32_t deviceContext = 0;
    std::uint32_t glContext = 0;
    int pixelFormat = 0;  // every surface sets the same format
    int colourBits = 0;   // the fullscreen display mode uses it
    int depthBits = 0;
    int doubleBuffered = 0;
};

extern RegisterDeviceFn registerDevice;
extern std::uint8_t hardwareMode;     // 1: OpenGL, 0: software rasterizer
extern std::uint32_t hostWindow;      // the machine's main window, parent of ours
extern std::uint32_t moduleInstance;  // under which "tarkGL" is registered
extern int OBJTYPESURFACE;
extern int OBJTYPE3D;
extern MainGLContext mainContext;
extern float* softwareDepthRow;       // 1600 floats, allocated at load, never freed
extern int sessionCounter;            // system handle of the next session object

inline constexpr int SOFTWARE_DEPTH_ROW_LENGTH = 1600;
