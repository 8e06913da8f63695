/*
 * Plays, stops, moves and tunes sounds for scripts, and sets the master volume and the pause of
 * all sounds. A native for one sound turns its first argument into a SoundObject or its
 * SoundBuffer, checks the other arguments, calls the sound layer and answers the sound, a number
 * or nil. Volume and pan live on the SoundObject and need no data, while play state, position and
 * frequency belong to the buffer. The natives for all sounds first check the shared gSoundDevice,
 * which only asSetVolume may start here.
 */
#include "host/log.h"
#include "host/native_args.h"
#include "sound/all_sounds.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

// Only looks, and does not start the device as EnsureSoundDevice does. The null test comes first,
// so asGetVolume may read gSoundDevice straight after a true answer.
bool deviceReady() { return gSoundDevice && gSoundDevice->ready; }

// The buffer of an AsSnd (not of a DSBuffer), for natives that need one;
// null when refused.
struct AsSndBufferKind {
    // Null stands both for a value that is no AsSnd and for an AsSnd with no data yet; a native
    // that must tell them apart, as asSndIsPlaying does, uses kAsSndObjects.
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

int asSndPlay(NativeArgs& a) {
    SoundObject* o = a.object(0, kSoundObjects);
    if (!o || !o->soundBuffer) return a.refuse();
    const std::int32_t flag = a.intOr(1, 0);  // nil plays once
    // Any nonzero flag loops, so 2 or -1 acts like AS_SND_LOOP. Play fails while asDisableAllSnd
    // is in force, and the script then gets nil although the sound is due to start at
    // asEnableAllSnd.
    return answerSoundIf(a, o->soundBuffer->Play(flag != 0));
}

int asSndStop(NativeArgs& a) {
    SoundObject* o = a.object(0, kSoundObjects);
    return answerSoundIf(a, o && o->soundBuffer && o->soundBuffer->Stop());
}

int asSndIsPlaying(NativeArgs& a) {
    const SoundObject* o = a.object(0, kAsSndObjects);
    if (!o) return a.refuse();
    // A sound with no data answers 0, not nil: the refusal above is for a value that is no AsSnd,
    // a DSBuffer included.
    return a.answerInt(o->soundBuffer && o->soundBuffer->IsPlaying() ? 1 : 0);
}

int asEnableAllSnd(NativeArgs& a) {
    if (!deviceReady()) return a.answerNil();
    ResumeAllSounds();
    return a.answerInt(0);
}

int asDisableAllSnd(NativeArgs& a) {
    if (!deviceReady()) return a.answerNil();
    PauseAllSounds();
    return a.answerInt(0);
}

int asSndReset(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    return answerSoundIf(a, b && b->Restart());
}

int asSndGetSize(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    if (!b) return a.refuse();
    // msAnswer takes a 64-bit count and brings the length into the range of a 32-bit answer.
    return a.answerInt(msAnswer(b->GetLengthMs()));
}

int asSndSetTime(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    std::int32_t ms = 0, origin = 0;
    if (!b || !a.checkInt(1, &ms) || !a.checkInt(2, &origin)) return a.refuse();
    // Done before the origin is applied, so a negative time cannot step back from any origin: at
    // 2000 ms, -500 from AS_SND_CURRENT becomes 0 and the target stays 2000, while 500 from
    // AS_SND_END aims 500 ms before the end.
    if (ms < 0) ms = 0;
    return answerSoundIf(a, b->SetPosition(b->BytesFromMs(ms), origin));
}

int asSndGetTime(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kAsSndBuffers);
    if (!b) return a.refuse();
    // The place is counted in bytes and turned into time at the rate now set: 22050 samples played
    // are 1000 ms at 22050 Hz, but 500 ms once asSndSetFrequency has set 44100.
    return a.answerInt(msAnswer(b->MsFromBytes(b->GetPlayedBytes())));
}

int asSndSetVolume(NativeArgs& a) {
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t v = 0;
    if (!o || !a.checkInt(1, &v)) return a.refuse();
    // Set on the SoundObject, not the buffer, so it works before a load. The value is clamped:
    // after 150 is set, asSndGetVolume answers 100.
    o->SetVolume(v);
    return a.answerFirst();
}

int asSndGetVolume(NativeArgs& a) {
    const SoundObject* o = a.object(0, kSoundObjects);
    return o ? a.answerInt(o->volume) : a.refuse();
}

int asSetVolume(NativeArgs& a) {
    std::int32_t v = 0;
    // The argument is tested first, so a bad one does not start the device.
    if (!a.checkInt(0, &v) || !EnsureSoundDevice()) return a.refuse();
    ApplyMasterVolume(v);
    return a.answerFirst();  // as given, not clamped
}

int asGetVolume(NativeArgs& a) {
    if (!deviceReady()) return a.answerNil();
    return a.answerInt(gSoundDevice->masterVolume);
}

int asSndSetPan(NativeArgs& a) {
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t p = 0;
    // The flag comes from asSndCreate; without it a pan is refused even when the number is good.
    // No buffer is needed, as the pan is kept on the object.
    if (!o || !(o->creationFlags & kAsSndCtrlPan) || !a.checkInt(1, &p)) return a.refuse();
    o->SetPan(p);
    return a.answerFirst();
}

int asSndGetPan(NativeArgs& a) {
    const SoundObject* o = a.object(0, kSoundObjects);
    // Refused rather than answered as 0, which would read as a centred pan.
    if (!o || !(o->creationFlags & kAsSndCtrlPan)) return a.refuse();
    return a.answerInt(o->pan);
}

int asSndSetFrequency(NativeArgs& a) {
    SoundObject* o = a.object(0, kSoundObjects);
    std::int32_t hz = 0;
    // Unlike volume and pan, the rate belongs to the buffer, so a sound with no data is refused
    // instead of keeping the number for later.
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer || !a.checkInt(1, &hz)) {
        return a.refuse();
    }
    if (!o->soundBuffer->SetFrequency(hz)) {
        hostLog(kLogError, "Setting AsSnd frequency error\n");
        return a.answerNil();
    }
    return a.answerFirst();
}

int asSndGetFrequency(NativeArgs& a) {
    const SoundObject* o = a.object(0, kSoundObjects);
    if (!o || !(o->creationFlags & kAsSndCtrlFrequency) || !o->soundBuffer) return a.refuse();
    const int hz = o->soundBuffer->GetFrequency();
    // A 0 from GetFrequency becomes nil, so a script never gets a rate of 0.
    return hz ? a.answerInt(hz) : a.answerNil();
}

// The number after each function is its argument count and must cover the highest index the
// function reads: asSndSetTime reads 0 to 2 and has 3. Each name here also stands in kSoundOrder
// in sound_group.cpp, so a rename has to touch both.
const NativeRow kSoundPlayNativeRows[] = {
    native<asSndPlay, 2>("asSndPlay", "fun [AsSnd I] AsSnd",
                         "Plays the sound from its current time: again and again with AS_SND_LOOP "
                         "(or any nonzero flag), once with 0 or nil. Answers the sound; nil when "
                         "it has no data, or while all sound is paused by asDisableAllSnd: it then "
                         "starts at asEnableAllSnd, looping as at its last play."),
    native<asSndStop, 1>("asSndStop", "fun [AsSnd] AsSnd",
                         "Stops the sound where it is (asSndPlay goes on from there) and answers "
                         "it; nil when it has no data."),
    native<asSndIsPlaying, 1>(
        "asSndIsPlaying", "fun [AsSnd] I",
        "Answers 1 while the sound plays, else 0 (also for a sound with no data)."),
    native<asEnableAllSnd, 0>(
        "asEnableAllSnd", "fun [] I",
        "Ends the pause of asDisableAllSnd: the sounds it stopped, and those asSndPlay asked for "
        "since, play. Answers 0; nil before the sound device has started."),
    native<asDisableAllSnd, 0>(
        "asDisableAllSnd", "fun [] I",
        "Pauses all sound: playing sounds stop where they are until asEnableAllSnd, and asSndPlay "
        "answers nil meanwhile. Answers 0; nil before the sound device has started."),
    native<asSndReset, 1>("asSndReset", "fun [AsSnd] AsSnd",
                          "Takes the sound back to its start (a playing sound plays on from there) "
                          "and answers it; nil when it has no data, or when its streamed file has "
                          "been cut short or rewritten since it was opened: \"Corrupt file NAME.\" "
                          "is logged and the sound goes on where it was."),
    native<asSndGetSize, 1>("asSndGetSize", "fun [AsSnd] I",
                            "Answers the sound's length in milliseconds (of an AS_SND_LINEAR "
                            "sound, what is left to play); nil when it has no data."),
    native<asSndSetTime, 3>(
        "asSndSetTime", "fun [AsSnd I I] AsSnd",
        "Moves the sound to a time: (sound, milliseconds, origin AS_SND_BEGIN, AS_SND_CURRENT or "
        "AS_SND_END; another origin counts as AS_SND_BEGIN). A negative time counts as 0, so "
        "AS_SND_CURRENT moves only forward; the place is kept within the sound. A playing sound "
        "plays on from there. Answers the sound; nil when it has no data, or when its streamed "
        "file has been cut short or rewritten since it was opened: \"Corrupt file NAME.\" is "
        "logged and the sound stays, stopped, where it was."),
    native<asSndGetTime, 1>(
        "asSndGetTime", "fun [AsSnd] I",
        "Answers the sound's current time in milliseconds from its start (0 for an AS_SND_LINEAR "
        "sound, whose played part is gone); nil when it has no data."),
    native<asSndSetVolume, 2>("asSndSetVolume", "fun [AsSnd I] AsSnd",
                              "Sets the sound's volume, 0 (silent) to 100, clamped (a new sound "
                              "has 75); it is heard under the master volume of asSetVolume and "
                              "kept for data loaded later. Answers the sound."),
    native<asSndGetVolume, 1>("asSndGetVolume", "fun [AsSnd] I",
                              "Answers the sound's volume, 0..100."),
    native<asSetVolume, 1, AnswerForm::Pushed>(
        "asSetVolume", "fun [I] I",
        "Sets the master volume, 0..100 (clamped; 100 at the start), which scales every sound, "
        "starting the sound device when it is not running. Answers the value as given (150 answers "
        "150); nil when the device cannot start."),
    native<asGetVolume, 0>(
        "asGetVolume", "fun [] I",
        "Answers the master volume, 0..100; nil before the sound device has started."),
    native<asSndSetPan, 2>(
        "asSndSetPan", "fun [AsSnd I] AsSnd",
        "Sets the sound's pan, from -100 (full left) through 0 (centre) to 100 (full right), "
        "clamped, and answers the sound; nil for a sound made without AS_SND_CTRLPAN."),
    native<asSndGetPan, 1>(
        "asSndGetPan", "fun [AsSnd] I",
        "Answers the sound's pan, -100..100; nil for a sound made without AS_SND_CTRLPAN."),
    native<asSndSetFrequency, 2>(
        "asSndSetFrequency", "fun [AsSnd I] AsSnd",
        "Plays the sound at another sample rate in Hz, clamped to 100..100000: faster and higher, "
        "or slower and lower; times and lengths in milliseconds then follow the new rate. Answers "
        "the sound; nil for a sound made without AS_SND_CTRLFREQUENCY or with no data, and, "
        "logging \"Setting AsSnd frequency error\", when the device refuses."),
    native<asSndGetFrequency, 1>("asSndGetFrequency", "fun [AsSnd] I",
                                 "Answers the sample rate in Hz the sound plays at; nil for a "
                                 "sound made without AS_SND_CTRLFREQUENCY or with no data."),
};

}  // namespace

NativeRows soundPlayNativeRows() { return kSoundPlayNativeRows; }
