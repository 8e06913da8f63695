// The group "KestBox": box-cell worlds (collision/box_world.h) as scripts
// make, load and query them.
#pragma once

#include "host/host.h"

// Registers the group "KestBox", then the object type gObjTypeBoxSw; answers
// the group's registration.
int RegisterBoxNatives(Machine* m);
