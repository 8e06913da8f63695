#include <cstdint>
#include <memory>

#include "host/log.h"
#include "host/native_args.h"
#include "sound/memory_sound_buffer.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

// What every DSBuffer's device buffer allows: software mixing, frequency,
// pan and volume control, global focus, the precise play cursor (0x180E8).
constexpr std::uint32_t kBufferFlags = ds::BUF_LOC_SOFTWARE | ds::BUF_CTRL_FREQUENCY |
                                       ds::BUF_CTRL_PAN | ds::BUF_CTRL_VOLUME |
                                       ds::BUF_GLOBAL_FOCUS | ds::BUF_GET_CURRENT_POSITION2;
// Bits of the script's flags.
constexpr std::int32_t kScriptStatic = 1;
constexpr std::int32_t kScriptMuteAtMaxDistance = 4;

// Each maker comes twice: with a channel argument first, and without, the
// twin making its object on the machine's current channel
// (NativeArgs::useCurrentChannel). Both make it on `channel`, in the result slot; a
// nil channel is refused.

int answerNewDirectSound(NativeArgs& a, Word channel) {
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    auto token = std::make_unique<std::uint32_t>(0);
    return a.answerNew(kDsObjects, token, -1, 0);
}

// (ds, channels, rate, bits, frames, flags) from argument `first` on.
int answerNewSoundBuffer(NativeArgs& a, Word channel, int first, bool threeD) {
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    std::uint32_t* token = a.object(first, kDsObjects);
    std::int32_t channels = 0, rate = 0, bits = 0, frames = 0;
    if (!token || !a.checkInt(first + 1, &channels) || !a.checkInt(first + 2, &rate) ||
        !a.checkInt(first + 3, &bits) || !a.checkInt(first + 4, &frames)) {
        return a.refuse();
    }
    const std::int32_t flags = a.intOr(first + 5, 0);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 0 || frames < 0) {
        return a.refuse();
    }
    std::uint32_t dsFlags = kBufferFlags | ((flags & kScriptStatic) ? ds::BUF_STATIC : 0);
    if (threeD) {
        dsFlags |= ds::BUF_CTRL_3D;
        if (flags & kScriptMuteAtMaxDistance) dsFlags |= ds::BUF_MUTE_3D_AT_MAX_DISTANCE;
    }
    auto sound = std::make_unique<SoundObject>(dsFlags);
    auto* buffer = new MemorySoundBuffer(true);
    sound->SetBuffer(buffer);
    if (!buffer->SetFormat(channels, bits, rate, kAsSndLinear)) return a.answerNil();
    // In 64 bits: a frame count of a script cannot overflow the size, and a
    // size the device cannot hold is refused.
    const std::int64_t bytes =
        std::int64_t{frames} * static_cast<std::int64_t>(buffer->Format().blockAlign);
    if (bytes > ds::BUFFER_BYTES_MAX) return a.answerNil();
    buffer->dataBytes = static_cast<std::uint32_t>(bytes);
    if (!buffer->CreateStatic(sound->creationFlags)) return a.answerNil();
    // The level `_GETVolume` answers is the level it plays at, as for loaded sounds.
    sound->SetVolume(sound->volume);
    sound->SetPan(sound->pan);
    return a.answerNew(kDsBufferObjects, sound, gDsObjType, kDsObjects.Handle(token));
}

// (ds, buffer) from argument `first` on.
int answerSoundBufferCopy(NativeArgs& a, Word channel, int first) {
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    std::uint32_t* token = a.object(first, kDsObjects);
    SoundObject* source = a.object(first + 1, kSoundObjects);
    if (!token || !source || !source->soundBuffer) return a.refuse();
    auto copy = std::make_unique<SoundObject>(*source);
    // A copy that could not share the source's device buffer plays nothing.
    if (!copy->soundBuffer || !copy->soundBuffer->dsBuffer) return a.answerNil();
    return a.answerNew(kDsBufferObjects, copy, gDsObjType, kDsObjects.Handle(token));
}

// (ds) at argument `first`.
int answerNewListener(NativeArgs& a, Word channel, int first) {
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    std::uint32_t* token = a.object(first, kDsObjects);
    if (!token) return a.refuse();
    auto marker = std::make_unique<ListenerMarker>();
    return a.answerNew(kDsListenerObjects, marker, gDsObjType, kDsObjects.Handle(token));
}

template <class T>
int deleteObjectOf(NativeArgs& a, const HostObjectKind<T>& kind) {
    if (!a.object(0, kind)) return a.refuse();
    deleteHostObject(a.machine(), kind.Type(), a.word(0));
    return a.answerInt(0);
}

int CreateDirectSound(NativeArgs& a) { return answerNewDirectSound(a, a.word(0)); }

int InitDirectSound(NativeArgs& a) { return answerNewDirectSound(a, a.useCurrentChannel()); }

int ReleaseDirectSound(NativeArgs& a) { return deleteObjectOf(a, kDsObjects); }

int CreateSoundBuffer(NativeArgs& a) { return answerNewSoundBuffer(a, a.word(0), 1, false); }

int CRSoundBuffer(NativeArgs& a) {
    return answerNewSoundBuffer(a, a.useCurrentChannel(), 0, false);
}

int CreateSoundBuffer3D(NativeArgs& a) { return answerNewSoundBuffer(a, a.word(0), 1, true); }

int CRSoundBuffer3D(NativeArgs& a) {
    return answerNewSoundBuffer(a, a.useCurrentChannel(), 0, true);
}

int DSSoundBuffer(NativeArgs& a) { return deleteObjectOf(a, kDsBufferObjects); }

int CopySoundBuffer(NativeArgs& a) { return answerSoundBufferCopy(a, a.word(0), 1); }

int DUPSoundBuffer(NativeArgs& a) { return answerSoundBufferCopy(a, a.useCurrentChannel(), 0); }

int CreateListener3D(NativeArgs& a) { return answerNewListener(a, a.word(0), 1); }

int CRListener3D(NativeArgs& a) { return answerNewListener(a, a.useCurrentChannel(), 0); }

int DSListener3D(NativeArgs& a) { return deleteObjectOf(a, kDsListenerObjects); }

// No stream object exists: the stream natives answer nil.
int CreateSoundStream(NativeArgs& a) { return a.answerNil(); }

int CRSoundStream(NativeArgs& a) { return a.answerNil(); }

const NativeRow kTdsoundObjectRows[] = {
    native<CreateDirectSound, 6>("_CreateDirectSound", "fun [Chn I I I I ObjWin] DS"),
    native<InitDirectSound, 5>("_InitDirectSound", "fun [I I I I ObjWin] DS"),
    native<ReleaseDirectSound, 1>("_ReleaseDirectSound", "fun [DS] I"),
    native<CreateSoundBuffer, 7>("_CreateSoundBuffer", "fun [Chn DS I I I I I] DSBuffer"),
    native<CRSoundBuffer, 6>("_CRSoundBuffer", "fun [DS I I I I I] DSBuffer"),
    native<CreateSoundBuffer3D, 7>("_CreateSoundBuffer3D", "fun [Chn DS I I I I I] DSBuffer"),
    native<CRSoundBuffer3D, 6>("_CRSoundBuffer3D", "fun [DS I I I I I] DSBuffer"),
    native<DSSoundBuffer, 1>("_DSSoundBuffer", "fun [DSBuffer] I"),
    native<CopySoundBuffer, 3>("_CopySoundBuffer", "fun [Chn DS DSBuffer] DSBuffer"),
    native<DUPSoundBuffer, 2>("_DUPSoundBuffer", "fun [DS DSBuffer] DSBuffer"),
    native<CreateListener3D, 2>("_CreateListener3D", "fun [Chn DS] DSListener3D"),
    native<CRListener3D, 1>("_CRListener3D", "fun [DS] DSListener3D"),
    native<DSListener3D, 1>("_DSListener3D", "fun [DSListener3D] I"),
    native<CreateSoundStream, 4>("_CreateSoundStream", "fun [Chn DS P I] DSStream"),
    native<CRSoundStream, 3>("_CRSoundStream", "fun [DS P I] DSStream"),
};

}  // namespace

int destroyDSobj(Machine* m, Word, Word value) {
    delete kDsObjects.Take(m, value);
    return 0;
}

int destroyDSBufferObj(Machine* m, Word, Word value) {
    if (SoundObject* sound = kDsBufferObjects.Take(m, value)) {
        sound->Release();
        delete sound;
        hostLog(kLogError, "DSBuffer destroyed\n");
    }
    return 0;
}

int destroyDSListenerObj(Machine* m, Word, Word value) {
    if (ListenerMarker* marker = kDsListenerObjects.Take(m, value)) {
        delete marker;
        hostLog(kLogError, "DSListener destroyed\n");
    }
    return 0;
}

NativeRows tdsoundObjectRows() { return kTdsoundObjectRows; }
