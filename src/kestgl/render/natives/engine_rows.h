// The families of the group "KestEngine" in render/natives (render, pick,
// scanline, upload, 2D drawing and information natives), one a file, each
// exporting its rows (host/native_table.h); module/engine_group.cpp composes
// the group from them.
#pragma once

#include "host/native_table.h"

// The 2D drawing natives. In hardware mode they draw with OpenGL on surfaces,
// in software mode with GDI on host windows and bitmaps; each answers its
// target.
NativeRows draw2dNativeRows();
// Information natives: the processor, the OpenGL identification strings, scene
// statistics and a surface test.
NativeRows infoNativeRows();
// The native that gives a topology a script render callback, and the constant a
// callback answers to leave its topology unchanged.
NativeRows renderCallbackNativeRows();
// Natives that draw a session and pick in it.
NativeRows renderNativeRows();
// Natives that draw a software session into a host bitmap, in either engine
// mode, and pick in it.
NativeRows scanlineNativeRows();
// Texture images from outside the engine: the 8-bit and 24-bit host bitmap
// natives.
NativeRows uploadNativeRows();
