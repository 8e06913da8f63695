// The module's two entries, called by the machine, and the entry that
// describes its natives to tools.
#pragma once

#include "host/host.h"

extern "C" {
__attribute__((visibility("default"))) int TARKloadKestGL(Machine* m,
                                                          tark::HostServiceTable* table);
__attribute__((visibility("default"))) int TARKfreeKestGL();
// The summary of the entry `name` of the registered group `group`, for
// `tark natives`; null when it has none.
__attribute__((visibility("default"))) const char* TARKdescribeKestGL(const char* group,
                                                                      const char* name);
}
