/*
 * Makes, copies and destroys the script objects of the deprecated sound group: the DS token, sound
 * buffers and listener markers. The token is a plain number set to 0; buffers, copies and
 * listeners need one as an argument and pass its handle to answerNew with the new object. The
 * makers check the channel and then EnsureSoundDevice before they look at other arguments.
 * Destruction takes two steps: a native checks the handle and calls deleteHostObject, and the
 * destroy callbacks at the end take the C++ object back from its handle and free it.
 */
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
// Looked at for 3D buffers alone; a plain buffer ignores this bit.
constexpr std::int32_t kScriptMuteAtMaxDistance = 4;

// Each maker comes twice: with a channel argument first, and without, the
// twin making its object on the machine's current channel
// (NativeArgs::useCurrentChannel). Both make it on `channel`, in the result slot; a
// nil channel is refused.

int answerNewDirectSound(NativeArgs& a, Word channel) {
    // The channel is tested first, so a nil channel does not start the device.
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    auto token = std::make_unique<std::uint32_t>(0);
    // -1 and 0 fill the places where the other makers pass the DS type and the DS handle, since
    // this object is made from no other.
    return a.answerNew(kDsObjects, token, -1, 0);
}

// (ds, channels, rate, bits, frames, flags) from argument `first` on.
int answerNewSoundBuffer(NativeArgs& a, Word channel, int first, bool threeD) {
    if (channel == NIL_VALUE || !EnsureSoundDevice()) return a.answerNil();
    std::uint32_t* token = a.object(first, kDsObjects);
    std::int32_t channels = 0, rate = 0, bits = 0, frames = 0;
    // `first` is the place of the DS. With a channel in front it is 1 and the rate is argument 3;
    // without one it is 0 and the rate is argument 2.
    if (!token || !a.checkInt(first + 1, &channels) || !a.checkInt(first + 2, &rate) ||
        !a.checkInt(first + 3, &bits) || !a.checkInt(first + 4, &frames)) {
        return a.refuse();
    }
    const std::int32_t flags = a.intOr(first + 5, 0);
    // Of the rate only the sign is checked here; SetFormat below can still turn it down, and that
    // answers nil.
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 0 || frames < 0) {
        return a.refuse();
    }
    // Script flags 5 on a 3D buffer add BUF_STATIC, BUF_CTRL_3D and BUF_MUTE_3D_AT_MAX_DISTANCE to
    // the base set; on a plain buffer the same 5 adds BUF_STATIC alone.
    std::uint32_t dsFlags = kBufferFlags | ((flags & kScriptStatic) ? ds::BUF_STATIC : 0);
    if (threeD) {
        dsFlags |= ds::BUF_CTRL_3D;
        if (flags & kScriptMuteAtMaxDistance) dsFlags |= ds::BUF_MUTE_3D_AT_MAX_DISTANCE;
    }
    auto sound = std::make_unique<SoundObject>(dsFlags);
    auto* buffer = new MemorySoundBuffer(true);
    sound->SetBuffer(buffer);
    // The format must be set before the size is worked out, as blockAlign is read from it: at 4
    // bytes a frame, 22050 frames make 88200 bytes.
    if (!buffer->SetFormat(channels, bits, rate, kAsSndLinear)) return a.answerNil();
    // In 64 bits: a frame count of a script cannot overflow the size, and a
    // size the device cannot hold is refused.
    const std::int64_t bytes =
        std::int64_t{frames} * static_cast<std::int64_t>(buffer->Format().blockAlign);
    if (bytes > ds::BUFFER_BYTES_MAX) return a.answerNil();
    // CreateStatic is given just the creation flags, so the format and dataBytes have to be on the
    // buffer before the call.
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
    // The source is looked up as a sound object, while the copy is stored as a DSBuffer. A source
    // without a sound buffer has nothing to share and is refused.
    SoundObject* source = a.object(first + 1, kSoundObjects);
    if (!token || !source || !source->soundBuffer) return a.refuse();
    // SoundObject's copy constructor does the duplicating and returns no result, so success is
    // read from the copy's buffer pointers.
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
    // Each call makes a fresh marker, so a script can hold several DSListener3D objects and
    // destroy them one by one. The token serves just for its handle.
    auto marker = std::make_unique<ListenerMarker>();
    return a.answerNew(kDsListenerObjects, marker, gDsObjType, kDsObjects.Handle(token));
}

// Shared body of the three destroying natives. The lookup refuses a value that is not an object of
// `kind` before deleteHostObject sees it. The pointer is not deleted here: the type's destroy
// callback does that, and a second delete would free it twice.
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

// The current channel stands in for the missing first argument, so the DS moves to argument 0.
int CRSoundBuffer(NativeArgs& a) {
    return answerNewSoundBuffer(a, a.useCurrentChannel(), 0, false);
}

int CreateSoundBuffer3D(NativeArgs& a) { return answerNewSoundBuffer(a, a.word(0), 1, true); }

int CRSoundBuffer3D(NativeArgs& a) {
    return answerNewSoundBuffer(a, a.useCurrentChannel(), 0, true);
}

// Destroys a buffer, where the similarly named CRSoundBuffer makes one; DSListener3D and
// CRListener3D differ in the same way.
int DSSoundBuffer(NativeArgs& a) { return deleteObjectOf(a, kDsBufferObjects); }

int CopySoundBuffer(NativeArgs& a) { return answerSoundBufferCopy(a, a.word(0), 1); }

int DUPSoundBuffer(NativeArgs& a) { return answerSoundBufferCopy(a, a.useCurrentChannel(), 0); }

int CreateListener3D(NativeArgs& a) { return answerNewListener(a, a.word(0), 1); }

int CRListener3D(NativeArgs& a) { return answerNewListener(a, a.useCurrentChannel(), 0); }

int DSListener3D(NativeArgs& a) { return deleteObjectOf(a, kDsListenerObjects); }

// No stream object exists: the stream natives answer nil.
int CreateSoundStream(NativeArgs& a) { return a.answerNil(); }

int CRSoundStream(NativeArgs& a) { return a.answerNil(); }

// The number in each native<> is its count of arguments and matches the types in the signature's
// first brackets: _CreateSoundBuffer has 7, the channel, the DS and five integers. A twin without
// the channel has one less.
const NativeRow kTdsoundObjectRows[] = {
    native<CreateDirectSound, 6>(
        "_CreateDirectSound", "fun [Chn I I I I ObjWin] DS",
        "Starts the sound device when it is not running and answers a DS object on the channel; "
        "the four integers (a cooperative level such as DSSCL_PRIORITY among them) and the window "
        "are not used. Nil when the device cannot start."),
    native<InitDirectSound, 5>(
        "_InitDirectSound", "fun [I I I I ObjWin] DS",
        "_CreateDirectSound without the channel: the DS object is made on the current channel."),
    native<ReleaseDirectSound, 1>("_ReleaseDirectSound", "fun [DS] I",
                                  "Destroys the DS object and answers 0; the device, and the "
                                  "buffers and listeners made from it, go on."),
    native<CreateSoundBuffer, 7>(
        "_CreateSoundBuffer", "fun [Chn DS I I I I I] DSBuffer",
        "Makes a buffer of PCM sound that the script fills: (channel, DS, channels 1 or 2, rate "
        "5000..48000 Hz, bits 8 or 16, length in sample frames, flags). Flag 1 asks for a static "
        "buffer; nil flags are 0. It has volume (75), pan (0) and frequency control and plays what "
        "_SETSoundBuffer or _SETSoundBufferFromWave wrote. Answers the DSBuffer; nil for a bad "
        "format (a bad rate logs \"Error in setting sound parameters\") or a length of 0."),
    native<CRSoundBuffer, 6>(
        "_CRSoundBuffer", "fun [DS I I I I I] DSBuffer",
        "_CreateSoundBuffer without the channel: the buffer is made on the current channel."),
    native<CreateSoundBuffer3D, 7>(
        "_CreateSoundBuffer3D", "fun [Chn DS I I I I I] DSBuffer",
        "_CreateSoundBuffer with 3D control (the _SET...3D, distance, cone and mode natives); flag "
        "4 also mutes it beyond its maximum distance. Its 3D settings wait for "
        "_COMMITSoundSettings."),
    native<CRSoundBuffer3D, 6>(
        "_CRSoundBuffer3D", "fun [DS I I I I I] DSBuffer",
        "_CreateSoundBuffer3D without the channel: the buffer is made on the current channel."),
    native<DSSoundBuffer, 1>(
        "_DSSoundBuffer", "fun [DSBuffer] I",
        "Stops and destroys the buffer (logs \"DSBuffer destroyed\"); answers 0."),
    native<CopySoundBuffer, 3>(
        "_CopySoundBuffer", "fun [Chn DS DSBuffer] DSBuffer",
        "Makes a second DSBuffer over the same sample bytes as the given one (what is written into "
        "one plays in both), with its volume and pan, to play on its own; answers it, nil when the "
        "device cannot duplicate the buffer."),
    native<DUPSoundBuffer, 2>(
        "_DUPSoundBuffer", "fun [DS DSBuffer] DSBuffer",
        "_CopySoundBuffer without the channel: the copy is made on the current channel."),
    native<CreateListener3D, 2>(
        "_CreateListener3D", "fun [Chn DS] DSListener3D",
        "Answers a DSListener3D on the channel, making the device's one 3D listener when it is "
        "missing: every DSListener3D, and the 3D Sound group's listener nodes, reach that same "
        "listener. Nil when the device cannot start."),
    native<CRListener3D, 1>(
        "_CRListener3D", "fun [DS] DSListener3D",
        "_CreateListener3D without the channel: the object is made on the current channel."),
    native<DSListener3D, 1>("_DSListener3D", "fun [DSListener3D] I",
                            "Destroys the DSListener3D object (logs \"DSListener destroyed\"); the "
                            "device's listener stays. Answers 0."),
    native<CreateSoundStream, 4>("_CreateSoundStream", "fun [Chn DS P I] DSStream",
                                 "Answers nil: there are no sound streams (no group declares "
                                 "DSStream). Play files with asSndLoad."),
    native<CRSoundStream, 3>("_CRSoundStream", "fun [DS P I] DSStream",
                             "Answers nil, as _CreateSoundStream."),
};

}  // namespace

// When Take gives null, the delete does nothing. Unlike the two callbacks below, this one logs
// nothing.
int destroyDSobj(Machine* m, Word, Word value) {
    delete kDsObjects.Take(m, value);
    return 0;
}

int destroyDSBufferObj(Machine* m, Word, Word value) {
    if (SoundObject* sound = kDsBufferObjects.Take(m, value)) {
        // Release needs the live object, so it comes before the delete.
        sound->Release();
        delete sound;
        hostLog(kLogError, "DSBuffer destroyed\n");
    }
    return 0;
}

// Frees the marker; the device's listener is left to the other DSListener3D objects that reach it.
int destroyDSListenerObj(Machine* m, Word, Word value) {
    if (ListenerMarker* marker = kDsListenerObjects.Take(m, value)) {
        delete marker;
        hostLog(kLogError, "DSListener destroyed\n");
    }
    return 0;
}

NativeRows tdsoundObjectRows() { return kTdsoundObjectRows; }
