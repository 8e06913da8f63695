// The module's two entries, called by the machine.
#pragma once

#include "host/host.h"

extern "C" {
__attribute__((visibility("default"))) int TARKloadKestGL(Machine* m,
                                                          tark::HostServiceTable* table);
__attribute__((visibility("default"))) int TARKfreeKestGL();
}
