// The group "KestEngine".
#pragma once

#include <span>
#include <vector>

#include "host/native_table.h"

// The names of the group's entries in registration order, built or not.
std::span<const char* const> engineOrder();
// The rows of the natives built so far, in registration order.
std::vector<NativeRow> engineRows();
int registerEngineGroup(Machine* m);
