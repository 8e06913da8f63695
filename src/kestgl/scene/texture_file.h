// Where a texture's image is: its file name after the colour-filter prefix,
// a file of the package.
#pragma once

#include <string>

#include "host/package_file.h"

// The image file of a texture of that file name, opened in the package (not
// open when the name does not resolve there or opens nothing).
PackageFile OpenTextureFile(const std::string& fileName);
