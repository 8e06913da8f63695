// The 2D drawing natives of the "KestEngine" group, named after their script
// names without the leading underscore. In hardware mode they draw with
// OpenGL on surfaces, in software mode with GDI on host windows and bitmaps;
// each answers its target.
#pragma once

#include "host/native_table.h"

int SDRAWrectangle(Machine* m);
int SDRAWline(Machine* m);
int SDRAWcircle(Machine* m);
int SDRAWtext(Machine* m);
int SDRAWpoly(Machine* m);

// Glyph lists of a font as the OpenGL text keeps them with the font object.
struct FontCache {
    int listBase = 0;  // 0: no lists, the font draws nothing
    int height = 0;
    int ascent = 0;
};
// The cache attached to a font object value, or null.
const FontCache* fontCacheOf(Machine* m, Word font);

NativeRows draw2dNativeRows();
