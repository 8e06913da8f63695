// Resolving a script's file name within the machine's package directory.
#pragma once

// The size of a resolved path's buffer.
inline constexpr int kPackagePathBytes = 1024;
// Resolves a file name within the first package (the machine's "FirstPack")
// into `out`, kPackagePathBytes long; false when there is no package or the
// name does not resolve within it: by its text (absolute names, ".." above
// the package), or, for a file that exists, once links are followed (a
// linked folder or file leading out of the package). Every file of a
// package the module reads is found through it.
bool ResolvePackagePath(const char* name, char* out);
