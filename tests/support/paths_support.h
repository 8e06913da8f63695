// Where the checkout and the built tool are.
#pragma once

#include <string>

namespace testing_support {

// The checkout's top folder.
std::string SourceDir();
// The built `tark` command.
std::string TarkTool();

}  // namespace testing_support
