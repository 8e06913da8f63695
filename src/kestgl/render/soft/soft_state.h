// The software rasterizer's state: the depth row of one scanline. Machine's
// thread only (the module's threading rule: host/module_state.h).
#pragma once

inline constexpr int kSoftwareDepthRowLength = 1600;

// kSoftwareDepthRowLength floats, allocated at load, never freed.
extern float* gSoftwareDepthRow;
