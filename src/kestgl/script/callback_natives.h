#pragma once

#include "host/host.h"

// Registers the group "Callback3D".
int registerCallback3D(Machine* m, tark::HostServiceTable* table);
