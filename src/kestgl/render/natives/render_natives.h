// Natives of the group "KestEngine" that draw a session and pick in it.
#pragma once

#include "host/native_table.h"

int MX3hardware(Machine* m);
int MX3render(Machine* m);
int MX3renderm(Machine* m);
int MX3wire(Machine* m);  // also MX3wirem
int MX3wireOrtho(Machine* m);
int MX3renderEx(Machine* m);
int MX3renderExF(Machine* m);
int MX3renderInfo(Machine* m);
int MX3renderInfoF(Machine* m);

NativeRows renderNativeRows();
