// Information natives of the "KestEngine" group: the processor, the OpenGL
// identification strings, scene statistics and a surface test.
#pragma once

#include "host/native_table.h"

int isPentium(Machine* m);  // _isPentium
int M3videoInfos(Machine* m);
int MX3TestSurfaceZbuf(Machine* m);
int M3textureTotalSize(Machine* m);
int M3nbUsedPolygons(Machine* m);
int M3nbVisiblePoly(Machine* m);

NativeRows infoNativeRows();
