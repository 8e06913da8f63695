/*
 * Turns a texture's file name into a package path, stepping over a leading colour-filter prefix
 * first.
 */
#include "scene_natives/texture_files.h"

#include "scene/colour_filter.h"

bool resolveTexturePath(const std::string& fileName, char (&path)[kPackagePathBytes]) {
    const char* file = fileName.c_str();
    if (file[0] == '%') file += FilterPrefixLength(fileName);
    return ResolvePackagePath(file, path);
}
