#include "sound/natives/sound_play_natives.h"

#include "host/args.h"
#include "host/log.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

bool deviceReady() { return gSoundDevice && gSoundDevice->ready; }

// The sound of the result slot (an AsSnd, or for the natives the older
// group shares, a DSBuffer) after taking `count` arguments.
SoundObject* takeSound(Machine* m, Word* args, int count) {
    takeArgs(m, args, count);
    return soundObjectOf(m, args[0]);
}

// The sound's buffer, for natives that need one.
SoundBuffer* takeBuffer(Machine* m, Word* args, int count) {
    takeArgs(m, args, count);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    return o ? o->soundBuffer : nullptr;
}

// The sound stays as the answer when `ok`.
int answerSoundIf(Machine* m, bool ok) { return ok ? 0 : answerNil(m); }

}  // namespace

int asSndPlay(Machine* m) {
    Word args[2];
    SoundObject* o = takeSound(m, args, 2);
    if (!o || !o->soundBuffer) return answerNil(m);
    std::int64_t flag = 0;
    if (!soundIntArg(args[1], &flag)) flag = 0;  // nil plays once
    return answerSoundIf(m, o->soundBuffer->Play(flag != 0));
}

int asSndStop(Machine* m) {
    Word args[1];
    SoundObject* o = takeSound(m, args, 1);
    return answerSoundIf(m, o && o->soundBuffer && o->soundBuffer->Stop());
}

int asSndIsPlaying(Machine* m) {
    const SoundObject* o = kAsSndObjects.Of(m, Host().HostGetStack(m, 0));
    if (!o) return answerNil(m);
    return answerInt(m, o->soundBuffer && o->soundBuffer->IsPlaying() ? 1 : 0);
}

int asEnableAllSnd(Machine* m) {
    if (!deviceReady()) return pushAnswer(m, NIL_VALUE);
    gSoundDevice->ResumeAll();
    return pushAnswer(m, tark::IntValue(0));
}

int asDisableAllSnd(Machine* m) {
    if (!deviceReady()) return pushAnswer(m, NIL_VALUE);
    gSoundDevice->PauseAll();
    return pushAnswer(m, tark::IntValue(0));
}

int asSndReset(Machine* m) {
    Word args[1];
    SoundBuffer* b = takeBuffer(m, args, 1);
    return answerSoundIf(m, b && b->Restart());
}

int asSndGetSize(Machine* m) {
    Word args[1];
    SoundBuffer* b = takeBuffer(m, args, 1);
    if (!b) return answerNil(m);
    return answerInt(m, msAnswer(b->GetLengthMs()));
}

int asSndSetTime(Machine* m) {
    Word args[3];
    SoundBuffer* b = takeBuffer(m, args, 3);
    std::int64_t ms = 0, origin = 0;
    if (!b || !soundIntArg(args[1], &ms) || !soundIntArg(args[2], &origin)) {
        return answerNil(m);
    }
    if (ms < 0) ms = 0;
    return answerSoundIf(m, b->SetPosition(b->BytesFromMs(ms), static_cast<int>(origin)));
}

int asSndGetTime(Machine* m) {
    Word args[1];
    SoundBuffer* b = takeBuffer(m, args, 1);
    if (!b) return answerNil(m);
    return answerInt(m, msAnswer(b->MsFromBytes(b->GetPlayedBytes())));
}

int asSndSetVolume(Machine* m) {
    Word args[2];
    SoundObject* o = takeSound(m, args, 2);
    std::int64_t v = 0;
    if (!o || !soundIntArg(args[1], &v)) return answerNil(m);
    o->SetVolume(static_cast<int>(v));
    return 0;
}

int asSndGetVolume(Machine* m) {
    Word args[1];
    const SoundObject* o = takeSound(m, args, 1);
    return o ? answerInt(m, o->volume) : answerNil(m);
}

int asSetVolume(Machine* m) {
    Word args[1];
    takeAllArgs(m, args, 1);
    std::int64_t v = 0;
    if (!soundIntArg(args[0], &v) || !EnsureSoundDevice()) return pushAnswer(m, NIL_VALUE);
    gSoundDevice->SetMasterVolume(static_cast<int>(v));
    return pushAnswer(m, args[0]);  // as given, not clamped
}

int asGetVolume(Machine* m) {
    if (!deviceReady()) return pushAnswer(m, NIL_VALUE);
    return pushAnswer(m, tark::IntValue(gSoundDevice->masterVolume));
}

int asSndSetPan(Machine* m) {
    Word args[2];
    SoundObject* o = takeSound(m, args, 2);
    std::int64_t p = 0;
    if (!o || !(o->creationFlags & kAsSndCtrlPan) || !soundIntArg(args[1], &p)) {
        return answerNil(m);
    }
    o->SetPan(static_cast<int>(p));
    return 0;
}

int asSndGetPan(Machine* m) {
    Word args[1];
    const SoundObject* o = takeSound(m, args, 1);
    if (!o || !(o->creationFlags & kAsSndCtrlPan)) return answerNil(m);
    return answerInt(m, o->pan);
}

int asSndSetFrequency(Machine* m) {
    Word args[2];
    SoundObject* o = takeSound(m, args, 2);
    std::int64_t hz = 0;
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer ||
        !soundIntArg(args[1], &hz)) {
        return answerNil(m);
    }
    if (!o->soundBuffer->SetFrequency(static_cast<int>(hz))) {
        Host().HostLog(kLogError, "Setting AsSnd frequency error\n");
        return answerNil(m);
    }
    return 0;
}

int asSndGetFrequency(Machine* m) {
    Word args[1];
    const SoundObject* o = takeSound(m, args, 1);
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer) return answerNil(m);
    const int hz = o->soundBuffer->GetFrequency();
    return hz ? answerInt(m, hz) : answerNil(m);
}

namespace {

const NativeRow kSoundPlayNativeRows[] = {
    native("asSndPlay", asSndPlay, 2, "fun [AsSnd I] AsSnd"),
    native("asSndStop", asSndStop, 1, "fun [AsSnd] AsSnd"),
    native("asSndIsPlaying", asSndIsPlaying, 1, "fun [AsSnd] I"),
    native("asEnableAllSnd", asEnableAllSnd, 0, "fun [] I"),
    native("asDisableAllSnd", asDisableAllSnd, 0, "fun [] I"),
    native("asSndReset", asSndReset, 1, "fun [AsSnd] AsSnd"),
    native("asSndGetSize", asSndGetSize, 1, "fun [AsSnd] I"),
    native("asSndSetTime", asSndSetTime, 3, "fun [AsSnd I I] AsSnd"),
    native("asSndGetTime", asSndGetTime, 1, "fun [AsSnd] I"),
    native("asSndSetVolume", asSndSetVolume, 2, "fun [AsSnd I] AsSnd"),
    native("asSndGetVolume", asSndGetVolume, 1, "fun [AsSnd] I"),
    native("asSetVolume", asSetVolume, 1, "fun [I] I"),
    native("asGetVolume", asGetVolume, 0, "fun [] I"),
    native("asSndSetPan", asSndSetPan, 2, "fun [AsSnd I] AsSnd"),
    native("asSndGetPan", asSndGetPan, 1, "fun [AsSnd] I"),
    native("asSndSetFrequency", asSndSetFrequency, 2, "fun [AsSnd I] AsSnd"),
    native("asSndGetFrequency", asSndGetFrequency, 1, "fun [AsSnd] I"),
};

}  // namespace

NativeRows soundPlayNativeRows() { return kSoundPlayNativeRows; }
