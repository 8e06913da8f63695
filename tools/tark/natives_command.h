// tark natives                 the groups with their numbers of entries
// tark natives --list [GROUP]  every entry of a group (of all), each with
//                              its summary under it
// tark natives --markdown      the reference of every group in Markdown
//                              (docs/natives.md is its output)
//
// The summaries come from the module's describing entry, TARKdescribeKestGL.
#pragma once

#include <string>
#include <vector>

#include "tark/machine.h"

namespace tarktool {

// args are the words after "natives". Answers the exit status: 0 done, 1 an
// entry without a summary (--markdown names each on standard error), 2 an
// unknown group; -1 for words the command does not take.
int nativesCommand(tark::Machine& m, const std::vector<std::string>& args);

}  // namespace tarktool
