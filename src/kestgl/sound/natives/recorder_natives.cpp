/*
 * Records sound in fixed-length chunks and passes each one to a script function. The script
 * creates the recorder, readies it with a format and a reflex, then starts and stops it. Captured
 * chunks arrive as host messages, which onRecorderBufferMessage turns into strings for the reflex.
 * The flag gRecorderExists spans the whole life of the object: creation sets it, destruction
 * clears it, and the message handler reads it first.
 */
#include "sound/natives/recorder_natives.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

#include "host/log.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "sound/natives/chunk_string.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_host.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_recorder.h"
#include "sound/sound_state.h"

namespace {

// The reflex slot of the AsRecorder type. asRecorderInit attaches to it and
// onRecorderBufferMessage calls it, so both must use the same number.
constexpr int kChunkReflex = 0;

// Chunk bytes of `ms` milliseconds of the format, whole sample frames; in 64
// bits, so that a huge length is refused rather than wrapped.
std::int64_t chunkBytesOf(std::int64_t ms, const ds::WaveFormat& f) {
    const std::int64_t rate = f.avgBytesPerSec;
    // Whole seconds and the remaining milliseconds are multiplied separately, which keeps the
    // products small. At 176400 bytes per second, 15 ms gives 0 + 15 * 176400 / 1000 = 2646 bytes.
    const std::int64_t bytes = ms / 1000 * rate + ms % 1000 * rate / 1000;
    // Cuts the length back to whole sample frames: with 4-byte frames 2646 becomes 2644. A length
    // shorter than one frame becomes 0.
    return bytes - bytes % f.blockAlign;
}

int destroyAsRecorder(Machine* m, Word, Word value) {
    SoundRecorder* recorder = kAsRecorderObjects.Take(m, value);
    // Leaving here keeps the flag as it is, so a value that no longer names a recorder can't make
    // room for a second one beside a living one.
    if (!recorder) return 0;
    recorder->Release();
    delete recorder;
    gRecorderExists = 0;
    hostLog(kLogError, "AsRecorder destroyed\n");
    return 0;
}

int onRecorderBufferMessage(Machine* m, Word, Word, Word wParam, Word lParam) {
    if (!gRecorderExists) return 0;
    // A message of a recorder that is gone names no object; one of buffers
    // released since (a new Init, or another recorder at the same address)
    // names no current chunk.
    SoundRecorder* recorder = kAsRecorderObjects.FromHandle(m, wParam);
    if (!recorder) return 0;
    Word chunk = NIL_VALUE;
    const int made = chunkString(m, recorder, lParam, &chunk);
    // Nothing to hand on: a negative result is passed up as an error, a positive one drops the
    // message quietly. The string is made before beginReflex, so a message without a chunk never
    // leaves a reflex half begun.
    if (made != 0) return made < 0 ? -1 : 0;
    const int begun = beginReflex(m, gAsRecorderType, wParam, kChunkReflex);
    if (begun != 0) return begun;
    int status = 0;
    if (!callReflex(m, {chunk}, &status)) return -1;
    return status;
}

int asRecorderCreate(NativeArgs& a) {  // the integer is not used
    if (!EnsureSoundDevice() || gRecorderExists) return a.answerNil();
    std::unique_ptr<SoundRecorder> recorder(new (std::nothrow) SoundRecorder());
    if (!recorder) return a.answerNil();
    // Set before the object is handed to the host and taken back if that fails; otherwise a failed
    // creation would block every later one.
    gRecorderExists = 1;
    const int status = a.answerNew(kAsRecorderObjects, recorder, -1, 0);
    if (status != 0) gRecorderExists = 0;
    return status;
}

int asRecorderDestroy(NativeArgs& a) {
    // Just nil and -1 are refused. Unlike in asMp3Destroy the object is not looked up, so a
    // recorder that is already gone still gets the answer 0.
    if (a.isNilOrMinusOne(0)) return a.refuse();
    deleteHostObject(a.machine(), gAsRecorderType, a.word(0));
    return a.answerInt(0);
}

// (object, function, user value, then six integers: chunk milliseconds,
// channels, rate, bits, level and one that is not used).
int asRecorderInit(NativeArgs& a) {
    SoundRecorder* recorder = a.object(0, kAsRecorderObjects);
    std::int32_t ms = 0, channels = 0, rate = 0, bits = 0;
    // The user value, argument 2, is not tested and may be nil, since it is merely passed on to
    // the reflex.
    if (!recorder || a.isNilOrMinusOne(1) || !a.checkIntNotMinusOne(3, &ms) ||
        !a.checkIntNotMinusOne(4, &channels) || !a.checkIntNotMinusOne(5, &rate) ||
        !a.checkIntNotMinusOne(6, &bits)) {
        return a.refuse();
    }
    // The level is the one optional number: nil or -1 turns into 0 instead of refusing the call.
    std::int32_t level = 0;
    if (!a.checkIntNotMinusOne(7, &level)) level = 0;
    // Mind the order: the script gives channels, rate, bits, while Init takes channels, bits,
    // rate.
    if (!recorder->Init(channels, bits, rate, level)) {
        recorder->Release();  // ready for another asRecorderInit
        return a.answerNil();
    }
    // The chunk size can be worked out only after Init, because it depends on the byte rate and
    // frame size of the format set there.
    const std::int64_t chunk = chunkBytesOf(ms, recorder->Format());
    if (!recorder->CreateBuffer(chunk, gAsRecorderType)) {
        hostLog(kLogError, "Recorder device not available.\n");
        recorder->Release();
        return a.answerNil();
    }
    // The reflex is attached last, so a refused format or a failed capture buffer attaches
    // nothing.
    if (a.attachReflex(gAsRecorderType, kChunkReflex, a.word(1), a.word(2)) != 0) {
        return a.answerNil();
    }
    return 0;
}

int asRecorderStart(NativeArgs& a) {
    SoundRecorder* recorder = a.object(0, kAsRecorderObjects);
    if (!recorder || !recorder->Start()) return a.refuse();
    return a.answerFirst();
}

int asRecorderStop(NativeArgs& a) {
    SoundRecorder* recorder = a.object(0, kAsRecorderObjects);
    if (!recorder || !recorder->Stop()) return a.refuse();
    return a.answerFirst();
}

constexpr NativeRow kRecorderRows[] = {
    typeName("AsRecorder",
             "The sound recorder of asRecorderCreate: records from the default capture device in "
             "chunks it hands to a reflex. One exists at a time."),
    native<asRecorderCreate, 2>(
        "asRecorderCreate", "fun [Chn I] AsRecorder",
        "Makes the recorder on the channel (the integer is not used) and answers it; nil while "
        "another AsRecorder exists or when the sound device cannot start. It records nothing "
        "before asRecorderInit and asRecorderStart."),
    native<asRecorderDestroy, 1>(
        "asRecorderDestroy", "fun [AsRecorder] I",
        "Stops and destroys the recorder, after which another can be made; logs \"AsRecorder "
        "destroyed\". Answers 0 (also for a recorder destroyed before); nil for nil."),
    native<asRecorderInit, 9>(
        "asRecorderInit", "fun [AsRecorder fun [AsRecorder u0 S] u1 u0 I I I I I I] AsRecorder",
        "Readies the recorder, starting over when it was readied before: (recorder, reflex, user "
        "value, chunk length in milliseconds, channels 1 or 2, rate 5000..48000 Hz, bits 8 or 16, "
        "level 0..100, an integer not used). The reflex is called as (recorder, user value, chunk) "
        "with each chunk of PCM bytes that passes the level gate: level 0 (or nil) passes every "
        "chunk; otherwise a chunk passes whose standard deviation reaches (level/100)^2 of full "
        "scale, and so do the ten after it. Answers the recorder; nil for a nil (or -1) argument, "
        "a refused format (\"Error in setting record parameters\"), or a chunk under one sample "
        "frame or a capture buffer that cannot be made (\"Recorder device not available.\"), the "
        "recorder staying ready for another asRecorderInit. Recording starts with "
        "asRecorderStart."),
    native<asRecorderStart, 1>(
        "asRecorderStart", "fun [AsRecorder] AsRecorder",
        "Starts recording (going on when it runs already) and answers the recorder; nil for a "
        "recorder not readied by asRecorderInit or when the device refuses."),
    native<asRecorderStop, 1>(
        "asRecorderStop", "fun [AsRecorder] AsRecorder",
        "Stops recording (nothing to do when it is stopped) and answers the recorder; nil for a "
        "recorder not readied by asRecorderInit or when the device refuses."),
};

}  // namespace

int registerRecorder(Machine* m) {
    // The type and the message are made before the group is registered, since the natives and the
    // handler use both: the type for deletion and reflexes, the message for bringing chunks to
    // onRecorderBufferMessage.
    gAsRecorderType = registerSoundType(1, 1, destroyAsRecorder, "AsRecorder");
    gRecorderBufferMessage = newSoundMessage(onRecorderBufferMessage);
    return registerNativeGroup(m, "Recorder", kRecorderRows);
}
