#include "sound/sound_loading.h"

#include <cstdint>

#include "host/host.h"
#include "host/log.h"
#include "sound/mp3_file_buffer.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"
#include "sound/wave_file_buffer.h"

namespace {

// Takes the failed buffer away through its owner, which keeps no pointer to
// it.
int dropBuffer(SoundObject* o) {
    o->SetBuffer(nullptr);
    return 1;
}

}  // namespace

int LoadSoundFile(SoundObject* o, const char* file, bool streamed) {
    auto& h = Host();
    SoundBuffer* b = nullptr;
    if (IsPcmWaveFile(file)) {
        b = new WaveFileBuffer(true);
    } else if (IsMp3File(file)) {
        b = new Mp3FileBuffer(true);
    } else {
        h.HostLog(kLogError, "File %s not supported.\n", file);
        return 1;
    }
    o->SetBuffer(b);
    if (b->Open(file) != 0) {
        h.HostLog(kLogError, "Bad file: %s", file);
        return dropBuffer(o);
    }
    // Less than a ring of chunks plays from one static buffer in any mode.
    const bool isStatic =
        !streamed || static_cast<std::uint64_t>(b->dataBytes) <
                         static_cast<std::uint64_t>(kStreamChunks) * b->chunkBytes;
    const int created =
        isStatic ? b->CreateStatic(o->creationFlags) : b->CreateStreaming(o->creationFlags);
    if (created != 0) return dropBuffer(o);
    o->SetVolume(o->volume);
    o->SetPan(o->pan);
    if (b->Fill(0, b->dsBytes) != 0) {
        h.HostLog(kLogError, "Corrupt file %s.\n", file);
        return dropBuffer(o);
    }
    return 0;
}
