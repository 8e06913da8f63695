#include "scene_natives/texture_files.h"

#include "host/host.h"
#include "scene/colour_filter.h"

bool resolveTexturePath(const std::string& fileName, char (&path)[kResolvedPathBytes]) {
    // The environment and path services are no argument reads: the texture
    // natives reach them here, outside their files.
    auto& h = Host();
    const char* file = fileName.c_str();
    if (file[0] == '%') file += FilterPrefixLength(fileName);
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    return pack && h.HostResolvePath(pack, file, 0, path) != -1;
}
