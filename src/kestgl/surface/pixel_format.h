// The choice of a pixel format for the module's OpenGL windows.
#pragma once

#include <cstdint>

// Scores every pixel format of the device context against the wishes and
// answers the best one's index, 0 when none scores above 0. Wishes: colour
// bits (-1 any; null any), depth bits (-1 any; null 24), double buffering
// (-1 any, 0 single, 1 double; null any), acceleration (-1 any, 0 the
// generic software implementation, 1 accelerated; null 1). On success each
// non-null pointer receives the chosen format's value.
int ChoosePixelFormat(std::uint32_t deviceContext, int* colour, int* depth, int* doubleBuffer,
                      int* accel);

// Classification by the two generic flags.
bool IsGenericSoftwareFormat(std::uint32_t flags);  // generic, not accelerated
bool IsIcdFormat(std::uint32_t flags);              // neither flag
bool IsMcdFormat(std::uint32_t flags);              // both flags
