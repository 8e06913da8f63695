// The hidden main OpenGL window and context, and the window procedure of
// every "tarkGL" window.
#pragma once

#include <cstdint>

#include "host/host.h"

// Answers the main OpenGL context, or 0 when there is no usable accelerated
// context.
std::uint32_t CreateMainGLContext();
// Makes no context current, deletes the main context, releases its device
// context and destroys the main window, logging each step.
void ReleaseMainGLContext();
// Makes sure an OpenGL context is current: the current one, else the main
// context. False when there is none to make current.
bool EnsureGLContext();
std::int32_t SurfaceWindowProcedure(std::uint32_t window, std::uint32_t msg, std::uint32_t wParam,
                                    std::int32_t lParam);
