// Where a texture's image file is: its file name after the colour-filter
// prefix, in the package folder the environment value "FirstPack" names.
#pragma once

#include <string>

#include "host/package_path.h"

// False when the folder is not set or the name does not resolve in it.
bool resolveTexturePath(const std::string& fileName, char (&path)[kPackagePathBytes]);
