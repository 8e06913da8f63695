/*
 * Implements file handles over POSIX descriptors, each with its own position. Both ways of opening
 * end in handleOver, which admits regular files only and registers a FileObject; the other calls
 * turn the handle back into that object. Reads and writes go through pread and pwrite at the
 * stored position, so handles sharing a descriptor do not disturb each other. The kernel lock
 * covers only the registry, and each object's own mutex covers its position during transfers.
 */
#include "kernel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "kernel/faults.h"
#include "objects.h"

namespace kern {
namespace {

using detail::Object;

struct FileObject : Object {
    FileObject() : Object(Kind::File) {}
    ~FileObject() override {
        if (fd >= 0 && owned) ::close(fd);
    }
    int fd = -1;
    bool owned = true;  // a shared descriptor stays its caller's
    bool canRead = false;
    bool canWrite = false;
    // Guards position, and is held for a whole read, write or move so that calls on one handle do
    // not interleave.
    std::mutex io;
    // The handle's own position: a shared descriptor's offset is every
    // handle's over it, so no read or move uses it.
    std::int64_t position = 0;
};

// The returned reference keeps the object, and so a descriptor it owns, alive until the caller is
// done, even if the handle is closed meanwhile. The kernel lock is released on return, so slow I/O
// does not hold up other handles.
std::shared_ptr<FileObject> fileOf(Handle h) {
    std::lock_guard<std::mutex> lock(detail::kernelLock());
    return detail::find<FileObject>(h, Object::Kind::File);
}

// Flags come back even when the combination is refused, so the caller must test ok before opening
// anything.
int openFlags(std::uint32_t access, std::uint32_t disposition, bool* ok) {
    *ok = true;
    int flags = O_CLOEXEC | O_NONBLOCK;
    const bool r = access & FILE_READ, w = access & FILE_WRITE;
    flags |= (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        // O_EXCL makes the open fail when the name already exists.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: *ok = false;
    }
    // Creating or truncating needs write access.
    if ((flags & (O_CREAT | O_TRUNC)) && !w) *ok = false;
    return flags;
}

// The handle over an open descriptor when it is a regular file; otherwise
// the descriptor is closed when the handle would have owned it.
Handle handleOver(int fd, std::uint32_t access, bool owned) {
    if (fd < 0) return INVALID_HANDLE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (owned) ::close(fd);
        return INVALID_HANDLE;
    }
    // Non-blocking mode was needed only for the open itself. On a shared descriptor the status
    // flags are also the caller's, so they are left alone.
    if (owned) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->owned = owned;
    f->canRead = access & FILE_READ;
    f->canWrite = access & FILE_WRITE;
    std::lock_guard<std::mutex> lock(detail::kernelLock());
    return detail::addObject(std::move(f));
}

}  // namespace

Handle createFile(const char* name, std::uint32_t access, std::uint32_t /*share*/,
                  std::uint32_t disposition, std::uint32_t /*attributes*/) {
    if (!name || !*name || (access & (FILE_READ | FILE_WRITE)) == 0) return INVALID_HANDLE;
    bool ok;
    const int flags = openFlags(access, disposition, &ok);
    // The fault is asked for last, so a call with bad arguments does not use one up.
    if (!ok || takeFault("createFile")) return INVALID_HANDLE;
    // Non-blocking open: a pipe without writer must not hang us; only
    // regular files pass the check below.
    return handleOver(::open(name, flags, 0644), access, true);
}

Handle shareFile(int descriptor, std::uint32_t access) {
    if (descriptor < 0 || (access & (FILE_READ | FILE_WRITE)) == 0 || takeFault("shareFile"))
        return INVALID_HANDLE;
    return handleOver(descriptor, access, false);
}

bool readFile(Handle file, void* buffer, std::uint32_t bytes, std::uint32_t* done) {
    if (done) *done = 0;
    auto f = fileOf(file);
    if (!f || !f->canRead || (!buffer && bytes > 0)) return false;
    std::lock_guard<std::mutex> lock(f->io);
    std::uint32_t total = 0;
    auto* p = static_cast<char*>(buffer);
    // One pread may return less than asked, so the loop runs on until the request is filled or the
    // file ends. With 100 bytes in the file, position 90 and 20 asked, the first pass moves 10,
    // the next gets 0, and the call succeeds with 10 done.
    while (total < bytes) {
        const ssize_t n = ::pread(f->fd, p + total, bytes - total, f->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<std::uint32_t>(n);
        f->position += n;
    }
    if (done) *done = total;
    return true;
}

bool writeFile(Handle file, const void* buffer, std::uint32_t bytes, std::uint32_t* done) {
    if (done) *done = 0;
    auto f = fileOf(file);
    if (!f || !f->canWrite || (!buffer && bytes > 0)) return false;
    std::lock_guard<std::mutex> lock(f->io);
    std::uint32_t total = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (total < bytes) {
        const ssize_t n = ::pwrite(f->fd, p + total, bytes - total, f->position);
        if (n < 0 && errno == EINTR) continue;
        // A write that moves nothing counts as a failure too; otherwise the loop could spin
        // without end.
        if (n <= 0) return false;
        total += static_cast<std::uint32_t>(n);
        f->position += n;
    }
    if (done) *done = total;
    return true;
}

std::uint32_t setFilePointer(Handle file, std::int32_t distance, std::int32_t* high,
                             std::uint32_t origin) {
    auto f = fileOf(file);
    if (!f || origin > FROM_END) return INVALID_FILE_POSITION;
    std::int64_t move = distance;
    // The low half joins as unsigned bits, since sign extension would overwrite the upper half.
    // High -1 with distance -10 gives -10, while high 0 with distance -1 gives 4294967295.
    if (high)
        move = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*high)) << 32) |
            static_cast<std::uint32_t>(distance));
    std::lock_guard<std::mutex> lock(f->io);
    std::int64_t base = 0;
    if (origin == FROM_CURRENT) base = f->position;
    if (origin == FROM_END) {
        struct stat st;
        if (::fstat(f->fd, &st) != 0) return INVALID_FILE_POSITION;
        base = st.st_size;
    }
    // The base is never negative, so only a forward move can overflow.
    if (move > 0 && base > INT64_MAX - move) return INVALID_FILE_POSITION;
    const std::int64_t target = base + move;
    // Without high the largest position is 0xFFFFFFFE, because 0xFFFFFFFF is the failure answer. A
    // refused move leaves the position as it was; one past the end of the file is accepted.
    if (target < 0 || (!high && target > 0xFFFFFFFELL)) return INVALID_FILE_POSITION;
    f->position = target;
    if (high) *high = static_cast<std::int32_t>(target >> 32);
    return static_cast<std::uint32_t>(target);
}

std::uint32_t getFileSize(Handle file, std::uint32_t* high) {
    auto f = fileOf(file);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return INVALID_FILE_SIZE;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 5368709120 bytes gives high 1 and answers 1073741824.
    if (high) *high = static_cast<std::uint32_t>(size >> 32);
    return static_cast<std::uint32_t>(size);
}

}  // namespace kern
