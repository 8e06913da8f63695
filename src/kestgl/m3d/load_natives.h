/*
 * Declares the script natives that load M3D content; both return 0.
 */
#pragma once

#include "frame/host.h"

int M3load(Machine* m);
int M3loadString(Machine* m);
