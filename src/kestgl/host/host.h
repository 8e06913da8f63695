// The module's view of the machine: the machine and its service table, kept
// from load to unload.
#pragma once

#include "host/module_state.h"
#include "tark/abi.h"

using tark::BlockHandle;
using tark::Machine;
using tark::NIL_VALUE;
using tark::Word;

inline tark::HostServiceTable& Host() { return *gHostTable; }
