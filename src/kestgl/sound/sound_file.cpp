/*
 * Gives a reader its own handle on a file the package already opened, so several readers keep
 * separate positions. ShareFile makes the handle and pairs it with a reference to the file; Open
 * takes both over, and Close and MoveTo keep the two together. SeekTo and Read keep position_ in
 * step with the handle's own pointer, and ReadAt is the two in turn, so it moves the sequential
 * position too.
 */
#include "sound/sound_file.h"

#include <algorithm>
#include <utility>

#include "kernel/files.h"

SharedFile ShareFile(const SoundName& name) {
    SharedFile shared;
    const PackageFile* open = name.OpenFile();
    if (!open) return shared;
    shared.handle = kern::shareFile(open->Descriptor(), kern::FILE_READ);
    if (shared.handle != kern::INVALID_HANDLE) shared.file = name.file;
    return shared;
}

bool SoundFile::Open(const SoundName& name) {
    Close();
    SharedFile shared = ShareFile(name);
    handle_ = shared.handle;
    file_ = std::move(shared.file);
    return IsOpen();
}

void SoundFile::Close() {
    if (IsOpen()) kern::closeHandle(handle_);
    handle_ = kern::INVALID_HANDLE;
    file_.reset();
    position_ = 0;
}

void SoundFile::MoveTo(SoundFile& to) {
    if (&to == this) return;
    to.Close();
    to.handle_ = std::exchange(handle_, kern::INVALID_HANDLE);
    to.file_ = std::move(file_);
    file_.reset();
    to.position_ = std::exchange(position_, 0);
}

std::int64_t SoundFile::Size() {
    if (!IsOpen()) return -1;
    std::uint32_t high = 0;
    const std::uint32_t low = kern::getFileSize(handle_, &high);
    // INVALID_FILE_SIZE is an error only with a zero high half; otherwise it is a valid low half.
    if (low == kern::INVALID_FILE_SIZE && high == 0) return -1;
    return static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
}

bool SoundFile::SeekTo(std::int64_t at) {
    if (!IsOpen() || at < 0) return false;
    std::int32_t high = static_cast<std::int32_t>(at >> 32);
    const std::uint32_t low =
        kern::setFilePointer(handle_, static_cast<std::int32_t>(static_cast<std::uint32_t>(at)),
                             &high, kern::FROM_BEGIN);
    const std::uint64_t reached = std::uint64_t{static_cast<std::uint32_t>(high)} << 32 | low;
    // On a mismatch position_ keeps its old value.
    if (reached != static_cast<std::uint64_t>(at)) return false;
    position_ = at;
    return true;
}

std::int64_t SoundFile::Read(void* out, std::size_t n) {
    if (!IsOpen()) return -1;
    std::uint32_t done = 0;
    // Requests above 0x7FFFFFFF bytes are cut to that, so the caller must go by the returned
    // count.
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
    if (!kern::readFile(handle_, out, want, &done)) return -1;
    position_ += done;
    return done;
}

std::int64_t SoundFile::ReadAt(std::int64_t at, void* out, std::size_t n) {
    if (!SeekTo(at)) return -1;
    return Read(out, n);
}
