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
#include "sound/sound_name.h"

// The package's file a name opened, shared for one reader: a handle of its
// own, which reads at positions of its own, and the file held open while
// the handle reads it. No handle for a resource or a name that opened
// nothing.
struct SharedFile {
    kern::Handle handle = kern::INVALID_HANDLE;
    std::shared_ptr<const PackageFile> file;
};
SharedFile ShareFile(const SoundName& name);

class SoundFile : public ByteSource {
public:
    SoundFile() = default;
    ~SoundFile() override { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Closes what was open; false when the name has no file open.
    bool Open(const SoundName& name);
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
