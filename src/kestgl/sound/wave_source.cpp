/*
 * Owns an mmio handle together with what that handle reads from: a shared package file or a
 * private copy of a resource. Open chooses between them by the kind of name, and moving a source
 * carries the handle and its backing along together.
 */
#include "sound/wave_source.h"

#include <cstring>
#include <utility>

#include "kernel/resources.h"
#include "sound/sound_file.h"

WaveSource& WaveSource::operator=(WaveSource&& other) noexcept {
    if (this != &other) {
        Close();
        // The other source is left with a zero handle, so its destructor does not close the one
        // taken over.
        handle_ = std::exchange(other.handle_, 0);
        file_ = std::move(other.file_);
        memory_ = std::move(other.memory_);  // the block keeps its address
        other.memory_.clear();
    }
    return *this;
}

void WaveSource::Close() {
    // The handle goes first, since it may still refer to the file or memory released below.
    if (handle_) mmio::close(handle_, 0);
    handle_ = 0;
    file_.reset();
    memory_.clear();
    memory_.shrink_to_fit();
}

bool IsWaveResource(const char* name) {
    return name && (kern::findResource(0, name, "WAVE") || kern::findResource(0, name, "WAV"));
}

bool WaveSource::Open(const SoundName& source) {
    Close();
    if (source.Empty()) return false;
    const char* name = source.path.c_str();
    if (!source.IsResource()) {
        // The file the package opened, read at positions of this source's
        // own and kept open while it is read.
        SharedFile shared = ShareFile(source);
        if (shared.handle == kern::INVALID_HANDLE) return false;
        handle_ = mmio::openFile(shared.handle, nullptr, mmio::OPEN_ALLOCBUF);
        // The file is kept only when mmio accepted it; otherwise this reference ends with the
        // local variable.
        if (handle_) file_ = std::move(shared.file);
        return handle_ != 0;
    }
    kern::Handle found = kern::findResource(0, name, "WAVE");
    if (!found) found = kern::findResource(0, name, "WAV");
    if (!found) return false;
    const kern::Handle loaded = kern::loadResource(0, found);
    const std::uint32_t size = kern::sizeofResource(0, found);
    const void* bytes = loaded ? kern::lockResource(loaded) : nullptr;
    // The upper limit keeps the size within the signed 32-bit bufferSize set below.
    if (!bytes || size == 0 || size > 0x7FFFFFFFu) return false;
    memory_.assign(static_cast<const std::uint8_t*>(bytes),
                   static_cast<const std::uint8_t*>(bytes) + size);
    mmio::Info info{};
    info.ioProc = mmio::IO_MEMORY;
    info.buffer = reinterpret_cast<char*>(memory_.data());
    info.bufferSize = static_cast<std::int32_t>(size);
    handle_ = mmio::open(nullptr, &info, mmio::OPEN_ALLOCBUF);
    if (!handle_) memory_.clear();
    return handle_ != 0;
}
