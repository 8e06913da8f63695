/*
 * Lets scripts read the sample data of WAV files as strings through reader objects, and registers
 * the group that offers this. A reader is opened by answerNewWave, moves with reads and seeks, and
 * is freed by destroyAsWave after deleteHostObject is called for it. answerNewWave and
 * answerWaveBytes also serve the deprecated group's natives, so a change to either shows in both
 * groups. registerWave has to run before the natives, as it sets the type that deletion uses.
 */
#include "sound/natives/wave_natives.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/byte_strings.h"
#include "host/log.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_host.h"
#include "sound/sound_state.h"
#include "sound/wave_data.h"
#include "sound/wave_file_source.h"

using tark::IntValue;

namespace {

// The largest value a script integer holds.
constexpr std::int64_t kLargestWaveInt = 0x3FFFFFFF;

int asWaveCreate(NativeArgs& a) { return answerNewWave(a, a.word(0), a.checkString(1)); }

int asWaveDestroy(NativeArgs& a) {
    // Refuses anything but an AsWave reader; destroyAsWave, not this native, frees the object.
    if (!a.object(0, kAsWaveObjects)) return a.refuse();
    deleteHostObject(a.machine(), gAsWaveType, a.word(0));
    return a.answerInt(0);
}

int asWaveGetInfo(NativeArgs& a) {
    WaveFileSource* wave = a.object(0, kAsWaveObjects);
    if (!wave || !wave->HasFormat()) return a.refuse();
    const ds::WaveFormat& f = wave->Format();
    const std::int64_t bytes = std::min<std::int64_t>(WaveDataBytes(*wave), kLargestWaveInt);
    return a.answerTuple({IntValue(static_cast<std::int32_t>(bytes)), IntValue(f.channels),
                          IntValue(static_cast<std::int32_t>(f.samplesPerSec)),
                          IntValue(f.bitsPerSample)});
}

int asWaveRead(NativeArgs& a) {
    WaveFileSource* wave = a.object(0, kAsWaveObjects);
    if (!wave) return a.refuse();
    // A nil count reads the rest once and leaves the loop argument unread, as a looped read needs
    // a count to stop at.
    if (a.isNil(1)) return answerWaveBytes(a, *wave, WaveBytesLeft(*wave), false);
    std::int32_t count = 0;
    if (!a.checkInt(1, &count) || count < 0 || static_cast<std::uint32_t>(count) > kMaxByteString) {
        return a.refuse();
    }
    const std::int32_t loop = a.intOr(2, 0);
    // Only the exact AS_WAVE_LOOP value repeats the data here, whereas READwave takes any nonzero
    // value as a loop.
    return answerWaveBytes(a, *wave, static_cast<std::uint32_t>(count), loop == kAsWaveLoop);
}

int asWaveSeek(NativeArgs& a) {
    WaveFileSource* wave = a.object(0, kAsWaveObjects);
    std::int32_t d = 0, origin = 0;
    if (!wave || !a.checkInt(1, &d) || !a.checkInt(2, &origin)) return a.refuse();
    // With 1000 bytes of data and 600 of them read, begin with -200 goes to 200, current with 500
    // is held at 1000 and with -700 at 0, and end with 300 or -300 goes to 700.
    const std::int64_t data = wave->DataBytes();
    // Stands for an origin that is none of the three: the offset reaches Seek unbounded, and Seek
    // may refuse it.
    std::int64_t target = d;
    switch (origin) {
        case kAsWaveBegin: target = std::min<std::int64_t>(std::llabs(d), data); break;
        case kAsWaveCurrent: {
            // The position is derived from what remains; the min keeps it from going negative.
            const std::int64_t read = data - std::min<std::int64_t>(wave->RemainingBytes(), data);
            target = std::clamp<std::int64_t>(read + d, 0, data);
            break;
        }
        case kAsWaveEnd: target = std::max<std::int64_t>(0, data - std::llabs(d)); break;
        default: break;
    }
    // The seek's own result: 0 when the reader moved, 1 when it refused.
    return a.answerInt(wave->Seek(target) ? 0 : 1);
}

// Destroy callback that registerWave hands to registerSoundType. A null from Take means nothing to
// free and nothing to log.
int destroyAsWave(Machine* m, Word, Word value) {
    if (WaveFileSource* wave = kAsWaveObjects.Take(m, value)) {
        delete wave;
        hostLog(kLogError, "AsWave destroyed.\n");
    }
    return 0;
}

const NativeRow kWaveRows[] = {
    typeName("AsWave",
             "A reader of a PCM WAV file, made by asWaveCreate: it reads the file's sample data "
             "into strings, without playing it."),
    constant("AS_WAVE_BEGIN", IntValue(kAsWaveBegin), "I",
             "Origin of asWaveSeek: the start of the data."),
    constant("AS_WAVE_CURRENT", IntValue(kAsWaveCurrent), "I",
             "Origin of asWaveSeek: the reader's position."),
    constant("AS_WAVE_END", IntValue(kAsWaveEnd), "I",
             "Origin of asWaveSeek: the end of the data."),
    constant("AS_WAVE_LOOP", IntValue(kAsWaveLoop), "I",
             "Loop flag of asWaveRead: at the end of the data, read on from its start."),
    native<asWaveCreate, 2>(
        "asWaveCreate", "fun [Chn P] AsWave",
        "Opens a PCM WAV file of the package (or a WAVE resource of the host program by that name) "
        "as a reader on the channel, at the start of its data, and answers it; nil, logging \"NAME "
        "is not a wav file.\", when it cannot be opened as one."),
    native<asWaveDestroy, 1>(
        "asWaveDestroy", "fun [AsWave] I",
        "Closes and destroys the reader (logs \"AsWave destroyed.\"); answers 0."),
    native<asWaveGetInfo, 1>(
        "asWaveGetInfo", "fun [AsWave] [I I I I]",
        "Answers [data bytes, channels, sample rate in Hz, bits per sample] of the reader's file; "
        "the data bytes are those the file really holds."),
    native<asWaveRead, 3>(
        "asWaveRead", "fun [AsWave I I] S",
        "Reads on from the reader's position and answers the bytes as a string: (reader, count, "
        "loop). With AS_WAVE_LOOP the data is read again from its start until count bytes are "
        "there; with another loop value (or nil) the string stops at the end of the data (empty "
        "there). A nil count reads the rest of the data, once. Nil for a negative count or one "
        "over 64 MiB."),
    native<asWaveSeek, 3>(
        "asWaveSeek", "fun [AsWave I I] I",
        "Moves the reader: (reader, offset in bytes of the data, origin). AS_WAVE_BEGIN goes that "
        "many bytes from the start and AS_WAVE_END before the end (the sign ignored), "
        "AS_WAVE_CURRENT that many on (or back, when negative) from the position, each kept within "
        "the data; another origin goes to the offset itself. Answers 0 when it moved, 1 when the "
        "place is outside the data."),
};
// One type name, four constants and five natives; adding or removing a row means changing this
// number.
static_assert(sizeof kWaveRows / sizeof kWaveRows[0] == 10);

}  // namespace

int answerWaveBytes(NativeArgs& a, WaveFileSource& wave, std::uint32_t count, bool loop) {
    if (count > kMaxByteString) return a.answerNil();
    // Repeating empty data could never reach the count, so the loop is dropped when there is none,
    // and the answer is an empty string.
    const bool repeats = loop && WaveDataBytes(wave) > 0;
    // With 120 bytes left and a count of 300, a plain read makes room for 120 and a looped one for
    // 300.
    const std::uint32_t size = repeats ? count : std::min(count, WaveBytesLeft(wave));
    std::vector<std::uint8_t> bytes(size);
    PcmRun run;
    run.Add(bytes.data(), size);
    const WaveFill f = ReadWaveInto(wave, run, repeats);
    // The length is f.bytes, not the vector's size, so places that were not filled stay out of the
    // string.
    return answerByteString(a, bytes.data(), f.bytes);
}

int answerNewWave(NativeArgs& a, Word channel, const char* name) {
    if (!name || channel == NIL_VALUE) return a.refuse();
    // The unique_ptr frees the reader when the open fails; on success the reader goes to answerNew
    // to become the script's object.
    auto wave = std::make_unique<WaveFileSource>();
    SoundName path;
    if (!soundFileName(name, &path) || !wave->Open(path)) {
        hostLog(kLogError, "%s is not a wav file.\n", name);
        return a.answerNil();
    }
    return a.answerNew(kAsWaveObjects, wave);
}

NativeRows waveNativeRows() { return kWaveRows; }

int registerWave(Machine* m) {
    // The type is registered before the group, so that its id is in place when the group's natives
    // become reachable.
    gAsWaveType = registerSoundType(0, 1, destroyAsWave, "AsWave");
    return registerNativeGroup(m, "Wave", kWaveRows);
}
