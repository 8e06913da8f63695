// A file the package opened, read through a file handle of the kernel
// layer at positions of its own (the file is held open meanwhile), with
// 64-bit positions, as the MP3 reader uses it:
// random access for the parse and the resynchronisation, a current position
// for the decode loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/package_file.h"
#include "kernel/sync.h"
#include "sound/mp3_stream.h"

class SoundFile : public ByteSource {
public:
    SoundFile() = default;
    ~SoundFile() override { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Closes what was open; false when nothing is open in `file`.
    bool Open(std::shared_ptr<const PackageFile> file);
    void Close();
    bool IsOpen() const { return handle_ != kern::INVALID_HANDLE; }
    // Hands the open file to `to` (whose own file is closed); this one is
    // left closed.
    void MoveTo(SoundFile& to);

    std::int64_t Size() override;
    std::int64_t ReadAt(std::int64_t at, void* out, std::size_t n) override;
    // Sequential reading from the current position.
    std::int64_t Read(void* out, std::size_t n);
    bool SeekTo(std::int64_t at);
    std::int64_t Position() const { return position_; }

private:
    kern::Handle handle_ = kern::INVALID_HANDLE;
    std::shared_ptr<const PackageFile> file_;  // what the handle reads, while it does
    std::int64_t position_ = 0;
};
