#pragma once

#include "frame/host.h"

// Registers the group "KestBox".
int RegisterBoxNatives(Machine* m);
