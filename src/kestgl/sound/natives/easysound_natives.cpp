#include "sound/natives/easysound_natives.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "host/args.h"
#include "host/host_object.h"
#include "host/native_table.h"
#include "sound/natives/chunk_string.h"
#include "sound/natives/sound_args.h"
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
    if (Host().HostBeginReflex(m, type, kSingleton, i) == 0) Host().HostCallReflex(m, 0);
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

// The four integers of both starts, popped: rate, frames, bits, channels;
// false when one is nil.
bool takeFormat(Machine* m, std::int64_t* rate, std::int64_t* frames, std::int64_t* bits,
                std::int64_t* channels) {
    Word w[4];
    for (int i = 3; i >= 0; i--) w[i] = Host().HostPop(m);
    bool ok = soundIntArgNotMinusOne(w[0], rate);
    ok = soundIntArgNotMinusOne(w[1], frames) && ok;
    ok = soundIntArgNotMinusOne(w[2], bits) && ok;
    return soundIntArgNotMinusOne(w[3], channels) && ok;
}

// The singleton object on the channel in the result slot, as the answer.
int createSingleton(Machine* m, int type) {
    return answerNewObject(m, type, kSingleton, tark::IntValue(1), -1, 0);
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
    auto& h = Host();
    if (h.HostBeginReflex(m, gSoundPlayType, kSingleton, kBufReflex) != 0) {
        writeSilence(dest, n);
        return 0;
    }
    const std::uint32_t player = gEasyPlayerSerial;
    if (h.HostPush(m, tark::IntValue(1)) != 0) return -1;
    const int status = h.HostCallReflex(m, 1);
    // The machine leaves the answer just above the stack; nothing may
    // allocate before it is read.
    const Word answer = h.HostGetStack(m, -2);
    // The reflex may have stopped or replaced the player.
    if (!gEasyPlayer || gEasyPlayerSerial != player || !gEasyPlayer->RingHolds(destination, n)) {
        return 0;
    }
    const char* bytes = status == 0 ? stringArg(m, answer) : nullptr;
    std::uint32_t got = 0;
    if (bytes) {
        const Word length = h.HostFetchField(m, tark::HandleOf(answer), 0);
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
    auto& h = Host();
    if (h.HostBeginReflex(m, gSoundRecType, kSingleton, kBufReflex) != 0) return 0;
    if (h.HostPush(m, chunk) != 0 || h.HostPush(m, tark::IntValue(1)) != 0) return -1;
    return h.HostCallReflex(m, 2);
}

// Reflex setters (object, function, user value): attaches reflex i and
// leaves the object as the answer; false (and nil answered) when either is
// nil or the machine refuses.
bool setReflex(Machine* m, int type, int i) {
    auto& h = Host();
    const Word function = h.HostGetStack(m, 1);
    const Word object = h.HostGetStack(m, 2);
    if (tark::IsNilOrMinusOne(function) || tark::IsNilOrMinusOne(object) ||
        h.HostSetReflex(m, type, i) != 0) {
        h.HostPop(m);
        h.HostPop(m);
        answerNil(m);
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
    if (gEasyPlayerSerial == player) Host().HostDeleteObjectByHandle(m, gSoundPlayType, kSingleton);
}

}  // namespace

int sndPlayStart(Machine* m) {
    auto& h = Host();
    if (!EnsureSoundDevice()) {
        for (int i = 0; i < 4; i++) h.HostPop(m);
        return answerNil(m);
    }
    std::int64_t rate, frames, bits, channels;
    if (!takeFormat(m, &rate, &frames, &bits, &channels)) return answerNil(m);
    if (gEasyPlayer) h.HostDeleteObjectByHandle(m, gSoundPlayType, kSingleton);
    if (gEasyPlayer) deletePlayer();  // an object that was not there
    gEasyPlayer = new (std::nothrow) ScriptStreamBuffer(true);
    if (!gEasyPlayer) return answerNil(m);
    gEasyPlayerSerial++;
    // 64-bit frames: SetFormat refuses what is not 1..the device's largest
    // ring in chunks.
    const int framesArg = frames > 0x7FFFFFFF ? 0 : static_cast<int>(frames);
    if (!gEasyPlayer->SetFormat(static_cast<int>(channels), static_cast<int>(bits),
                                static_cast<int>(rate), framesArg) ||
        !gEasyPlayer->CreateStreaming(kSoundBaseFlags)) {
        deletePlayer();
        return answerNil(m);
    }
    const int result = createSingleton(m, gSoundPlayType);
    if (result != 0) deletePlayer();
    return result;
}

int sndRecStart(Machine* m) {
    auto& h = Host();
    if (!EnsureSoundDevice()) {
        for (int i = 0; i < 4; i++) h.HostPop(m);
        return answerNil(m);
    }
    std::int64_t rate, frames, bits, channels;
    if (!takeFormat(m, &rate, &frames, &bits, &channels)) return answerNil(m);
    if (gEasyRecorder) h.HostDeleteObjectByHandle(m, gSoundRecType, kSingleton);
    deleteRecorder();  // an object that was not there
    gEasyRecorder = new (std::nothrow) SoundRecorder();
    if (!gEasyRecorder) return answerNil(m);
    // The gate open (level 0): every chunk passes. Sizes in 64 bits: frames
    // must be positive and the chunk fit the device.
    if (!gEasyRecorder->Init(static_cast<int>(channels), static_cast<int>(bits),
                             static_cast<int>(rate), 0) ||
        !gEasyRecorder->CreateBuffer(frames * (bits / 8) * channels, gSoundRecType)) {
        deleteRecorder();
        return answerNil(m);
    }
    const int result = createSingleton(m, gSoundRecType);
    if (result != 0) deleteRecorder();
    return result;
}

int sndPlayStop(Machine* m) {
    if (gEasyPlayer) closePlayer(m, false);
    return pushAnswer(m, tark::IntValue(1));
}

int sndSetPending(Machine* m) {
    if (gEasyPlayer) closePlayer(m, true);
    return pushAnswer(m, tark::IntValue(1));
}

int sndRecStop(Machine* m) {
    if (gEasyRecorder) {
        gEasyRecorder->Stop();
        callPlainReflex(m, gSoundRecType, kCloseReflex);
        if (gEasyRecorder) Host().HostDeleteObjectByHandle(m, gSoundRecType, kSingleton);
    }
    return pushAnswer(m, tark::IntValue(1));
}

int sndUnsetPending(Machine* m) {
    if (gEasyPlayer && !gEasyPlayer->IsPlaying()) gEasyPlayer->Play(true);
    return pushAnswer(m, tark::IntValue(1));
}

int sndSetRflxPlayBuf(Machine* m) {
    if (!setReflex(m, gSoundPlayType, kBufReflex)) return 0;
    if (gEasyPlayer) gEasyPlayer->Play(true);
    return 0;
}

int sndSetRflxPlayClose(Machine* m) {
    setReflex(m, gSoundPlayType, kCloseReflex);
    return 0;
}

int sndSetRflxPlayOpen(Machine* m) {
    if (setReflex(m, gSoundPlayType, kOpenReflex)) callPlainReflex(m, gSoundPlayType, kOpenReflex);
    return 0;
}

int sndSetRflxRecBuf(Machine* m) {
    if (!setReflex(m, gSoundRecType, kBufReflex)) return 0;
    if (!gEasyRecorder || !gEasyRecorder->Start()) return answerNil(m);
    return 0;
}

int sndSetRflxRecClose(Machine* m) {
    setReflex(m, gSoundRecType, kCloseReflex);
    return 0;
}

int sndSetRflxRecOpen(Machine* m) {
    if (setReflex(m, gSoundRecType, kOpenReflex) && gEasyRecorder) {
        callPlainReflex(m, gSoundRecType, kOpenReflex);
    }
    return 0;
}

namespace {

constexpr NativeRow kEasySoundRows[] = {
    typeName("SoundPlay"),
    typeName("SoundRec"),
    native("_sndPlayStart", sndPlayStart, 5, "fun [Chn I I I I] SoundPlay"),
    native("_sndPlayStop", sndPlayStop, 0, "fun [] I"),
    native("_sndRecStart", sndRecStart, 5, "fun [Chn I I I I] SoundRec"),
    native("_sndRecStop", sndRecStop, 0, "fun [] I"),
    native("_sndSetPending", sndSetPending, 0, "fun [] I"),
    native("_sndSetRflxPlayBuf", sndSetRflxPlayBuf, 3,
           "fun [SoundPlay fun [SoundPlay u0 I] S u0] SoundPlay"),
    native("_sndSetRflxPlayClose", sndSetRflxPlayClose, 3,
           "fun [SoundPlay fun [SoundPlay u0] u1 u0] SoundPlay"),
    native("_sndSetRflxPlayOpen", sndSetRflxPlayOpen, 3,
           "fun [SoundPlay fun [SoundPlay u0] u1 u0] SoundPlay"),
    native("_sndSetRflxRecBuf", sndSetRflxRecBuf, 3,
           "fun [SoundRec fun [SoundRec u0 S I] u1 u0] SoundRec"),
    native("_sndSetRflxRecClose", sndSetRflxRecClose, 3,
           "fun [SoundRec fun [SoundRec u0] u1 u0] SoundRec"),
    native("_sndSetRflxRecOpen", sndSetRflxRecOpen, 3,
           "fun [SoundRec fun [SoundRec u0] u1 u0] SoundRec"),
    native("_sndUnsetPending", sndUnsetPending, 0, "fun [] I"),
};

}  // namespace

int registerEasySound(Machine* m) {
    auto& h = Host();
    gSoundPlayType = h.HostRegisterType(3, 1, destroySoundPlay, "SoundPlay");
    gSoundRecType = h.HostRegisterType(3, 1, destroySoundRec, "SoundRec");
    gRecBufferMessage = h.HostNewMessage();
    gPlayBufferMessage = h.HostNewMessage();
    h.HostSetMessageHandler(gRecBufferMessage, onRecBufferMessage);
    h.HostSetMessageHandler(gPlayBufferMessage, onPlayBufferMessage);
    return registerNativeGroup(m, "EasySound deprecated", kEasySoundRows);
}
