#include "sound/natives/tdsound_object_natives.h"

#include <cstdint>
#include <memory>

#include "host/args.h"
#include "host/log.h"
#include "sound/memory_sound_buffer.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/tdsound_args.h"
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
constexpr long long kScriptStatic = 1;
constexpr long long kScriptMuteAtMaxDistance = 4;

// The twins without a channel make their objects on the machine's current
// channel, put where the channel argument would be.
void useCurrentChannel(Machine* m) { Host().HostSetStack(m, 0, Host().HostCurrentChannel(m, 0)); }

bool channelInSlot(Machine* m) { return Host().HostGetStack(m, 0) != NIL_VALUE; }

int createDirectSoundIn(Machine* m) {
    if (!channelInSlot(m) || !EnsureSoundDevice()) return answerNil(m);
    auto token = std::make_unique<std::uint32_t>(0);
    return kDsObjects.AnswerNew(m, token, -1, 0);
}

// (ds, channels, rate, bits, frames, flags) with the channel in the slot.
int createSoundBufferIn(Machine* m, const Word* a, bool threeD) {
    if (!channelInSlot(m) || !EnsureSoundDevice()) return answerNil(m);
    std::uint32_t* token = kDsObjects.Of(m, a[0]);
    long long channels = 0, rate = 0, bits = 0, frames = 0, flags = 0;
    if (!token || !checkedIntArg(a[1], &channels) || !checkedIntArg(a[2], &rate) ||
        !checkedIntArg(a[3], &bits) || !checkedIntArg(a[4], &frames)) {
        return answerNil(m);
    }
    if (!checkedIntArg(a[5], &flags)) flags = 0;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 0 || frames < 0) {
        return answerNil(m);
    }
    std::uint32_t dsFlags = kBufferFlags | ((flags & kScriptStatic) ? ds::BUF_STATIC : 0);
    if (threeD) {
        dsFlags |= ds::BUF_CTRL_3D;
        if (flags & kScriptMuteAtMaxDistance) dsFlags |= ds::BUF_MUTE_3D_AT_MAX_DISTANCE;
    }
    auto sound = std::make_unique<SoundObject>(dsFlags);
    auto* buffer = new MemorySoundBuffer(true);
    sound->SetBuffer(buffer);
    if (!buffer->SetFormat(static_cast<int>(channels), static_cast<int>(bits),
                           static_cast<int>(rate), kAsSndLinear)) {
        return answerNil(m);
    }
    // In 64 bits: a frame count of a script cannot overflow the size, and a
    // size the device cannot hold is refused.
    const std::int64_t bytes = frames * static_cast<std::int64_t>(buffer->Format().blockAlign);
    if (bytes > ds::BUFFER_BYTES_MAX) return answerNil(m);
    buffer->dataBytes = static_cast<std::uint32_t>(bytes);
    if (!buffer->CreateStatic(sound->creationFlags)) return answerNil(m);
    // The level `_GETVolume` answers is the level it plays at, as for loaded sounds.
    sound->SetVolume(sound->volume);
    sound->SetPan(sound->pan);
    return kDsBufferObjects.AnswerNew(m, sound, gDsObjType, kDsObjects.Handle(token));
}

// (ds, buffer) with the channel in the slot.
int copySoundBufferIn(Machine* m, const Word* a) {
    if (!channelInSlot(m) || !EnsureSoundDevice()) return answerNil(m);
    std::uint32_t* token = kDsObjects.Of(m, a[0]);
    SoundObject* source = soundObjectOf(m, a[1]);
    if (!token || !source || !source->soundBuffer) return answerNil(m);
    auto copy = std::make_unique<SoundObject>(*source);
    // A copy that could not share the source's device buffer plays nothing.
    if (!copy->soundBuffer || !copy->soundBuffer->dsBuffer) return answerNil(m);
    return kDsBufferObjects.AnswerNew(m, copy, gDsObjType, kDsObjects.Handle(token));
}

// (ds) with the channel in the slot.
int createListenerIn(Machine* m, Word ds) {
    if (!channelInSlot(m) || !EnsureSoundDevice()) return answerNil(m);
    std::uint32_t* token = kDsObjects.Of(m, ds);
    if (!token) return answerNil(m);
    auto marker = std::make_unique<ListenerMarker>();
    return kDsListenerObjects.AnswerNew(m, marker, gDsObjType, kDsObjects.Handle(token));
}

template <class T>
int deleteObjectOf(Machine* m, const HostObjectKind<T>& kind) {
    const Word value = Host().HostGetStack(m, 0);
    if (!kind.Of(m, value)) return answerNil(m);
    Host().HostDeleteObject(m, kind.Type(), value);
    return answerInt(m, 0);
}

}  // namespace

int CreateDirectSound(Machine* m) {
    Word a[6];
    takeArgs(m, a, 6);
    return createDirectSoundIn(m);
}

int InitDirectSound(Machine* m) {
    Word a[5];
    takeArgs(m, a, 5);
    useCurrentChannel(m);
    return createDirectSoundIn(m);
}

int ReleaseDirectSound(Machine* m) { return deleteObjectOf(m, kDsObjects); }

int CreateSoundBuffer(Machine* m) {
    Word a[7];
    takeArgs(m, a, 7);
    return createSoundBufferIn(m, a + 1, false);
}

int CRSoundBuffer(Machine* m) {
    Word a[6];
    takeArgs(m, a, 6);
    useCurrentChannel(m);
    return createSoundBufferIn(m, a, false);
}

int CreateSoundBuffer3D(Machine* m) {
    Word a[7];
    takeArgs(m, a, 7);
    return createSoundBufferIn(m, a + 1, true);
}

int CRSoundBuffer3D(Machine* m) {
    Word a[6];
    takeArgs(m, a, 6);
    useCurrentChannel(m);
    return createSoundBufferIn(m, a, true);
}

int DSSoundBuffer(Machine* m) { return deleteObjectOf(m, kDsBufferObjects); }

int CopySoundBuffer(Machine* m) {
    Word a[3];
    takeArgs(m, a, 3);
    return copySoundBufferIn(m, a + 1);
}

int DUPSoundBuffer(Machine* m) {
    Word a[2];
    takeArgs(m, a, 2);
    useCurrentChannel(m);
    return copySoundBufferIn(m, a);
}

int CreateListener3D(Machine* m) {
    Word a[2];
    takeArgs(m, a, 2);
    return createListenerIn(m, a[1]);
}

int CRListener3D(Machine* m) {
    Word a[1];
    takeArgs(m, a, 1);
    useCurrentChannel(m);
    return createListenerIn(m, a[0]);
}

int DSListener3D(Machine* m) { return deleteObjectOf(m, kDsListenerObjects); }

// No stream object exists: the stream natives answer nil.
int CreateSoundStream(Machine* m) {
    Word a[4];
    takeArgs(m, a, 4);
    return answerNil(m);
}

int CRSoundStream(Machine* m) {
    Word a[3];
    takeArgs(m, a, 3);
    return answerNil(m);
}

int destroyDSobj(Machine* m, Word, Word value) {
    delete kDsObjects.Take(m, value);
    return 0;
}

int destroyDSBufferObj(Machine* m, Word, Word value) {
    if (SoundObject* sound = kDsBufferObjects.Take(m, value)) {
        sound->Release();
        delete sound;
        Host().HostLog(kLogError, "DSBuffer destroyed\n");
    }
    return 0;
}

int destroyDSListenerObj(Machine* m, Word, Word value) {
    if (ListenerMarker* marker = kDsListenerObjects.Take(m, value)) {
        delete marker;
        Host().HostLog(kLogError, "DSListener destroyed\n");
    }
    return 0;
}

namespace {

const NativeRow kTdsoundObjectRows[] = {
    native("_CreateDirectSound", CreateDirectSound, 6, "fun [Chn I I I I ObjWin] DS"),
    native("_InitDirectSound", InitDirectSound, 5, "fun [I I I I ObjWin] DS"),
    native("_ReleaseDirectSound", ReleaseDirectSound, 1, "fun [DS] I"),
    native("_CreateSoundBuffer", CreateSoundBuffer, 7, "fun [Chn DS I I I I I] DSBuffer"),
    native("_CRSoundBuffer", CRSoundBuffer, 6, "fun [DS I I I I I] DSBuffer"),
    native("_CreateSoundBuffer3D", CreateSoundBuffer3D, 7, "fun [Chn DS I I I I I] DSBuffer"),
    native("_CRSoundBuffer3D", CRSoundBuffer3D, 6, "fun [DS I I I I I] DSBuffer"),
    native("_DSSoundBuffer", DSSoundBuffer, 1, "fun [DSBuffer] I"),
    native("_CopySoundBuffer", CopySoundBuffer, 3, "fun [Chn DS DSBuffer] DSBuffer"),
    native("_DUPSoundBuffer", DUPSoundBuffer, 2, "fun [DS DSBuffer] DSBuffer"),
    native("_CreateListener3D", CreateListener3D, 2, "fun [Chn DS] DSListener3D"),
    native("_CRListener3D", CRListener3D, 1, "fun [DS] DSListener3D"),
    native("_DSListener3D", DSListener3D, 1, "fun [DSListener3D] I"),
    native("_CreateSoundStream", CreateSoundStream, 4, "fun [Chn DS P I] DSStream"),
    native("_CRSoundStream", CRSoundStream, 3, "fun [DS P I] DSStream"),
};

}  // namespace

NativeRows tdsoundObjectRows() { return kTdsoundObjectRows; }
