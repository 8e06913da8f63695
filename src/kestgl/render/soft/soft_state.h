// The software rasterizer's state: the depth row of one scanline. Machine's
// thread only (the module's threading rule: host/module_state.h).
#pragma once

inline constexpr int kSoftwareDepthRowLength = 1600;

// kSoftwareDepthRowLength floats, allocated at load, never freed.
extern float* gSoftwareDepthRow;

// At load: the depth row allocated (the first time) and the shade tables
// built.
void PrepareSoftwareRenderer();
