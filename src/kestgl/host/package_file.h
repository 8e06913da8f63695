// The files of a package, and the one way the module reaches them:
// OpenPackageFile resolves a script's name within the machine's package
// directory, checks that it stays inside it once links are followed, and
// opens it, all in one call; every reader then takes the file it opened
// (its stream, its descriptor or a duplicate of it, or reads it here at a
// position) and opens nothing by name itself. Only regular files are opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file opened for reading, or a name that opened nothing. Owns the file.
class PackageFile {
public:
    PackageFile() = default;
    ~PackageFile() { Close(); }
    PackageFile(PackageFile&& other) noexcept { *this = static_cast<PackageFile&&>(other); }
    PackageFile& operator=(PackageFile&& other) noexcept;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // A stream its caller opened (the tests and tools that hand a reader a
    // file of their own), which the result then owns; `path` names it.
    static PackageFile Adopt(std::FILE* stream, std::string path = {});

    // Whether the name resolved within the package: false when there is no
    // package or the name leads out of it (then nothing was opened).
    bool Resolved() const { return resolved_; }
    bool IsOpen() const { return stream_ != nullptr; }
    // The path the machine resolved the name to, empty when it did not.
    const std::string& Path() const { return path_; }
    // The file's size when it was opened.
    std::int64_t Size() const { return size_; }
    // The stream at the file's first byte, as a reader starts; null when
    // nothing is open.
    std::FILE* Rewound() const;
    // The stream where it stands.
    std::FILE* Stream() const { return stream_; }
    // The descriptor under the stream, for a reader that reads unbuffered
    // at positions of its own (and then leaves the stream alone); -1 when
    // nothing is open. It stays this file's: open while the file is.
    int Descriptor() const;
    // Up to `bytes` bytes from position `at` into `out`, unbuffered and
    // leaving the stream where it stands: the bytes read, 0 at the end,
    // -1 on a read error, a negative position or nothing open.
    std::int64_t ReadAt(std::int64_t at, void* out, std::size_t bytes) const;
    void Close();

private:
    friend PackageFile OpenPackageFile(const char* name);

    std::FILE* stream_ = nullptr;
    std::int64_t size_ = 0;
    std::string path_;
    bool resolved_ = false;
};

// Resolves `name` within the first package (the machine's "FirstPack"), the
// name refused by its text (absolute names, ".." above the package) and,
// for a file that exists, once links are followed (a linked folder or file
// leading out of the package). Then opens the file so that what is opened
// is what was checked: from the package's folder down, following no link,
// so a part of the path swapped for a link after the check makes the open
// fail. A folder, a device or a pipe is not opened (a pipe without waiting
// for a writer). The result is not open when the name did not resolve, or
// resolved to nothing that can be opened.
PackageFile OpenPackageFile(const char* name);

// For tests: a hook OpenPackageFile calls with the path it resolved, once
// the check is made (before the open) and once the file is open (before it
// is handed to its reader). Null removes it; the module sets none.
enum class PackageOpenStep { Checked, Opened };
using PackageOpenHook = void (*)(PackageOpenStep step, const char* path, void* context);
void SetPackageOpenHook(PackageOpenHook hook, void* context);
