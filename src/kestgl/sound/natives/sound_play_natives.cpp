#include "sound/natives/sound_play_natives.h"

#include "host/log.h"
#include "host/native_args.h"
#include "sound/all_sounds.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

bool deviceReady() { return gSoundDevice && gSoundDevice->ready; }

// The buffer of an AsSnd (not of a DSBuffer), for natives that need one;
// null when refused.
struct AsSndBufferKind {
    SoundBuffer* Of(Machine* m, Word value) const {
        SoundObject* o = kAsSndObjects.Of(m, value);
        return o ? o->soundBuffer : nullptr;
    }
};
constexpr AsSndBufferKind kAsSndBuffers{};

// The sound stays as the answer when `ok`.
int answerSoundIf(NativeArgs& a, bool ok) { return ok ? a.answerFirst() : a.refuse(); }

// The natives the deprecated group shares take the sound of an AsSnd or of
// a DSBuffer (kSoundObjects).

int asSndPlay(Machine* m) {
    NativeArgs a(m, 2);
    SoundObject* o = a.object(0, kSoundObjects);
    if (!o || !o->soundBuffer) return a.refuse();
    const std::int32_t flag = a.intOr(1, 0);  // nil plays once
    return answerSoundIf(a, o->soundBuffer->Play(flag != 0));
}

int asSndStop(Machine* m) {
    NativeArgs a(m, 1);
    SoundObject* o = a.object(0, kSoundObjects);
    return answerSoundIf(a, o && o->soundBuffer && o->soundBuffer->Stop());
}

int asSndIsPlaying(Machine* m) {
    NativeArgs a(m, 1);
    const SoundObject* o = a.object(0, kAsSndObjects);
    if (!o) return a.refuse();
    return a.answerInt(o->soundBuffer && o->soundBuffer->IsPlaying() ? 1 : 0);
}

int asEnableAllSnd(Machine* m) {
    NativeArgs a(m, 0);
    if (!deviceReady()) return a.answerNil();
    ResumeAllSounds();
    return a.answerInt(0);
}

int asDisableAllSnd(Machine* m) {
    NativeArgs a(m, 0);
    if (!deviceReady()) return a.answerNil();
    PauseAllSounds();
    return a.answerInt(0);
}

int asSndReset(Machine* m) {
    NativeArgs a(m, 1);
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    return answerSoundIf(a, b && b->Restart());
}

int asSndGetSize(Machine* m) {
    NativeArgs a(m, 1);
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    if (!b) return a.refuse();
    return a.answerInt(msAnswer(b->GetLengthMs()));
}

int asSndSetTime(Machine* m) {
    NativeArgs a(m, 3);
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    std::int32_t ms = 0, origin = 0;
    if (!b || !a.checkInt(1, &ms) || !a.checkInt(2, &origin)) return a.refuse();
    if (ms < 0) ms = 0;
    return answerSoundIf(a, b->SetPosition(b->BytesFromMs(ms), origin));
}

int asSndGetTime(Machine* m) {
    NativeArgs a(m, 1);
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    if (!b) return a.refuse();
    return a.answerInt(msAnswer(b->MsFromBytes(b->GetPlayedBytes())));
}

int asSndSetVolume(Machine* m) {
    NativeArgs a(m, 2);
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t v = 0;
    if (!o || !a.checkInt(1, &v)) return a.refuse();
    o->SetVolume(v);
    return a.answerFirst();
}

int asSndGetVolume(Machine* m) {
    NativeArgs a(m, 1);
    const SoundObject* o = a.object(0, kSoundObjects);
    return o ? a.answerInt(o->volume) : a.refuse();
}

int asSetVolume(Machine* m) {
    NativeArgs a(m, 1, AnswerForm::Pushed);
    std::int32_t v = 0;
    if (!a.checkInt(0, &v) || !EnsureSoundDevice()) return a.refuse();
    ApplyMasterVolume(v);
    return a.answerFirst();  // as given, not clamped
}

int asGetVolume(Machine* m) {
    NativeArgs a(m, 0);
    if (!deviceReady()) return a.answerNil();
    return a.answerInt(gSoundDevice->masterVolume);
}

int asSndSetPan(Machine* m) {
    NativeArgs a(m, 2);
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t p = 0;
    if (!o || !(o->creationFlags & kAsSndCtrlPan) || !a.checkInt(1, &p)) return a.refuse();
    o->SetPan(p);
    return a.answerFirst();
}

int asSndGetPan(Machine* m) {
    NativeArgs a(m, 1);
    const SoundObject* o = a.object(0, kSoundObjects);
    if (!o || !(o->creationFlags & kAsSndCtrlPan)) return a.refuse();
    return a.answerInt(o->pan);
}

int asSndSetFrequency(Machine* m) {
    NativeArgs a(m, 2);
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t hz = 0;
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer || !a.checkInt(1, &hz)) {
        return a.refuse();
    }
    if (!o->soundBuffer->SetFrequency(hz)) {
        hostLog(kLogError, "Setting AsSnd frequency error\n");
        return a.answerNil();
    }
    return a.answerFirst();
}

int asSndGetFrequency(Machine* m) {
    NativeArgs a(m, 1);
    const SoundObject* o = a.object(0, kSoundObjects);
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer) return a.refuse();
    const int hz = o->soundBuffer->GetFrequency();
    return hz ? a.answerInt(hz) : a.answerNil();
}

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
