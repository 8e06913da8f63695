// Light natives of the group "KestEngine": grey and colour lights, and the
// session's light model.
#pragma once

#include "host/native_table.h"

int M3setLightModel(Machine* m);
int M3getLightModel(Machine* m);
int M3createLight(Machine* m);
int M3getLight(Machine* m);
int M3setLight(Machine* m);
int M3createColorLight(Machine* m);
int M3getColorLight(Machine* m);
int M3setColorLight(Machine* m);

NativeRows lightNativeRows();
