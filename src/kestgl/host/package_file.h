// Opening the files of a package (host/package_path.h finds them): only
// regular files are read.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens the file at an already resolved path for reading, or answers null
// when it cannot be opened or is no regular file (a folder, a device, a
// pipe). The check is made on the opened file, so a link swapped between a
// check and the open cannot bring anything else in; a pipe is opened
// without waiting for a writer. *size, when given, gets the file's size.
std::FILE* OpenPackageFile(const char* path, std::int64_t* size = nullptr);
