#include "sound/natives/wave_natives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/args.h"
#include "host/byte_strings.h"
#include "host/log.h"
#include "host/native_table.h"
#include "host/tuple_args.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_state.h"
#include "sound/wave_data.h"
#include "sound/wave_file_buffer.h"

using tark::IntValue;

namespace {

// The largest value a script integer holds.
constexpr std::int64_t kLargestWaveInt = 0x3FFFFFFF;

const NativeRow kWaveRows[] = {
    typeName("AsWave"),
    constant("AS_WAVE_BEGIN", IntValue(kAsWaveBegin), "I"),
    constant("AS_WAVE_CURRENT", IntValue(kAsWaveCurrent), "I"),
    constant("AS_WAVE_END", IntValue(kAsWaveEnd), "I"),
    constant("AS_WAVE_LOOP", IntValue(kAsWaveLoop), "I"),
    native("asWaveCreate", asWaveCreate, 2, "fun [Chn P] AsWave"),
    native("asWaveDestroy", asWaveDestroy, 1, "fun [AsWave] I"),
    native("asWaveGetInfo", asWaveGetInfo, 1, "fun [AsWave] [I I I I]"),
    native("asWaveRead", asWaveRead, 3, "fun [AsWave I I] S"),
    native("asWaveSeek", asWaveSeek, 3, "fun [AsWave I I] I"),
};
static_assert(sizeof kWaveRows / sizeof kWaveRows[0] == 10);

}  // namespace

WaveFileBuffer* waveReaderOf(Machine* m, Word value) { return kAsWaveObjects.Of(m, value); }

int answerWaveBytes(Machine* m, WaveFileBuffer& wave, std::uint32_t count, bool loop) {
    if (count > kMaxByteString) return answerNil(m);
    const bool repeats = loop && WaveDataBytes(wave) > 0;
    const std::uint32_t size = repeats ? count : std::min(count, WaveBytesLeft(wave));
    std::vector<std::uint8_t> bytes(size);
    PcmRun run;
    run.Add(bytes.data(), size);
    const WaveFill f = ReadWaveInto(wave, run, repeats);
    const BlockHandle s = newByteString(m, bytes.data(), f.bytes);
    if (s == -1) {
        answerNil(m);
        return -1;
    }
    return answerWord(m, tark::BlockRef(s));
}

int createWaveIn(Machine* m, Word nameWord) {
    const char* name = stringArg(m, nameWord);
    if (!name || Host().HostGetStack(m, 0) == NIL_VALUE) return answerNil(m);
    auto wave = std::make_unique<WaveFileBuffer>(false);
    if (!wave->Open(name)) {
        Host().HostLog(kLogError, "%s is not a wav file.\n", name);
        return answerNil(m);
    }
    return kAsWaveObjects.AnswerNew(m, wave, -1, static_cast<Word>(-1));
}

int asWaveCreate(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    return createWaveIn(m, args[1]);
}

int asWaveDestroy(Machine* m) {
    const Word value = Host().HostGetStack(m, 0);
    if (!waveReaderOf(m, value)) return answerNil(m);
    Host().HostDeleteObject(m, gAsWaveType, value);
    return answerInt(m, 0);
}

int asWaveGetInfo(Machine* m) {
    WaveFileBuffer* wave = waveReaderOf(m, Host().HostGetStack(m, 0));
    if (!wave || !wave->HasFormat()) return answerNil(m);
    const ds::WaveFormat& f = wave->Format();
    const std::int64_t bytes = std::min<std::int64_t>(WaveDataBytes(*wave), kLargestWaveInt);
    return answerTuple(
        m, {IntValue(static_cast<std::int32_t>(bytes)), IntValue(f.channels),
            IntValue(static_cast<std::int32_t>(f.samplesPerSec)), IntValue(f.bitsPerSample)});
}

int asWaveRead(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    WaveFileBuffer* wave = waveReaderOf(m, args[0]);
    if (!wave) return answerNil(m);
    if (args[1] == NIL_VALUE) return answerWaveBytes(m, *wave, WaveBytesLeft(*wave), false);
    long long count = 0;
    if (!checkedIntArg(args[1], &count) || count < 0 || count > kMaxByteString) {
        return answerNil(m);
    }
    long long loop = 0;
    if (!checkedIntArg(args[2], &loop)) loop = 0;
    return answerWaveBytes(m, *wave, static_cast<std::uint32_t>(count), loop == kAsWaveLoop);
}

int asWaveSeek(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    WaveFileBuffer* wave = waveReaderOf(m, args[0]);
    long long d = 0, origin = 0;
    if (!wave || !checkedIntArg(args[1], &d) || !checkedIntArg(args[2], &origin)) {
        return answerNil(m);
    }
    const std::int64_t data = wave->dataBytes;
    std::int64_t target = d;
    switch (origin) {
        case kAsWaveBegin: target = std::min<std::int64_t>(std::llabs(d), data); break;
        case kAsWaveCurrent: {
            const std::int64_t read = data - std::min<std::int64_t>(wave->RemainingBytes(), data);
            target = std::clamp<std::int64_t>(read + d, 0, data);
            break;
        }
        case kAsWaveEnd: target = std::max<std::int64_t>(0, data - std::llabs(d)); break;
        default: break;
    }
    // The seek's own result: 0 when the reader moved, 1 when it refused.
    return answerInt(m, wave->Seek(target) ? 0 : 1);
}

int destroyAsWave(Machine* m, Word, Word value) {
    if (WaveFileBuffer* wave = kAsWaveObjects.Take(m, value)) {
        delete wave;
        Host().HostLog(kLogError, "AsWave destroyed.\n");
    }
    return 0;
}

int registerWave(Machine* m) {
    gAsWaveType = Host().HostRegisterType(0, 1, destroyAsWave, "AsWave");
    return registerNativeGroup(m, "Wave", kWaveRows);
}
