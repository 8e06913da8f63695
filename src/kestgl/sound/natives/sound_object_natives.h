// Making, copying and destroying AsSnd sounds (group "Sound").
#pragma once

#include "host/native_table.h"

int asSndCreate(Machine* m);
int asSndDestroy(Machine* m);
int asSndCopy(Machine* m);

// Destroy callback of AsSnd: releases and deletes the sound.
int destroyAsSnd(Machine* m, Word, Word value);

NativeRows soundObjectNativeRows();
