// Call-script built-ins over the machine's own objects, and a file writer:
//
//   b = @bitmap(320 200)        a 24-bit bitmap object
//   w = @window(320 200)        a window object over a shown window
//   f = @font(16)               a font object, cells 16 pixels tall
//   @save(w "frame.png")        the object's pixels as a PNG file
//   @write(text "scene.m3d")    the string's bytes as a file of the working folder
//   @sleep(500)                 500 ms pass while messages are delivered
#pragma once

#include "call_script.h"

namespace tarktool {

void addHostBuiltins(CallScript& script);

}  // namespace tarktool
