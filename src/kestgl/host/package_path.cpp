#include "host/package_path.h"

#include "host/host.h"

bool ResolvePackagePath(const char* name, char* out) {
    auto& h = Host();
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    return pack && h.HostResolvePath(pack, name, 0, out) != -1;
}
