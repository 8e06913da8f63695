/*
 * Opens files through the source object that a derived buffer hands over with SetFile, and copies
 * the format and sizes it reports into the buffer.
 */
#include "sound/file_sound_buffer.h"

#include "host/host.h"
#include "host/log.h"
#include "sound/pcm.h"

bool FileSoundBuffer::Open(const SoundName& name) {
    ClearFormat();
    const bool opened = file_->Open(name);
    // The format is taken even from a failed open if the source has one by then; the sizes are
    // taken only after success.
    if (file_->HasFormat()) SetPcmFormat(file_->Format());
    if (!opened) return false;
    dataBytes = file_->DataBytes();
    chunkBytes = file_->ChunkBytes();
    return true;
}

bool FileSoundBuffer::CheckCompatible(const SoundName& name) {
    ds::WaveFormat f{};
    if (!file_->FormatOf(name, &f)) return false;
    if (hasFormat && SameWaveFormat(f, format)) return true;
    hostLog(kLogInfo, "Wave file %s have different audio properties than %s.", name.given.c_str(),
            Name().given.c_str());
    return false;
}

WaveFileBuffer::WaveFileBuffer(bool registerWithDevice)
    : FileSoundBuffer(SourceKind::Wave, registerWithDevice) {
    // source_ is constructed after the base class, so it is handed over here in the body.
    SetFile(source_);
}

WaveFileBuffer::WaveFileBuffer(const WaveFileBuffer& source)
    : FileSoundBuffer(source), source_(CopyOfSource(source, source.source_)) {
    // Copying the base leaves file_ pointing at the original's source; this points it at the
    // copy's own.
    SetFile(source_);
}

Mp3FileBuffer::Mp3FileBuffer(bool registerWithDevice)
    : FileSoundBuffer(SourceKind::Mp3, registerWithDevice) {
    SetFile(source_);
}

Mp3FileBuffer::Mp3FileBuffer(const Mp3FileBuffer& source)
    : FileSoundBuffer(source), source_(CopyOfSource(source, source.source_)) {
    SetFile(source_);
}

std::uint32_t Mp3FileBuffer::GetLengthMs() { return Ring().PlayedDurationMs(); }
