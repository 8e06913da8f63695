// The group "3D Sound": sound and listener nodes in a session's tree, the
// active listener, and the 3D parameters of the device.
#pragma once

#include "host/host.h"

int register3DSound(Machine* m);
