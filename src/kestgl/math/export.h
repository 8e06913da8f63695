// The math value classes are the module's interface to other modules: their
// members stay visible when everything else of the module is hidden.
#pragma once

#define KESTGL_EXPORT [[gnu::visibility("default")]]
