#include "sound/natives/recorder_natives.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

#include "host/args.h"
#include "host/log.h"
#include "host/native_table.h"
#include "sound/natives/chunk_string.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_recorder.h"
#include "sound/sound_state.h"

namespace {

constexpr int kChunkReflex = 0;

// Chunk bytes of `ms` milliseconds of the format, whole sample frames; in 64
// bits, so that a huge length is refused rather than wrapped.
std::int64_t chunkBytesOf(std::int64_t ms, const ds::WaveFormat& f) {
    const std::int64_t rate = f.avgBytesPerSec;
    const std::int64_t bytes = ms / 1000 * rate + ms % 1000 * rate / 1000;
    return bytes - bytes % f.blockAlign;
}

int destroyAsRecorder(Machine* m, Word, Word value) {
    SoundRecorder* recorder = kAsRecorderObjects.Take(m, value);
    if (!recorder) return 0;
    recorder->Release();
    delete recorder;
    gRecorderExists = 0;
    Host().HostLog(kLogError, "AsRecorder destroyed\n");
    return 0;
}

int onRecorderBufferMessage(Machine* m, Word, Word, Word wParam, Word lParam) {
    if (!gRecorderExists) return 0;
    auto& h = Host();
    // A message of a recorder that is gone names no object; one of buffers
    // released since (a new Init, or another recorder at the same address)
    // names no current chunk.
    SoundRecorder* recorder = kAsRecorderObjects.FromHandle(m, wParam);
    if (!recorder) return 0;
    Word chunk = NIL_VALUE;
    const int made = chunkString(m, recorder, lParam, &chunk);
    if (made != 0) return made < 0 ? -1 : 0;
    const int begun = h.HostBeginReflex(m, gAsRecorderType, wParam, kChunkReflex);
    if (begun != 0) return begun;
    if (h.HostPush(m, chunk) != 0) return -1;
    return h.HostCallReflex(m, 1);
}

}  // namespace

int asRecorderCreate(Machine* m) {
    auto& h = Host();
    const bool device = EnsureSoundDevice();
    h.HostPop(m);  // the integer is not used
    if (!device || gRecorderExists) return answerNil(m);
    std::unique_ptr<SoundRecorder> recorder(new (std::nothrow) SoundRecorder());
    if (!recorder) return answerNil(m);
    gRecorderExists = 1;
    const int status = kAsRecorderObjects.AnswerNew(m, recorder, -1, 0);
    if (status != 0) gRecorderExists = 0;
    return status;
}

int asRecorderDestroy(Machine* m) {
    const Word value = Host().HostGetStack(m, 0);
    if (tark::IsNilOrMinusOne(value)) return answerNil(m);
    Host().HostDeleteObject(m, gAsRecorderType, value);
    return answerInt(m, 0);
}

int asRecorderInit(Machine* m) {
    auto& h = Host();
    // object, function, user value, then six integers.
    Word ints[6];
    for (int i = 5; i >= 0; i--) ints[i] = h.HostPop(m);
    const Word function = h.HostGetStack(m, 1);
    const Word object = h.HostGetStack(m, 2);
    auto refuse = [&] {
        h.HostPop(m);
        h.HostPop(m);
        return answerNil(m);
    };
    std::int64_t ms = 0, channels = 0, rate = 0, bits = 0, level = 0;
    SoundRecorder* recorder = kAsRecorderObjects.Of(m, object);
    if (!recorder || tark::IsNilOrMinusOne(function) || !soundIntArgNotMinusOne(ints[0], &ms) ||
        !soundIntArgNotMinusOne(ints[1], &channels) || !soundIntArgNotMinusOne(ints[2], &rate) ||
        !soundIntArgNotMinusOne(ints[3], &bits)) {
        return refuse();
    }
    if (!soundIntArgNotMinusOne(ints[4], &level)) level = 0;
    if (!recorder->Init(static_cast<int>(channels), static_cast<int>(bits), static_cast<int>(rate),
                        static_cast<int>(level))) {
        recorder->Release();  // ready for another asRecorderInit
        return refuse();
    }
    const std::int64_t chunk = chunkBytesOf(ms, recorder->Format());
    if (!recorder->CreateBuffer(chunk, gAsRecorderType)) {
        h.HostLog(kLogError, "Recorder device not available.\n");
        recorder->Release();
        return refuse();
    }
    if (h.HostSetReflex(m, gAsRecorderType, kChunkReflex) != 0) return refuse();
    return 0;
}

int asRecorderStart(Machine* m) {
    SoundRecorder* recorder = kAsRecorderObjects.Of(m, Host().HostGetStack(m, 0));
    if (!recorder || !recorder->Start()) return answerNil(m);
    return 0;
}

int asRecorderStop(Machine* m) {
    SoundRecorder* recorder = kAsRecorderObjects.Of(m, Host().HostGetStack(m, 0));
    if (!recorder || !recorder->Stop()) return answerNil(m);
    return 0;
}

namespace {

constexpr NativeRow kRecorderRows[] = {
    typeName("AsRecorder"),
    native("asRecorderCreate", asRecorderCreate, 2, "fun [Chn I] AsRecorder"),
    native("asRecorderDestroy", asRecorderDestroy, 1, "fun [AsRecorder] I"),
    native("asRecorderInit", asRecorderInit, 9,
           "fun [AsRecorder fun [AsRecorder u0 S] u1 u0 I I I I I I] AsRecorder"),
    native("asRecorderStart", asRecorderStart, 1, "fun [AsRecorder] AsRecorder"),
    native("asRecorderStop", asRecorderStop, 1, "fun [AsRecorder] AsRecorder"),
};

}  // namespace

int registerRecorder(Machine* m) {
    auto& h = Host();
    gAsRecorderType = h.HostRegisterType(1, 1, destroyAsRecorder, "AsRecorder");
    gRecorderBufferMessage = h.HostNewMessage();
    h.HostSetMessageHandler(gRecorderBufferMessage, onRecorderBufferMessage);
    return registerNativeGroup(m, "Recorder", kRecorderRows);
}
