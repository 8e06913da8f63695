// The 2D drawing natives of the "KestEngine" group. In hardware mode they
// draw with OpenGL on surfaces, in software mode with GDI on host windows
// and bitmaps; each answers its target.
#pragma once

#include "host/native_table.h"

NativeRows draw2dNativeRows();
