// tark render SCENE.m3d --out FILE.png [--size WxH] [--camera NAME]
//                       [--background RRGGBB]
//
// Loads the scene into a new session, draws it from the named camera (or the
// first camera of the tree) into a surface, shows the surface in a window of
// the machine and saves the window's pixels as PNG. In software mode (tark
// --software) M3scanline draws a software session into a host bitmap, which
// is saved instead. Each step is printed with the time it took.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tark/machine.h"

namespace tarktool {

// args are the words after "render". Answers the exit status: 0 done, 1 the
// scene or the picture failed, 2 a usage error.
int renderCommand(tark::Machine& m, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);

}  // namespace tarktool
