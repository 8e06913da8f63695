#include "sound/natives/easysound_natives.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "host/host_object.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "sound/natives/chunk_string.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_host.h"
#include "sound/pcm.h"
#include "sound/script_stream_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_recorder.h"
#include "sound/sound_state.h"
#include "win32/message.h"

namespace {

enum EasyReflex : int { kOpenReflex = 0, kCloseReflex = 1, kBufReflex = 2 };
constexpr Word kSingleton = 1;  // the system handle of both objects

// Calls reflex i of the singleton of the type with no argument, when it has
// one; the stack is as it was afterwards.
void callPlainReflex(Machine* m, int type, int i) {
    int status = 0;
    if (beginReflex(m, type, kSingleton, i) == 0) callReflex(m, {}, &status);
}

void deletePlayer() {
    delete gEasyPlayer;
    gEasyPlayer = nullptr;
    // Its thread has ended: what it posted and the machine has not handled
    // yet names memory that is gone.
    win::Message msg;
    while (gPlayBufferMessage && win::peekMessage(&msg, gSoundHostWindow, gPlayBufferMessage,
                                                  gPlayBufferMessage, win::PEEK_REMOVE)) {
    }
}

void deleteRecorder() {
    if (!gEasyRecorder) return;
    gEasyRecorder->Release();
    delete gEasyRecorder;
    gEasyRecorder = nullptr;
}

int destroySoundPlay(Machine*, Word, Word) {
    if (gEasyPlayer) deletePlayer();
    return 0;
}

int destroySoundRec(Machine*, Word, Word) {
    deleteRecorder();
    return 0;
}

// The four integers of both starts after the channel.
struct EasyFormat {
    std::int32_t rate = 0, frames = 0, bits = 0, channels = 0;
};

// False when one of them is nil (or -1).
bool readEasyFormat(const NativeArgs& a, EasyFormat* f) {
    return a.checkIntNotMinusOne(1, &f->rate) && a.checkIntNotMinusOne(2, &f->frames) &&
           a.checkIntNotMinusOne(3, &f->bits) && a.checkIntNotMinusOne(4, &f->channels);
}

// The singleton object on the channel in the result slot, as the answer.
int answerSingleton(NativeArgs& a, int type) {
    return a.answerNewObject(type, kSingleton, tark::IntValue(1), -1, 0);
}

void writeSilence(std::uint8_t* dest, std::uint32_t n) {
    std::memset(dest, SilenceByte(gEasyPlayer->Format()), n);
}

// One chunk of the player at [destination, destination + n) of its ring.
int onPlayBufferMessage(Machine* m, Word, Word, Word destination, Word n) {
    if (!gEasyPlayer) return 0;
    // Only inside the current player's ring: a message of a player that is
    // gone, or a forged one, writes nowhere.
    if (!gEasyPlayer->RingHolds(destination, n)) return 0;
    auto* dest = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(destination));
    if (beginReflex(m, gSoundPlayType, kSingleton, kBufReflex) != 0) {
        writeSilence(dest, n);
        return 0;
    }
    const std::uint32_t player = gEasyPlayerSerial;
    int status = 0;
    if (!callReflex(m, {tark::IntValue(1)}, &status)) return -1;
    // The reflex may have stopped or replaced the player.
    if (!gEasyPlayer || gEasyPlayerSerial != player || !gEasyPlayer->RingHolds(destination, n)) {
        return 0;
    }
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t got = 0;
    if (status == 0 && reflexAnswerBytes(m, &bytes, &length)) {
        got = length < n ? length : n;
        std::memcpy(dest, bytes, got);
    }
    writeSilence(dest + got, n - got);
    return 0;
}

// One chunk of the recorder (wParam is the recorder; the copy is in lParam).
int onRecBufferMessage(Machine* m, Word, Word, Word, Word lParam) {
    if (!gEasyRecorder) return 0;
    Word chunk = NIL_VALUE;
    // A chunk of a recorder replaced since names none of this one's copies.
    const int made = chunkString(m, gEasyRecorder, lParam, &chunk);
    if (made != 0) return made < 0 ? -1 : 0;
    if (beginReflex(m, gSoundRecType, kSingleton, kBufReflex) != 0) return 0;
    int status = 0;
    if (!callReflex(m, {chunk, tark::IntValue(1)}, &status)) return -1;
    return status;
}

// Reflex setters (object, function, user value): attaches reflex i and
// leaves the object as the answer; false (and nil answered) when either is
// nil or the machine refuses.
bool setEasyReflex(NativeArgs& a, int type, int i) {
    if (a.isNilOrMinusOne(1) || a.isNilOrMinusOne(0) ||
        a.attachReflex(type, i, a.word(1), a.word(2)) != 0) {
        a.answerNil();
        return false;
    }
    return true;
}

// Stops the player, calls its Close reflex and destroys its object.
void closePlayer(Machine* m, bool onlyWhenPlaying) {
    if (!onlyWhenPlaying || gEasyPlayer->IsPlaying()) gEasyPlayer->Stop();
    const std::uint32_t player = gEasyPlayerSerial;
    callPlainReflex(m, gSoundPlayType, kCloseReflex);
    // A Close reflex that started a new player keeps it.
    if (gEasyPlayerSerial == player) deleteHostObjectByHandle(m, gSoundPlayType, kSingleton);
}

int sndPlayStart(NativeArgs& a) {
    if (!EnsureSoundDevice()) return a.answerNil();
    EasyFormat f;
    if (!readEasyFormat(a, &f)) return a.refuse();
    if (gEasyPlayer) deleteHostObjectByHandle(a.machine(), gSoundPlayType, kSingleton);
    if (gEasyPlayer) deletePlayer();  // an object that was not there
    gEasyPlayer = new (std::nothrow) ScriptStreamBuffer(true);
    if (!gEasyPlayer) return a.answerNil();
    gEasyPlayerSerial++;
    // SetFormat refuses frames that are not 1..the device's largest ring in
    // chunks.
    if (!gEasyPlayer->SetFormat(f.channels, f.bits, f.rate, f.frames) ||
        !gEasyPlayer->CreateStreaming(kSoundBaseFlags)) {
        deletePlayer();
        return a.answerNil();
    }
    const int result = answerSingleton(a, gSoundPlayType);
    if (result != 0) deletePlayer();
    return result;
}

int sndRecStart(NativeArgs& a) {
    if (!EnsureSoundDevice()) return a.answerNil();
    EasyFormat f;
    if (!readEasyFormat(a, &f)) return a.refuse();
    if (gEasyRecorder) deleteHostObjectByHandle(a.machine(), gSoundRecType, kSingleton);
    deleteRecorder();  // an object that was not there
    gEasyRecorder = new (std::nothrow) SoundRecorder();
    if (!gEasyRecorder) return a.answerNil();
    // The gate open (level 0): every chunk passes. Sizes in 64 bits: frames
    // must be positive and the chunk fit the device.
    if (!gEasyRecorder->Init(f.channels, f.bits, f.rate, 0) ||
        !gEasyRecorder->CreateBuffer(std::int64_t{f.frames} * (f.bits / 8) * f.channels,
                                     gSoundRecType)) {
        deleteRecorder();
        return a.answerNil();
    }
    const int result = answerSingleton(a, gSoundRecType);
    if (result != 0) deleteRecorder();
    return result;
}

int sndPlayStop(NativeArgs& a) {
    if (gEasyPlayer) closePlayer(a.machine(), false);
    return a.answerInt(1);
}

int sndSetPending(NativeArgs& a) {
    if (gEasyPlayer) closePlayer(a.machine(), true);
    return a.answerInt(1);
}

int sndRecStop(NativeArgs& a) {
    if (gEasyRecorder) {
        gEasyRecorder->Stop();
        callPlainReflex(a.machine(), gSoundRecType, kCloseReflex);
        if (gEasyRecorder) deleteHostObjectByHandle(a.machine(), gSoundRecType, kSingleton);
    }
    return a.answerInt(1);
}

int sndUnsetPending(NativeArgs& a) {
    if (gEasyPlayer && !gEasyPlayer->IsPlaying()) gEasyPlayer->Play(true);
    return a.answerInt(1);
}

int sndSetRflxPlayBuf(NativeArgs& a) {
    if (!setEasyReflex(a, gSoundPlayType, kBufReflex)) return 0;
    if (gEasyPlayer) gEasyPlayer->Play(true);
    return 0;
}

int sndSetRflxPlayClose(NativeArgs& a) {
    setEasyReflex(a, gSoundPlayType, kCloseReflex);
    return 0;
}

int sndSetRflxPlayOpen(NativeArgs& a) {
    if (setEasyReflex(a, gSoundPlayType, kOpenReflex)) {
        callPlainReflex(a.machine(), gSoundPlayType, kOpenReflex);
    }
    return 0;
}

int sndSetRflxRecBuf(NativeArgs& a) {
    if (!setEasyReflex(a, gSoundRecType, kBufReflex)) return 0;
    // The reflex stays attached; the object is no answer for a recorder
    // that does not run.
    if (!gEasyRecorder || !gEasyRecorder->Start()) return a.answerNil();
    return 0;
}

int sndSetRflxRecClose(NativeArgs& a) {
    setEasyReflex(a, gSoundRecType, kCloseReflex);
    return 0;
}

int sndSetRflxRecOpen(NativeArgs& a) {
    if (setEasyReflex(a, gSoundRecType, kOpenReflex) && gEasyRecorder) {
        callPlainReflex(a.machine(), gSoundRecType, kOpenReflex);
    }
    return 0;
}

constexpr NativeRow kEasySoundRows[] = {
    typeName("SoundPlay",
             "The one EasySound player, made by _sndPlayStart: it asks a reflex for every chunk of "
             "PCM it plays."),
    typeName("SoundRec",
             "The one EasySound recorder, made by _sndRecStart: it hands every chunk it records to "
             "a reflex."),
    native<sndPlayStart, 5>(
        "_sndPlayStart", "fun [Chn I I I I] SoundPlay",
        "Makes the player on the channel and answers it: (channel, rate 5000..48000 Hz, sample "
        "frames a chunk, bits 8 or 16, channels 1 or 2), rate first and channels last. A player "
        "made before is destroyed without its Close reflex. It is silent until _sndSetRflxPlayBuf. "
        "Nil for a nil (or -1) argument or a bad format, logging \"Error in setting sound "
        "parameters\", or when the sound device cannot start."),
    native<sndPlayStop, 0>("_sndPlayStop", "fun [] I",
                           "Stops the player, calls its Close reflex and destroys its SoundPlay; "
                           "answers 1, also when there is no player."),
    native<sndRecStart, 5>(
        "_sndRecStart", "fun [Chn I I I I] SoundRec",
        "Makes the recorder on the channel and answers it: (channel, rate 5000..48000 Hz, sample "
        "frames a chunk, bits 8 or 16, channels 1 or 2). A recorder made before is destroyed "
        "without its Close reflex. It records from _sndSetRflxRecBuf on. Nil for a nil (or -1) "
        "argument, a bad format (\"Error in setting record parameters\"), or when the sound or "
        "capture device cannot start."),
    native<sndRecStop, 0>("_sndRecStop", "fun [] I",
                          "Stops the recorder, calls its Close reflex and destroys its SoundRec; "
                          "answers 1, also when there is no recorder."),
    native<sndSetPending, 0>("_sndSetPending", "fun [] I",
                             "Despite its name, closes the player as _sndPlayStop does (Close "
                             "reflex, SoundPlay destroyed); answers 1."),
    native<sndSetRflxPlayBuf, 3>(
        "_sndSetRflxPlayBuf", "fun [SoundPlay fun [SoundPlay u0 I] S u0] SoundPlay",
        "Sets the player's chunk reflex and starts playing (round and round, until stopped). For "
        "every chunk the reflex is called as (player, user value, 1) and answers a string of PCM "
        "bytes: their first chunk's worth is played, a shorter string is made up with silence, nil "
        "plays silence. Answers the player; nil for a nil player or reflex."),
    native<sndSetRflxPlayClose, 3>(
        "_sndSetRflxPlayClose", "fun [SoundPlay fun [SoundPlay u0] u1 u0] SoundPlay",
        "Sets the reflex called as (player, user value) when _sndPlayStop or _sndSetPending closes "
        "the player. Answers the player; nil for a nil player or reflex."),
    native<sndSetRflxPlayOpen, 3>(
        "_sndSetRflxPlayOpen", "fun [SoundPlay fun [SoundPlay u0] u1 u0] SoundPlay",
        "Sets the player's Open reflex and calls it at once as (player, user value), before "
        "answering the player; nil for a nil player or reflex."),
    native<sndSetRflxRecBuf, 3>(
        "_sndSetRflxRecBuf", "fun [SoundRec fun [SoundRec u0 S I] u1 u0] SoundRec",
        "Sets the recorder's chunk reflex and starts recording: every chunk (sample frames a chunk "
        "x bits / 8 x channels bytes of PCM) is handed over as (recorder, user value, chunk, 1). "
        "Answers the recorder; nil for a nil recorder or reflex, or when recording cannot start "
        "(the reflex stays set)."),
    native<sndSetRflxRecClose, 3>(
        "_sndSetRflxRecClose", "fun [SoundRec fun [SoundRec u0] u1 u0] SoundRec",
        "Sets the reflex called as (recorder, user value) when _sndRecStop closes the recorder. "
        "Answers the recorder; nil for a nil recorder or reflex."),
    native<sndSetRflxRecOpen, 3>(
        "_sndSetRflxRecOpen", "fun [SoundRec fun [SoundRec u0] u1 u0] SoundRec",
        "Sets the recorder's Open reflex and calls it at once as (recorder, user value) when a "
        "recorder exists, before answering the recorder; nil for a nil recorder or reflex."),
    native<sndUnsetPending, 0>(
        "_sndUnsetPending", "fun [] I",
        "Starts the player (round and round) when there is one and it is not playing; answers 1."),
};

}  // namespace

int registerEasySound(Machine* m) {
    gSoundPlayType = registerSoundType(3, 1, destroySoundPlay, "SoundPlay");
    gSoundRecType = registerSoundType(3, 1, destroySoundRec, "SoundRec");
    gRecBufferMessage = newSoundMessage(onRecBufferMessage);
    gPlayBufferMessage = newSoundMessage(onPlayBufferMessage);
    return registerNativeGroup(m, "EasySound deprecated", kEasySoundRows);
}
