#include "sound/sound_loading.h"

#include <cstdint>

#include "host/host.h"
#include "host/log.h"
#include "sound/file_sound_buffer.h"
#include "sound/memory_sound_buffer.h"
#include "sound/sound_object.h"

namespace {

// Takes the failed buffer away through its owner, which keeps no pointer to
// it.
bool dropBuffer(SoundObject* o) {
    o->SetBuffer(nullptr);
    return false;
}

}  // namespace

bool LoadSoundFile(SoundObject* o, const SoundName& file, bool streamed) {
    const char* given = file.given.c_str();
    FileSoundBuffer* b = nullptr;
    if (IsPcmWaveFile(file)) {
        b = new WaveFileBuffer(true);
    } else if (IsMp3File(file)) {
        b = new Mp3FileBuffer(true);
    } else {
        hostLog(kLogError, "File %s not supported.\n", given);
        return false;
    }
    o->SetBuffer(b);
    if (!b->Open(file)) {
        hostLog(kLogError, "Bad file: %s", given);
        return dropBuffer(o);
    }
    // Less than a ring of chunks plays from one static buffer in any mode.
    const bool isStatic =
        !streamed || static_cast<std::uint64_t>(b->dataBytes) <
                         static_cast<std::uint64_t>(kStreamChunks) * b->chunkBytes;
    const bool created =
        isStatic ? b->CreateStatic(o->creationFlags) : b->CreateStreaming(o->creationFlags);
    if (!created) return dropBuffer(o);
    o->SetVolume(o->volume);
    o->SetPan(o->pan);
    if (!b->Fill(0, b->dsBytes)) {
        hostLog(kLogError, "Corrupt file %s.\n", given);
        return dropBuffer(o);
    }
    return true;
}

bool InitMemorySound(SoundObject* o, int channels, int bits, int rate, int mode) {
    auto* b = new MemorySoundBuffer(true);
    o->SetBuffer(b);
    if (!b->SetFormat(channels, bits, rate, mode) || !b->CreateStreaming(o->creationFlags)) {
        return dropBuffer(o);
    }
    // The stored levels are the sound's from the start, as for a loaded file.
    o->SetVolume(o->volume);
    o->SetPan(o->pan);
    return true;
}
