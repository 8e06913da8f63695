#pragma once

#include "host/host.h"

// Registers the group "KestBox".
int RegisterBoxNatives(Machine* m);
