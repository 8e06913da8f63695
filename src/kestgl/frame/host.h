// The module's view of the machine: the machine and its service table, kept
// from load to unload, and the script value helpers every native uses.
#pragma once

#include "tark/abi.h"

using tark::BlockHandle;
using tark::Machine;
using tark::NIL_VALUE;
using tark::Word;

extern Machine* gMachine;
extern tark::HostServiceTable* gHostTable;

inline tark::HostServiceTable& Host() { return *gHostTable; }
