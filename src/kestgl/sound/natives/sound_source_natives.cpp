#include "sound/natives/sound_source_natives.h"

#include "host/args.h"
#include "host/log.h"
#include "sound/memory_sound_buffer.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_loading.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

int asSndInit(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    std::int64_t channels = 0, rate = 0, bits = 0, mode = 0;
    if (!o || !soundIntArg(args[1], &channels) || !soundIntArg(args[2], &rate) ||
        !soundIntArg(args[3], &bits) || !soundIntArg(args[4], &mode)) {
        return answerNil(m);
    }
    // Only the two modes a memory sound has: any other would make a sound
    // that can be neither fed nor told from a file.
    if (mode != kAsSndLinear && mode != kAsSndCircular) return answerNil(m);
    auto* b = new MemorySoundBuffer(true);
    o->SetBuffer(b);
    if (!b->SetFormat(static_cast<int>(channels), static_cast<int>(bits), static_cast<int>(rate),
                      static_cast<int>(mode)) ||
        !b->CreateStreaming(o->creationFlags)) {
        o->SetBuffer(nullptr);  // through its owner, which keeps no pointer to it
        return answerNil(m);
    }
    // The stored levels are the sound's from the start, as for a loaded file.
    o->SetVolume(o->volume);
    o->SetPan(o->pan);
    return 0;
}

int asSndFeed(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    if (!o) return answerNil(m);
    SoundBuffer* b = o->soundBuffer;
    if (!b || !b->IsMemory() || !b->HasFormat()) return answerNil(m);
    const char* bytes = stringArg(m, args[1]);
    std::int64_t ms = 0;
    if (args[2] != NIL_VALUE && !soundIntArg(args[2], &ms)) return answerNil(m);
    if (!bytes && ms == 0) return answerNil(m);
    if (ms > kMaxFeedPauseMs) return answerNil(m);
    const std::uint32_t count =
        bytes ? static_cast<std::uint32_t>(Host().HostStringLength(m, tark::HandleOf(args[1]))) : 0;
    const std::int64_t pad = b->BytesFromMs(ms);
    if (!b->AppendData(reinterpret_cast<const std::uint8_t*>(bytes), count, pad)) {
        return answerNil(m);
    }
    return 0;
}

int asSndLoad(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    const char* file = stringArg(m, args[1]);
    std::int64_t mode = kAsSndStatic;
    if (!o || !file) return answerNil(m);
    if (args[2] != NIL_VALUE && !soundIntArg(args[2], &mode)) return answerNil(m);
    if (!LoadSoundFile(o, file, mode != kAsSndStatic)) {
        return answerNil(m);
    }
    return 0;
}

int asSndNext(Machine* m) {
    Word args[4];
    takeArgs(m, args, 4);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    if (!o) return answerNil(m);
    SoundBuffer* b = o->soundBuffer;
    const char* file = stringArg(m, args[3]);
    if (!file) {
        // The stop at the end comes back with the cancel.
        if (b) b->CancelNext();
        return answerNil(m);
    }
    // Only a streamed file is refilled, and so reaches the follow-on file.
    if (!b || !b->IsFile() || !b->streaming || !b->CheckCompatible(file)) {
        Host().HostLog(kLogInfo, "asSndNext error, bad AsSnd type.");
        return answerNil(m);
    }
    b->QueueNext(file);
    return attachReflex(m, gAsSndType, 1, args[1], args[2]);
}

namespace {

const NativeRow kSoundSourceNativeRows[] = {
    native("asSndInit", asSndInit, 5, "fun [AsSnd I I I I] AsSnd"),
    native("asSndFeed", asSndFeed, 3, "fun [AsSnd S I] AsSnd"),
    native("asSndLoad", asSndLoad, 3, "fun [AsSnd P I] AsSnd"),
    native("asSndNext", asSndNext, 4, "fun [AsSnd fun [AsSnd u0] u1 u0 P] AsSnd"),
};

}  // namespace

NativeRows soundSourceNativeRows() { return kSoundSourceNativeRows; }
