// OpenPackageFile: the resolve, the check and the open of a package's file
// in one call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/package_file.h"

namespace {

// The size of a path the machine resolves.
constexpr int kResolvedPathBytes = 1024;

// A test's hook; the module sets none.
PackageOpenHook gOpenHook = nullptr;
void* gOpenHookContext = nullptr;

void runHook(PackageOpenStep step, const char* path) {
    if (gOpenHook) gOpenHook(step, path, gOpenHookContext);
}

// The path with every link, "." and ".." followed, into `out` (PATH_MAX
// bytes); false when some part of it does not exist.
bool realPath(const char* path, char* out) { return ::realpath(path, out) != nullptr; }

// Opens `relative` (a path of folders and a file without links, "." or
// "..", as realpath gives them) below the folder `root`, one part at a
// time and following no link: a part that is a link by now fails the open.
// Not blocking, so that a pipe opens at once; -1 on failure.
int openBelow(const char* root, const char* relative) {
    char parts[PATH_MAX];
    const std::size_t n = std::strlen(relative);
    if (n == 0 || n >= sizeof parts) return -1;
    std::memcpy(parts, relative, n + 1);
    int dir = ::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
    char* part = parts;
    for (char* slash; dir >= 0 && (slash = std::strchr(part, '/')) != nullptr; part = slash + 1) {
        *slash = '\0';
        const int next = ::openat(dir, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    const int fd = ::openat(dir, part, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    return fd;
}

// The stream over an opened descriptor when it is a regular file, read in
// blocking mode from here; null (the descriptor closed) otherwise.
std::FILE* regularFile(int fd, std::int64_t* size) {
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    *size = static_cast<std::int64_t>(st.st_size);
    return file;
}

}  // namespace

PackageFile OpenPackageFile(const char* name) {
    PackageFile f;
    if (!name) return f;
    auto& h = Host();
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    char resolved[kResolvedPathBytes] = {};
    if (!pack || h.HostResolvePath(pack, name, 0, resolved) == -1) return f;
    // The machine resolves the name by its text alone; a link in the package
    // may still lead out of it. Where the file exists it must lie inside the
    // package once links are followed. A name naming nothing that exists
    // resolves but opens nothing.
    char file[PATH_MAX], root[PATH_MAX];
    if (!realPath(resolved, file)) {
        f.resolved_ = true;
        f.path_ = resolved;
        return f;
    }
    if (!realPath(pack, root)) return f;
    // The file's path below the package's folder.
    const std::size_t n = std::strlen(root);
    const char* below = n == 1                                               ? file + 1
                        : std::strncmp(file, root, n) == 0 && file[n] == '/' ? file + n + 1
                                                                             : nullptr;
    if (!below || !*below) return f;
    f.resolved_ = true;
    f.path_ = resolved;
    runHook(PackageOpenStep::Checked, resolved);
    const int fd = openBelow(root, below);
    if (fd < 0) return f;
    f.stream_ = regularFile(fd, &f.size_);
    if (f.stream_) runHook(PackageOpenStep::Opened, resolved);
    return f;
}

void SetPackageOpenHook(PackageOpenHook hook, void* context) {
    gOpenHook = hook;
    gOpenHookContext = context;
}
