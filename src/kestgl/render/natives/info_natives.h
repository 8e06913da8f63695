// Information natives of the "KestEngine" group: the processor, the OpenGL
// identification strings, scene statistics and a surface test.
#pragma once

#include "host/native_table.h"

NativeRows infoNativeRows();
