#pragma once

#include "frame/host.h"

// Registers the group "KestEngine".
int registerEngineGroup(Machine* m);
