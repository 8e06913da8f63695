// Making, copying and destroying AsSnd sounds (group "Sound").
#pragma once

#include "host/native_table.h"

NativeRows soundObjectNativeRows();
// Destroy callback of AsSnd: releases and deletes the sound.
int destroyAsSnd(Machine* m, Word, Word value);
