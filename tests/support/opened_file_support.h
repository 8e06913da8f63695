// A file a test opened itself, handed to a reader as OpenPackageFile hands
// the package's files to the module's readers (host/package_file.h).
#pragma once

#include <cstdio>
#include <string>

#include "host/package_file.h"

namespace testing_support {

// Not open when the file cannot be opened.
inline PackageFile OpenedFile(const std::string& path) {
    return PackageFile::Adopt(std::fopen(path.c_str(), "rb"), path);
}

}  // namespace testing_support
