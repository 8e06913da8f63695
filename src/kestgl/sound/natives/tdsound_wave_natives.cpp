#include "sound/natives/tdsound_wave_natives.h"

#include <cstdint>

#include "host/args.h"
#include "host/byte_strings.h"
#include "host/log.h"
#include "host/tuple_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/wave_natives.h"
#include "sound/sound_buffer.h"
#include "sound/wave_data.h"
#include "sound/wave_file_buffer.h"

using tark::IntValue;

namespace {

constexpr std::int64_t kLargestByteCount = 0x3FFFFFFF;

// A temporary reader of the named file; false (logged) when it is no WAV.
bool openNamedWave(Machine* m, Word nameWord, WaveFileBuffer& wave) {
    const char* name = stringArg(m, nameWord);
    if (!name) return false;
    if (wave.Open(name)) return true;
    Host().HostLog(kLogError, "%s is not a wav file.\n", name);
    return false;
}

// Bytes of the data read so far.
std::int64_t bytesRead(const WaveFileBuffer& wave) {
    const std::int64_t data = wave.dataBytes;
    return data - std::min<std::int64_t>(wave.RemainingBytes(), data);
}

// A count of bytes from a script: not negative, not beyond a string's size.
bool byteCountArg(Word w, std::uint32_t* out) {
    long long v = 0;
    if (!checkedIntArg(w, &v) || v < 0 || v > kMaxByteString) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// An integer argument where nil is 0.
bool intOrNilArg(Word w, long long* out) {
    *out = 0;
    return w == NIL_VALUE || checkedIntArg(w, out);
}

}  // namespace

int GETwaveInfo(Machine* m) {
    WaveFileBuffer wave(false);
    if (!openNamedWave(m, Host().HostGetStack(m, 0), wave)) return answerNil(m);
    const ds::WaveFormat& f = wave.Format();
    const std::int64_t bytes = std::min<std::int64_t>(WaveDataBytes(wave), kLargestByteCount);
    return answerTuple(
        m, {IntValue(static_cast<std::int32_t>(bytes)), IntValue(f.channels),
            IntValue(static_cast<std::int32_t>(f.samplesPerSec)), IntValue(f.bitsPerSample)});
}

int GETwaveData(Machine* m) {
    WaveFileBuffer wave(false);
    if (!openNamedWave(m, Host().HostGetStack(m, 0), wave)) return answerNil(m);
    // What the file holds, not what its data chunk claims.
    return answerWaveBytes(m, wave, WaveBytesLeft(wave), false);
}

int OPENwave(Machine* m) {
    const Word name = Host().HostGetStack(m, 0);
    Host().HostSetStack(m, 0, Host().HostCurrentChannel(m, 0));
    return createWaveIn(m, name);
}

int READwave(Machine* m) {
    Word a[4];
    takeArgs(m, a, 4);
    WaveFileBuffer* wave = waveReaderOf(m, a[0]);
    if (!wave) return answerNil(m);
    std::uint32_t count = 0;
    long long position = 0, loop = 0;
    if (a[1] != NIL_VALUE) {
        if (!byteCountArg(a[1], &count) || !intOrNilArg(a[2], &position) ||
            !intOrNilArg(a[3], &loop)) {
            return answerNil(m);
        }
    }
    if (position != bytesRead(*wave) && !wave->Seek(position)) return answerNil(m);
    if (a[1] == NIL_VALUE) count = WaveBytesLeft(*wave);
    return answerWaveBytes(m, *wave, count, loop != 0);
}

int SETSoundBufferFromWave(Machine* m) {
    Word a[6];
    takeArgs(m, a, 6);
    SoundBuffer* b = deviceSoundBufferOf(m, a[0]);
    WaveFileBuffer* wave = waveReaderOf(m, a[2]);
    long long offset = 0, count = 0, position = 0, loop = 0;
    if (!b || !wave || !intOrNilArg(a[1], &offset) || offset < 0 || !checkedIntArg(a[3], &count) ||
        count < 1 || !intOrNilArg(a[5], &loop) ||
        (a[4] != NIL_VALUE && !checkedIntArg(a[4], &position))) {
        return answerNil(m);
    }
    if (loop != 0) b->loop = 1;
    if (a[4] != NIL_VALUE && !wave->Seek(position)) return answerNil(m);
    if (offset > ds::BUFFER_BYTES_MAX || count > ds::BUFFER_BYTES_MAX) return answerNil(m);
    BusyGuard guard(b->busy, b->BusySleep());
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    if (kern::failed(b->dsBuffer->lock(static_cast<std::uint32_t>(offset),
                                       static_cast<std::uint32_t>(count), &p1, &l1, &p2, &l2, 0))) {
        return answerNil(m);
    }
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    const WaveFill f = ReadWaveInto(*wave, run, loop != 0);
    if (f.failed) {
        b->dsBuffer->unlock(p1, l1, p2, l2);
        return answerNil(m);
    }
    // After the wave's data: silence, not the bytes left from before.
    run.Fill(f.bytes, run.Total() - f.bytes, SilenceByte(b->Format()));
    if (kern::failed(b->dsBuffer->unlock(p1, l1, p2, l2))) return answerNil(m);
    return 0;
}

namespace {

const NativeRow kTdsoundWaveRows[] = {
    native("_GETwaveInfo", GETwaveInfo, 1, "fun [P] [I I I I]"),
    native("_GETwaveData", GETwaveData, 1, "fun [P] S"),
    native("_OPENwave", OPENwave, 1, "fun [P] Wave"),
    native("_CLOSEwave", asWaveDestroy, 1, "fun [Wave] I"),
    native("_SEEKwave", asWaveSeek, 3, "fun [Wave I I] I"),
    native("_READwave", READwave, 4, "fun [Wave I I I] S"),
    native("_SETSoundBufferFromWave", SETSoundBufferFromWave, 6,
           "fun [DSBuffer I Wave I I I] DSBuffer"),
};

}  // namespace

NativeRows tdsoundWaveRows() { return kTdsoundWaveRows; }
