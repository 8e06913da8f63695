/*
 * Carries an open stream with its size and path from owner to owner, and closes it when the last
 * one goes. Reads go either through the stream, from its start, or by position on its descriptor,
 * which leaves the stream's offset alone.
 */
#include "host/package_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>
#include <utility>

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
    if (this != &other) {
        Close();
        stream_ = std::exchange(other.stream_, nullptr);
        size_ = std::exchange(other.size_, 0);
        path_ = std::move(other.path_);
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        other.path_.clear();
        resolved_ = std::exchange(other.resolved_, false);
    }
    return *this;
}

PackageFile PackageFile::Adopt(std::FILE* stream, std::string path) {
    PackageFile f;
    f.path_ = std::move(path);
    f.resolved_ = true;
    // A null stream still counts as resolved, only not open.
    if (!stream) return f;
    struct stat st {};
    f.stream_ = stream;
    // If fstat fails, the file stays open with size 0.
    if (::fstat(::fileno(stream), &st) == 0) f.size_ = static_cast<std::int64_t>(st.st_size);
    return f;
}

std::FILE* PackageFile::Rewound() const {
    if (!stream_) return nullptr;
    std::rewind(stream_);
    return stream_;
}

int PackageFile::Descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

std::int64_t PackageFile::ReadAt(std::int64_t at, void* out, std::size_t bytes) const {
    // pread takes its position as an off_t, and answers at most SSIZE_MAX.
    if (!stream_ || at < 0 || at > std::numeric_limits<off_t>::max()) return -1;
    const std::size_t want = bytes < SSIZE_MAX ? bytes : SSIZE_MAX;
    ssize_t n;
    do {
        n = ::pread(::fileno(stream_), out, want, static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    return n;
}

// Safe to repeat; path and resolved state survive.
void PackageFile::Close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    size_ = 0;
}
