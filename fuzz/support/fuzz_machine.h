// What the fuzz programs share: one machine with the module loaded for the
// whole run, calls of natives that stop the run on any broken rule of the
// machine, and (support/fuzz_files.h) a package folder for the files an
// input becomes.
#pragma once

#include <vector>

#include "support/fuzz_files.h"
#include "tark/machine.h"

namespace fuzz_support {

// The machine, made on first use with "FirstPack" set to PackageDir(). It is
// destroyed from an exit handler: a static destructor would run after the
// module's own static objects are gone, and unloading would read freed
// memory.
tark::Machine& TheMachine();

// Calls a native; aborts (a finding) when the call breaks the machine's
// protocol or misuses its services.
tark::CallResult Call(const char* name, const std::vector<tark::Val>& args);

// A new software session, and its destruction.
tark::Root NewSession();
void DestroySession(tark::Root& s3d);

// Ends one input: the log is emptied so that a long run keeps its memory.
void EndInput();

}  // namespace fuzz_support
