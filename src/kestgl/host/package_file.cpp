#include "host/package_file.h"

#include <sys/stat.h>

#include <utility>

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
    if (this != &other) {
        Close();
        stream_ = std::exchange(other.stream_, nullptr);
        size_ = std::exchange(other.size_, 0);
        path_ = std::move(other.path_);
        other.path_.clear();
        resolved_ = std::exchange(other.resolved_, false);
    }
    return *this;
}

PackageFile PackageFile::Adopt(std::FILE* stream, std::string path) {
    PackageFile f;
    f.path_ = std::move(path);
    f.resolved_ = true;
    if (!stream) return f;
    struct stat st {};
    f.stream_ = stream;
    if (::fstat(::fileno(stream), &st) == 0) f.size_ = static_cast<std::int64_t>(st.st_size);
    return f;
}

std::FILE* PackageFile::Rewound() const {
    if (!stream_) return nullptr;
    std::rewind(stream_);
    return stream_;
}

int PackageFile::Descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

void PackageFile::Close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    size_ = 0;
}
