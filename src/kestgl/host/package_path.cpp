#include "host/package_path.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace {

// The path with every link, "." and ".." followed, into `out` (PATH_MAX
// bytes); false when some part of it does not exist.
bool realPath(const char* path, char* out) { return ::realpath(path, out) != nullptr; }

}  // namespace

bool ResolvePackagePath(const char* name, char* out) {
    auto& h = Host();
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    if (!pack || h.HostResolvePath(pack, name, 0, out) == -1) return false;
    // The machine resolves the name by its text alone; a link in the package
    // may still lead out of it. Where the file exists it must lie inside the
    // package once links are followed. A name naming nothing that exists
    // passes: there is nothing to read at it, and its open fails as before.
    char file[PATH_MAX], root[PATH_MAX];
    if (!realPath(out, file)) return true;
    if (!realPath(pack, root)) return false;
    const std::size_t n = std::strlen(root);
    const bool inside = n == 1 ? file[1] != '\0' : std::strncmp(file, root, n) == 0 && file[n] == '/';
    if (!inside) out[0] = '\0';
    return inside;
}
