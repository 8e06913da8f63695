// Resolving a script's file name within the machine's package directory.
#pragma once

// The size of a resolved path's buffer.
inline constexpr int kPackagePathBytes = 1024;
// Resolves a file name within the first package (the machine's "FirstPack")
// into `out`, kPackagePathBytes long; false when there is no package or the
// name does not resolve within it.
bool ResolvePackagePath(const char* name, char* out);
