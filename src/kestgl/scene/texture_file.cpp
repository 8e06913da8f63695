/*
 * Opens a texture's image, skipping the filter prefix when the name starts with '%'.
 */
#include "scene/texture_file.h"

#include "scene/colour_filter.h"

PackageFile OpenTextureFile(const std::string& fileName) {
    const char* file = fileName.c_str();
    if (file[0] == '%') file += FilterPrefixLength(fileName);
    return OpenPackageFile(file);
}
