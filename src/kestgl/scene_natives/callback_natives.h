// The group "Callback3D": script functions attached to node handles under
// small integer ids, and the named-argument lists (Arg3D) handed to them.
#pragma once

#include "host/host.h"

// Registers the group "Callback3D".
int registerCallback3D(Machine* m, tark::HostServiceTable* table);
